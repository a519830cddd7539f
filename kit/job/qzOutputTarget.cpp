#include "qzOutputTarget.h"

#include "Exception.h"
#include "ReplacingFile.h"

#include "qzPDFDoc.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz {

namespace {

// What TReplacingFile adds to a name for the file it writes beside it: ".", 16 hex digits, ".tmp".
constexpr size_t kTemporaryNameExtra = 21;
constexpr long kUsualNameMax = 255;

std::string directoryOf(const std::string& path)
{
    const size_t separator = path.find_last_of('/');
    if (separator == std::string::npos)
        return ".";
    return separator == 0 ? "/" : path.substr(0, separator);
}

// The longest file name allowed in folder, asked of the nearest folder that exists: the folders
// an output folder will gain are on the same file system.
long nameMaxFor(std::string folder)
{
    for (;;) {
        const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        if (nameMax > 0)
            return nameMax;
        if (folder == "." || folder == "/")
            return kUsualNameMax;
        folder = directoryOf(folder);
    }
}

void writeAll(int fd, const std::string& name, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw EFCreateError(name, std::strerror(written < 0 ? errno : EIO));
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

// A pipe or device is opened and written as it is: it cannot be replaced, and a reader may be
// waiting on it. Only a regular file reached through /dev (as /dev/stdout may be) is truncated.
void writeToDevice(const std::string& name, std::string_view bytes)
{
    struct stat status {};
    const bool regular = ::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | (regular ? O_TRUNC : 0));
    if (fd < 0)
        throw EFCreateError(name, std::strerror(errno));
    try {
        writeAll(fd, name, bytes);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0 && errno != EINTR)
        throw EFCreateError(name, std::strerror(errno));
}

// A folder given as the name would otherwise have the file written beside it, as NAME.pdf.
void refuseFolder(const TOutputTarget& target)
{
    struct stat given {};
    if (::stat(target.Name.c_str(), &given) == 0 && S_ISDIR(given.st_mode))
        throw EFCreateError(target.Name, std::strerror(EISDIR));
}

}  // namespace

TOutputTarget TargetFor(const std::string& given)
{
    if (given == "-")
        return {TTargetKind::StandardOutput, given};
    if (given.starts_with("/dev/"))
        return {TTargetKind::Device, given};
    struct stat status {};
    if (::stat(given.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        // A folder keeps its name so that saving refuses it, rather than writing NAME.pdf beside it.
        if (S_ISDIR(status.st_mode))
            return {TTargetKind::File, given};
        return {TTargetKind::Device, given};
    }
    return {TTargetKind::File, TqzCustomPDFDocument::SaveTargetName(given)};
}

void CheckNameFits(const TOutputTarget& target)
{
    if (target.Kind != TTargetKind::File)
        return;
    const std::string& name = target.Name;
    const size_t separator = name.find_last_of('/');
    const size_t baseLength = separator == std::string::npos ? name.size() : name.size() - separator - 1;
    const bool fits = name.size() + kTemporaryNameExtra < PATH_MAX &&
                      baseLength + kTemporaryNameExtra <= static_cast<size_t>(nameMaxFor(directoryOf(name)));
    if (!fits)
        throw EFCreateError(name, std::strerror(ENAMETOOLONG));
}

TSavedFile SaveDocument(TqzPDFDocument& document, const TOutputTarget& target, const TSaveOptions& options,
                        std::ostream& standardOutput)
{
    if (target.Kind != TTargetKind::File) {
        // Neither a pipe nor standard output can seek: the file is made in memory first.
        TMemoryStream bytes;
        document.SaveToStream(bytes);
        return WriteSavedBytes(target, bytes.View(), options, standardOutput);
    }
    // The document refuses read-only files unless told otherwise, as the job's caller asks.
    document.SetReplaceReadOnly(options.ReplaceReadOnly);
    return document.SaveToNamedFile(target.Name, options.OnlyBelow);
}

TSavedFile WriteSavedBytes(const TOutputTarget& target, std::string_view bytes, const TSaveOptions& options,
                           std::ostream& standardOutput)
{
    if (target.Kind == TTargetKind::StandardOutput) {
        standardOutput.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return {bytes.size(), true};
    }
    if (target.Kind == TTargetKind::Device) {
        writeToDevice(target.Name, bytes);
        return {bytes.size(), true};
    }
    refuseFolder(target);
    TReplacingFile file(target.Name, options.ReplaceReadOnly);
    file.Stream().Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The new form takes the file's place unless options keep the file as it was.
    const bool written = !options.OnlyBelow || bytes.size() < *options.OnlyBelow;
    if (written)
        file.Commit();
    return {bytes.size(), written};
}

}  // namespace qz
