/*
 * Collects appended bytes in a string until the budget share refuses to grow, then moves them all
 * to a temporary file and stays there. FFile tells which of the two holds the data, and FSize
 * counts the bytes in either. Writes use the file's own offset while reads name theirs through
 * pread, so reading between appends does not disturb where the next one lands. A mapping made by
 * View lasts until the next Append or the destructor.
 */
#include "SpillBuffer.h"

#include "Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qz {
namespace {

// Memory is asked for in steps of at least this much, so that small streams ask once.
constexpr size_t kFirstReservation = size_t{64} << 10;
// Pieces read back from the file.
constexpr size_t kReadPiece = size_t{256} << 10;

[[noreturn]] void raiseTemporaryFileError(const std::string& directory, int error)
{
    throw EStreamWriteError(
        Format("Cannot keep temporary data in %s: %s", {directory, std::strerror(error)}));
}

// A file without a name in directory, open for reading and writing.
int openNamelessFile(const std::string& directory)
{
    // Any failure here leads on to the named file; if the directory itself is the trouble, that
    // fails too and raises.
    int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // File systems without nameless files: a named one, unnamed at once.
    std::string pattern = directory + "/brevlet-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        raiseTemporaryFileError(directory, errno);
    ::unlink(pattern.c_str());
    return fd;
}

}  // namespace

TSpillBuffer::TSpillBuffer(TMemoryBudget* budget, std::string directory)
    : FShare(budget), FDirectory(std::move(directory))
{
}

TSpillBuffer::~TSpillBuffer()
{
    // The file has no name, so its disk space is freed once the mapping and the descriptor are
    // both gone.
    if (FMapping != nullptr)
        ::munmap(FMapping, FMappedSize);
    if (FFile >= 0)
        ::close(FFile);
}

std::string TSpillBuffer::DefaultDirectory()
{
    // A TMPDIR that is set but empty counts as not set.
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp");
}

void TSpillBuffer::Append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    // The mapping covers only the old size, so it goes before the data grows; the next View makes
    // a new one.
    if (FMapping != nullptr) {
        ::munmap(FMapping, FMappedSize);
        FMapping = nullptr;
    }
    if (!InFile()) {
        const size_t needed = FMemory.size() + bytes.size();
        if (needed > FMemory.capacity()) {
            // Asks for double the capacity so that repeated appends seldom reallocate, then for
            // the bare need. With a capacity of 65536, 65000 bytes held and 1000 to add, it tries
            // 131072, then 66000; if both are refused the data moves to the file.
            const size_t wanted = std::max({needed, FMemory.capacity() * 2, kFirstReservation});
            if (FShare.GrowTo(wanted) || FShare.GrowTo(needed))
                FMemory.reserve(FShare.Held());
            else
                MoveToFile();
        }
    }
    if (InFile())
        WriteToFile(bytes);
    else
        FMemory += bytes;
    FSize += bytes.size();
}

void TSpillBuffer::MoveToFile()
{
    // FFile is set first because WriteToFile writes to it. The share is released last, once the
    // swap has freed the memory; clear would keep the capacity.
    FFile = openNamelessFile(FDirectory);
    WriteToFile(FMemory);
    std::string().swap(FMemory);
    FShare.Release();
}

void TSpillBuffer::WriteToFile(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(FFile, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            raiseTemporaryFileError(FDirectory, errno);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

void TSpillBuffer::ReadPieces(const std::function<void(std::string_view piece)>& use) const
{
    if (!InFile()) {
        for (size_t at = 0; at < FMemory.size(); at += kReadPiece)
            use(std::string_view(FMemory).substr(at, kReadPiece));
        return;
    }
    const auto piece = std::make_unique_for_overwrite<char[]>(kReadPiece);
    for (size_t at = 0; at < FSize;) {
        const ssize_t got = ::pread(FFile, piece.get(), std::min(kReadPiece, FSize - at), static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        // FSize promises more bytes here, so an early end of the file is an error, not a short
        // result.
        if (got <= 0)
            throw EStreamReadError();
        use(std::string_view(piece.get(), static_cast<size_t>(got)));
        at += static_cast<size_t>(got);
    }
}

std::string TSpillBuffer::Read(size_t offset, size_t size) const
{
    std::string buffer;
    return std::string(Read(offset, size, buffer));
}

std::string_view TSpillBuffer::Read(size_t offset, size_t size, std::string& buffer) const
{
    // This test also keeps the subtraction below from wrapping round.
    if (offset >= FSize)
        return {};
    size = std::min(size, FSize - offset);
    if (!InFile())
        return std::string_view(FMemory).substr(offset, size);
    buffer.resize(size);
    for (size_t done = 0; done < size;) {
        const ssize_t got = ::pread(FFile, buffer.data() + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw EStreamReadError();
        done += static_cast<size_t>(got);
    }
    return buffer;
}

std::string_view TSpillBuffer::View()
{
    if (!InFile())
        return FMemory;
    // mmap refuses a length of zero.
    if (FMapping == nullptr && FSize > 0) {
        void* address = ::mmap(nullptr, FSize, PROT_READ, MAP_SHARED, FFile, 0);
        if (address == MAP_FAILED)
            raiseTemporaryFileError(FDirectory, errno);
        FMapping = address;
        FMappedSize = FSize;
    }
    return {static_cast<const char*>(FMapping), FSize};
}

}  // namespace qz
