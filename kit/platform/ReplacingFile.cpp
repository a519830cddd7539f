#include "ReplacingFile.h"

#include "Exception.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz {

namespace {

constexpr mode_t kNewFilePermissions = 0666;  // narrowed by the user's umask
constexpr int kMaxLinkHops = 40;              // as the system's own path resolution allows

std::string systemReason(int error)
{
    return std::strerror(error);
}

// The folder part of path, "." when it has none.
std::string directoryOf(const std::string& path)
{
    const size_t separator = path.find_last_of('/');
    if (separator == std::string::npos)
        return ".";
    return separator == 0 ? "/" : path.substr(0, separator);
}

// The file a chain of symbolic links at path ends in, which need not exist yet.
std::string followLinks(const std::string& path)
{
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::string link(static_cast<size_t>(status.st_size) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<size_t>(length) >= link.size())
            return current;
        link.resize(static_cast<size_t>(length));
        current = link.starts_with('/') || current.find('/') == std::string::npos
                      ? link
                      : directoryOf(current) + "/" + link;
    }
    throw EFCreateError(path, systemReason(ELOOP));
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

// Nobody may write it: no write permission at all (which root would ignore) or none for us.
bool isReadOnly(const std::string& fileName, const struct stat& status)
{
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(fileName.c_str(), W_OK) != 0;
}

// Errors by which open says the file system cannot make unnamed files.
bool unnamedFilesUnsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The rename is on the disk only once the folder is.
void syncDirectory(const std::string& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

TReplacingFile::TReplacingFile(const std::string& fileName, bool replaceReadOnly)
    : givenName_(fileName), target_(followLinks(fileName))
{
    struct stat existing {};
    if (::stat(target_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            throw EFCreateError(givenName_, systemReason(EISDIR));
        if (!replaceReadOnly && isReadOnly(target_, existing))
            throw EFReadOnlyError(givenName_);
    }
    const int fd = ::open(directoryOf(target_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kNewFilePermissions);
    if (fd >= 0)
        file_ = std::make_unique<TFileStream>(givenName_, fd);
    else if (unnamedFilesUnsupported(errno))
        OpenNamedTemporary();
    else
        throw EFCreateError(givenName_, systemReason(errno));
}

TReplacingFile::~TReplacingFile()
{
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

void TReplacingFile::OpenNamedTemporary()
{
    for (;;) {
        temporary_ = temporaryNameFor(target_);
        // Registered before the file exists, so that no moment is left in which it could stay.
        cleanup_ = std::make_unique<TInterruptCleanup>(temporary_);
        const int fd = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFilePermissions);
        if (fd >= 0) {
            file_ = std::make_unique<TFileStream>(givenName_, fd);
            return;
        }
        const int error = errno;
        temporary_.clear();  // someone else's file, or none
        if (error != EEXIST)
            throw EFCreateError(givenName_, systemReason(error));
    }
}

// Gives the unnamed file a name; answers 0 or the system's error. linkat through /proc needs no
// privilege; AT_EMPTY_PATH is the way without /proc.
int TReplacingFile::LinkUnder(const std::string& name)
{
    const std::string handlePath = "/proc/self/fd/" + std::to_string(file_->Handle());
    if (::linkat(AT_FDCWD, handlePath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno == ENOENT && ::linkat(file_->Handle(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    return errno;
}

void TReplacingFile::Commit()
{
    struct stat existing {};
    if (::stat(target_.c_str(), &existing) == 0)
        ::fchmod(file_->Handle(), existing.st_mode & 07777);
    file_->Flush();
    while (temporary_.empty()) {
        std::string name = temporaryNameFor(target_);
        cleanup_ = std::make_unique<TInterruptCleanup>(name);
        const int error = LinkUnder(name);
        if (error == 0)
            temporary_ = std::move(name);
        else if (error != EEXIST)
            throw EFCreateError(givenName_, systemReason(error));
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw EFCreateError(givenName_, systemReason(errno));
    committed_ = true;
    file_.reset();
    syncDirectory(directoryOf(target_));
}

}  // namespace qz
