// Saving a document to a file. The file is written under a temporary name beside the target and
// renamed over it only once it is complete, so a failed save never leaves a half-written file in
// the user's place, and a file that was already there stays untouched. A save decodes at most
// MaxDecodedBytesPerSave bytes of stream data in all.

#include "qzCstPDFDoc.h"

#include "Exception.h"
#include "Streams.h"
#include "qzClasses.h"
#include "qzPDFUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr mode_t kNewFilePermissions = 0666;  // narrowed by the user's umask

std::string systemReason(int error)
{
    return std::strerror(error);
}

// A name beside target that no other save picks.
std::string temporaryNameFor(const std::string& target)
{
    unsigned char random[8] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        const unsigned pid = static_cast<unsigned>(::getpid());
        std::memcpy(random, &pid, sizeof pid);
    }
    static const char digits[] = "0123456789abcdef";
    std::string name = target + ".";
    for (unsigned char byte : random) {
        name += digits[byte >> 4];
        name += digits[byte & 15];
    }
    return name + ".tmp";
}

// Creates the temporary file itself, so that a target that cannot be created is reported under
// the target's own name before anything is written.
std::string createTemporaryFile(const std::string& target)
{
    for (;;) {
        std::string name = temporaryNameFor(target);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFilePermissions);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            throw EFCreateError(target, systemReason(errno));
    }
}

// The new file keeps the permissions of the file it replaces.
void keepPermissionsOf(const std::string& target, const std::string& replacement)
{
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0)
        ::chmod(replacement.c_str(), existing.st_mode & 07777);
}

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

}  // namespace

void TqzCustomPDFDocument::SaveToStream(TStream& output)
{
    OutputFilter = std::make_unique<TqzWriteOnlyFilter>(&output);
    DecodedBytesThisSave = 0;
    struct OutputReset {
        TqzCustomPDFDocument& Document;
        ~OutputReset() { Document.OutputFilter.reset(); }
    } resetOnExit{*this};
    qz::NamingOutOfMemory([this] { WriteDocument(); }, [] { return "writing the document"; });
}

std::string TqzCustomPDFDocument::DecodeWithinSaveBudget(TqzDecodeFilter filter, const TqzPDFDictObject* parameters,
                                                         std::string_view data)
{
    auto budgetPassed = [this] {
        DecodedBytesThisSave = FMaxDecodedBytesPerSave;
        return EPDFException(qz::Format("The streams decoded for this save pass the limit of %s bytes",
                                        {std::to_string(FMaxDecodedBytesPerSave)}));
    };
    if (DecodedBytesThisSave >= FMaxDecodedBytesPerSave)
        throw budgetPassed();
    std::string decoded = DecodeStringWithParameters(filter, parameters, data);
    if (static_cast<int64_t>(decoded.size()) > FMaxDecodedBytesPerSave - DecodedBytesThisSave)
        throw budgetPassed();
    DecodedBytesThisSave += static_cast<int64_t>(decoded.size());
    return decoded;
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
    const std::string target = SaveTargetName(FileName);
    DoStatusMessage(qz::Format("Saving File %s", {target}));

    const std::string temporary = createTemporaryFile(target);
    try {
        {
            TFileStream file(temporary, TFileMode::fmOpenReadWrite);
            SaveToStream(file);
            file.Flush();
        }
        keepPermissionsOf(target, temporary);
        if (std::rename(temporary.c_str(), target.c_str()) != 0)
            throw EFCreateError(target, systemReason(errno));
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }

    if (OpenAfterSave())
        openWithDesktop(target);
    DoStatusMessage("Save Complete");
}
