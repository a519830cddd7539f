// Saving a document to a file. The file takes the target's place only once it is complete
// (TReplacingFile), so a failed or interrupted save never leaves a half-written file in the
// user's place, and a file that was already there stays untouched.

#include "qzCstPDFDoc.h"
#include "RestoreOnExit.h"

#include "Exception.h"
#include "ReplacingFile.h"
#include "qzClasses.h"
#include "qzFontRewriter.h"
#include "qzImageRewriter.h"
#include "qzPDFWriter.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Codes of TqzCompression::Algorithm and Level.
constexpr uint8_t kFlateAlgorithm = 0;
constexpr uint8_t kMaximumLevel = 3;

// Lets the desktop open the file with its default viewer, as the user asked; the name is passed
// as one argument, never through a shell.
void openWithDesktop(const std::string& fileName)
{
    char program[] = "xdg-open";
    std::string argument = fileName;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

bool isFolder(const std::string& name)
{
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The folder that holds fileName.
std::string parentFolder(const std::string& fileName)
{
    const size_t slash = fileName.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

}  // namespace

void TqzCustomPDFDocument::SaveToStream(TStream& output)
{
    const qz::TRestoreOnExit<std::unique_ptr<TqzWriteOnlyFilter>> filter(
        OutputFilter, std::make_unique<TqzWriteOnlyFilter>(&output));
    qz::NamingOutOfMemory([this] { WriteDocument(); }, [] { return "writing the document"; });
}

void TqzCustomPDFDocument::WriteDocument()
{
    FImageSavings = {};
    FFontSavings = {};
    // Images are re-coded with the save's Flate level, or the maximum when it writes no Flate.
    const uint8_t imageLevel = Compression->Enabled && Compression->Algorithm == kFlateAlgorithm ? Compression->Level
                                                                                               : kMaximumLevel;
    qz::TImageRewriter images(ImageOptions(), imageLevel);
    TqzFontRewriter fonts;
    std::vector<TqzStreamRewriter*> rewriters{&images};
    if (ConvertFonts())
        rewriters.push_back(&fonts);
    TqzPDFWriter writer(*this, *OutputFilter, SpillDirectory, std::move(rewriters));
    writer.WriteDocument();
    FImageSavings = images.Savings();
    FFontSavings = fonts.Savings();
}

std::string TqzCustomPDFDocument::SaveTargetName(const std::string& FileName)
{
    constexpr std::string_view kExtension = ".pdf";
    if (FileName.size() >= kExtension.size()) {
        std::string tail = FileName.substr(FileName.size() - kExtension.size());
        for (char& c : tail)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (tail == kExtension)
            return FileName;
    }
    return FileName + std::string(kExtension);
}

void TqzCustomPDFDocument::SaveToFile(const std::string& FileName)
{
    if (ExecuteSetupDialog() == qz::mrCancel)
        return;
    // A folder keeps its name, so that the save refuses it rather than writing NAME.pdf beside it.
    const std::string target = isFolder(FileName) ? FileName : SaveTargetName(FileName);
    if (SaveToNamedFile(target).Written && OpenAfterSave())
        openWithDesktop(target);
}

qz::TSavedFile TqzCustomPDFDocument::SaveToNamedFile(const std::string& name, std::optional<uintmax_t> onlyBelow)
{
    if (isFolder(name))
        throw EFCreateError(name, std::strerror(EISDIR));
    DoStatusMessage(qz::Format("Saving File %s", {name}));

    qz::TReplacingFile file(name, ReplaceReadOnly());
    // Stream data too large for memory waits beside the output, where there is room for it.
    const qz::TRestoreOnExit<std::string> spill(SpillDirectory, parentFolder(name));
    SaveToStream(file.Stream());
    const auto bytes = static_cast<uintmax_t>(file.Stream().Position());
    const qz::TSavedFile saved{bytes, !onlyBelow || bytes < *onlyBelow};
    if (saved.Written)
        file.Commit();
    DoStatusMessage("Save Complete");
    return saved;
}
