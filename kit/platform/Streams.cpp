/*
 * Moves bytes to and from memory and files behind one seekable interface. TStream builds exact
 * reads, writes and copies on the virtual Read, Write and Seek, with a shortcut for copying from
 * memory. TMemoryStream serves either its own string or borrowed bytes, with owner_ telling which,
 * and calls own to copy borrowed bytes before they are changed in place. TFileStream keeps no
 * buffer or position itself: the system holds the position behind fd_.
 */
#include "Streams.h"

#include "Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t kCopyChunkSize = 1 << 20;

std::string SystemReason()
{
    return std::strerror(errno);
}

}  // namespace

int64_t TStream::Size()
{
    // Seek returns the new position, which at the end is the size; the old position is then put
    // back.
    const int64_t position = Position();
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(int64_t)
{
    throw EStreamError("Stream size cannot be changed");
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    // A count of zero or less does nothing. When the data runs short, the bytes that were read are
    // already in buffer and the position has moved past them.
    if (count > 0 && Read(buffer, count) != count)
        throw EStreamReadError();
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count > 0 && Write(buffer, count) != count)
        throw EStreamWriteError();
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    // Zero means the whole source from its start, not nothing; other counts begin at the source's
    // current position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    if (auto* memory = dynamic_cast<TMemoryStream*>(&source)) {
        const int64_t position = memory->Position();
        // Checked before writing, so a source that is too short leaves the target untouched,
        // whereas the chunk loop below may have written some pieces by the time it fails.
        if (position + count > memory->Length())
            throw EStreamReadError();
        WriteBuffer(memory->View().data() + position, count);
        memory->SetPosition(position + count);
        return count;
    }
    std::vector<char> chunk(static_cast<size_t>(std::min(count, kCopyChunkSize)));
    int64_t left = count;
    while (left > 0) {
        const int64_t part = std::min<int64_t>(left, static_cast<int64_t>(chunk.size()));
        source.ReadBuffer(chunk.data(), part);
        WriteBuffer(chunk.data(), part);
        left -= part;
    }
    return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    // Seek allows a position past the end, which makes this negative and reads as the end of the
    // data.
    const int64_t available = Length() - position_;
    if (count <= 0 || available <= 0)
        return 0;
    const int64_t taken = std::min(count, available);
    std::memcpy(buffer, View().data() + position_, static_cast<size_t>(taken));
    position_ += taken;
    return taken;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    own();
    const auto start = static_cast<size_t>(position_);
    const auto end = start + static_cast<size_t>(count);
    if (start == data_.size()) {
        data_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    } else {
        // Writing past the end fills the gap with zeros: with 10 bytes held and position 15,
        // writing 4 makes the size 19 and leaves bytes 10 to 14 zero.
        if (end > data_.size())
            data_.resize(end);
        std::memcpy(data_.data() + start, buffer, static_cast<size_t>(count));
    }
    position_ = static_cast<int64_t>(end);
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent)
        base = position_;
    else if (origin == TSeekOrigin::soEnd)
        base = Length();
    // Only the start is a bound, and the throw comes before position_ changes.
    const int64_t target = base + offset;
    if (target < 0)
        throw EStreamError("Invalid stream position");
    position_ = target;
    return position_;
}

void TMemoryStream::SetSize(int64_t size)
{
    if (size < 0)
        throw EStreamError("Invalid stream size");
    own();
    data_.resize(static_cast<size_t>(size));
    // A position beyond the new end is pulled back to it.
    position_ = std::min(position_, size);
}

void TMemoryStream::Clear()
{
    data_.clear();
    data_.shrink_to_fit();
    borrowed_ = {};
    owner_.reset();
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName)
{
    TFileStream file(fileName, TFileMode::fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::LoadFromStream(TStream& source)
{
    source.SetPosition(0);
    const int64_t size = source.Size();
    // Reading into a separate string means that a failed read leaves the old content in place.
    std::string bytes(static_cast<size_t>(size), '\0');
    source.ReadBuffer(bytes.data(), size);
    Assign(std::move(bytes));
}

void TMemoryStream::SaveToFile(const std::string& fileName) const
{
    TFileStream file(fileName, TFileMode::fmCreate);
    SaveToStream(file);
}

void TMemoryStream::SaveToStream(TStream& target) const
{
    target.WriteBuffer(View().data(), Length());
}

std::string TMemoryStream::TakeBytes()
{
    // Borrowed bytes are copied here; only the stream's own are handed over without a copy.
    own();
    std::string bytes = std::move(data_);
    // A moved-from string has unspecified content, so it is emptied explicitly.
    data_.clear();
    position_ = 0;
    return bytes;
}

void TMemoryStream::Assign(std::string bytes)
{
    data_ = std::move(bytes);
    // View goes by owner_, so the new bytes show only once it is reset.
    borrowed_ = {};
    owner_.reset();
    position_ = 0;
}

void TMemoryStream::own()
{
    if (!owner_)
        return;
    // The copy comes before the reset, which may free the bytes borrowed_ points to.
    data_.assign(borrowed_);
    borrowed_ = {};
    owner_.reset();
}

TFileStream::TFileStream(std::string fileName, TFileMode mode) : fileName_(std::move(fileName))
{
    constexpr mode_t kNewFilePermissions = 0644;
    switch (mode) {
    case TFileMode::fmOpenRead:
        fd_ = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
        break;
    case TFileMode::fmOpenReadWrite:
        fd_ = ::open(fileName_.c_str(), O_RDWR | O_CLOEXEC);
        break;
    case TFileMode::fmCreate:
        fd_ = ::open(fileName_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFilePermissions);
        if (fd_ < 0)
            throw EFCreateError(fileName_, SystemReason());
        return;
    }
    if (fd_ < 0)
        throw EFOpenError(fileName_, SystemReason());
    struct stat status {};
    // A read-only open succeeds on a directory, hence this check. The destructor does not run when
    // the constructor throws, so the descriptor is closed here.
    if (::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw EFOpenError(fileName_, std::strerror(EISDIR));
    }
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    int64_t done = 0;
    // Keeps reading until count is met, so fewer bytes mean the end of the file, not a short
    // system read.
    while (done < count) {
        const ssize_t got = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EStreamError(qz::Format("Cannot read file %s. %s", {qz::QuotedName(fileName_), SystemReason()}));
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    int64_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(fd_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            throw EStreamWriteError(qz::Format("Cannot write file %s. %s", {qz::QuotedName(fileName_), SystemReason()}));
        done += put;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int whence = SEEK_SET;
    if (origin == TSeekOrigin::soCurrent)
        whence = SEEK_CUR;
    else if (origin == TSeekOrigin::soEnd)
        whence = SEEK_END;
    const off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (position < 0)
        throw EStreamError("Invalid stream position");
    return position;
}

void TFileStream::SetSize(int64_t size)
{
    // Unlike the memory stream, this leaves the position where it is, even past the new end.
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        throw EStreamWriteError(qz::Format("Cannot write file %s. %s", {qz::QuotedName(fileName_), SystemReason()}));
}

void TFileStream::Flush()
{
    if (::fsync(fd_) != 0)
        throw EStreamWriteError(qz::Format("Cannot write file %s. %s", {qz::QuotedName(fileName_), SystemReason()}));
}
