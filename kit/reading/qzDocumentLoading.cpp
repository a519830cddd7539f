// Loading a document from a file: the entry point, the password step and the end of a load.

#include "qzDocumentReading.h"

#include "MappedFile.h"
#include "NumberText.h"

#include <memory>
#include <string>

#include <sys/stat.h>

namespace {

// FileName when something of that name exists or it has an extension (a "." after its last path
// separator), else FileName with ".pdf" added: callers may leave the extension out, but a file
// named without one is opened as named, not confused with its ".pdf" neighbour.
std::string nameWithExtension(const std::string& fileName)
{
    struct stat status {};
    if (::stat(fileName.c_str(), &status) == 0)
        return fileName;
    const size_t lastSeparator = fileName.find_last_of('/');
    const size_t nameStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    if (fileName.find('.', nameStart) != std::string::npos)
        return fileName;
    return fileName + ".pdf";
}

} // namespace

bool TqzCustomPDFDocument::LoadFromFile(const std::string& fileName)
{
    if (IsLoaded())
        Reset();
    qz::EndReading(*this); // nothing of an earlier load that failed early is used again
    // Kept apart: a load that fails part-way resets the document, and with it WorkFileName.
    const std::string inputName = nameWithExtension(fileName);
    SetWorkFileName(inputName);

    std::unique_ptr<TStream> input;
    if (UseFileStreams()) {
        input = std::make_unique<TFileStream>(inputName, TFileMode::fmOpenRead);
    } else {
        input = qz::MapOrReadFile(inputName);
    }
    try {
        return LoadFromStream(*input);
    } catch (const EPasswordError&) {
        throw;  // about the password given, not about the file
    } catch (Exception& error) {
        error.SetFileName(inputName);
        throw;
    }
}

bool TqzCustomPDFDocument::LoadFromStream(TStream& input)
{
    // The reader reads the input in place, so it must not outlive it: whatever path this
    // function leaves by, the reader goes before the input does.
    struct ReaderRelease {
        TqzCustomPDFDocument& document;
        ~ReaderRelease() { qz::EndReading(document); }
    } readerRelease{*this};

    // Memory that runs out outside any one object is reported for the file as a whole.
    return qz::NamingOutOfMemory(
        [&] {
            ReadFromStream(input);
            try {
                if (!IsEncrypted()) {
                    FinishLoading();
                } else if (OnPassword) {
                    std::string password;
                    bool carryOn = true;
                    OnPassword(this, password, carryOn);
                    if (carryOn)
                        OpenWithPassword(password);
                    else
                        Reset();
                } else {
                    OpenWithPassword("");
                }
            } catch (...) {
                // Nothing of a load that failed part-way (a wrong password, a damaged structure) may be
                // taken for a document: it would be saved as one.
                Reset();
                throw;
            }
            return IsLoaded();
        },
        [] { return "reading the file"; });
}

void TqzCustomPDFDocument::OpenWithPassword(const std::string& password)
{
    if (IsEncrypted())
        SetupDecryption(password);
    FinishLoading();
}

void TqzCustomPDFDocument::FinishLoading()
{
    if (OnBeginRead)
        OnBeginRead(this);
    ReadStructure();
    FIsLoaded = true;
    qz::ReportStatus(*this, qz::Format("Document read complete. Pages read = %d", {qz::IntToStr(PageCount())}));
    if (OnEndRead)
        OnEndRead(this);
}
