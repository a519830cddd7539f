// Loading a document from a file: the entry points, the password step and the end of a load.
// The reading itself is the loader's (kit/reading); the document hosts it, with its events and
// settings, and takes over the information and viewer preferences it reads.

#include "qzCstPDFDoc.h"

#include "MappedFile.h"
#include "NumberText.h"
#include "qzPDFInfo.h"
#include "qzPDFLoader.h"
#include "qzPDFViewerPreferences.h"

#include <memory>
#include <string>

#include <sys/stat.h>

namespace {

constexpr const char* kLoadEndedMessage = "The file is no longer being read: load it again to open it with a password";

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

// The document as its loader sees it; each event is raised only when a handler is assigned.
class DocumentLoadHost final : public TqzLoadHost {
public:
    explicit DocumentLoadHost(TqzCustomPDFDocument& document) : FDocument(document) {}

    TqzCustomPDFDocument* Document() override { return &FDocument; }
    void StatusMessage(const std::string& message) override
    {
        if (FDocument.OnStatusMessage)
            FDocument.OnStatusMessage(&FDocument, message);
    }
    void Progress(int32_t percentage) override
    {
        if (FDocument.OnIOProgress)
            FDocument.OnIOProgress(&FDocument, percentage);
    }
    void Warning(const std::string& warning) override
    {
        if (FDocument.OnWarning)
            FDocument.OnWarning(&FDocument, warning);
    }
    int64_t MemoryBudget() const override { return FDocument.MemoryBudget(); }
    int64_t MaxDecodedBytesPerSave() const override { return FDocument.MaxDecodedBytesPerSave(); }
    void TakeInfo(std::unique_ptr<TqzPDFDictObject> info) override
    {
        FDocument.DocInfo()->SetDictionary(std::move(info));
    }
    void TakeViewerPreferences(std::unique_ptr<TqzPDFDictObject> preferences) override
    {
        FDocument.ViewerPreferences()->SetDictionary(std::move(preferences));
    }

private:
    TqzCustomPDFDocument& FDocument;
};

} // namespace

TqzPDFLoader& TqzCustomPDFDocument::Loader()
{
    if (!FLoader)
        FLoader = qz::MakeForward<TqzPDFLoader>(*this, std::make_unique<DocumentLoadHost>(*this));
    return *FLoader;
}

bool TqzCustomPDFDocument::LoadFromFile(const std::string& fileName)
{
    if (IsLoaded())
        Reset();
    FLoader.reset(); // nothing of an earlier load that failed early is used again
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
    // The loader's reader reads the input in place, so it must not outlive it: whatever path
    // this function leaves by, the loader goes before the input does.
    struct LoaderRelease {
        qz::ForwardPtr<TqzPDFLoader>& loader;
        ~LoaderRelease() { loader.reset(); }
    } loaderRelease{FLoader};

    // Memory that runs out outside any one object is reported for the file as a whole.
    return qz::NamingOutOfMemory(
        [&] {
            Loader().ReadFromStream(input);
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
    // The file's bytes are read only while its load runs (the password request's time): once it
    // has ended, the reader and the input are gone, and the document stays as it was loaded.
    if (!HasLoader() || !FLoader->IsReading())
        throw EPDFException(kLoadEndedMessage);
    if (IsEncrypted())
        Loader().SetupDecryption(password);
    FinishLoading();
}

void TqzCustomPDFDocument::FinishLoading()
{
    if (OnBeginRead)
        OnBeginRead(this);
    Loader().ReadStructure();
    FIsLoaded = true;
    if (OnStatusMessage)
        OnStatusMessage(this, qz::Format("Document read complete. Pages read = %d", {qz::IntToStr(PageCount())}));
    if (OnEndRead)
        OnEndRead(this);
}
