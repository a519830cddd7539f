#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A seekable byte stream. Read and Write move as many bytes as they can and say how many;
// ReadBuffer and WriteBuffer insist on all of them.
class TStream {
public:
    virtual ~TStream() = default;

    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t size);

    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
};

// What keeps bytes a TMemoryStream borrows alive: a mapped file, whose pages a reader done with
// part of it can hand back; they come back from the file if that part is read again.
class TBorrowedBytes {
public:
    virtual ~TBorrowedBytes() = default;
    // Hands back the whole pages of bytes that lie within the borrowed bytes; the rest stays.
    virtual void ReleasePages(std::string_view bytes) const = 0;
};

// A stream over one contiguous in-memory buffer.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}
    // Reads bytes that owner keeps alive (a mapped file) without copying them. The first change
    // copies them into the stream's own buffer: borrowed bytes are never written to.
    TMemoryStream(std::string_view borrowed, std::shared_ptr<const TBorrowedBytes> owner)
        : borrowed_(borrowed), owner_(std::move(owner))
    {
    }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return Length(); }
    void SetSize(int64_t size) override;

    char* Memory()
    {
        own();
        return data_.data();
    }
    const char* Memory() const { return View().data(); }
    std::string_view View() const { return owner_ ? borrowed_ : std::string_view(data_); }
    int64_t Length() const { return static_cast<int64_t>(View().size()); }
    // What keeps borrowed bytes alive; null once the stream holds its own.
    const std::shared_ptr<const TBorrowedBytes>& Owner() const { return owner_; }
    // Hands the pages of borrowed bytes back to the system, for a reader done with them for now;
    // they are read again from the file when next used. Bytes the stream owns stay.
    void ReleaseBorrowedPages() const
    {
        if (owner_)
            owner_->ReleasePages(borrowed_);
    }

    void Clear();
    void LoadFromFile(const std::string& fileName);
    void LoadFromStream(TStream& source);
    void SaveToFile(const std::string& fileName) const;
    void SaveToStream(TStream& target) const;
    // Hands the bytes over without copying; the stream is empty afterwards.
    std::string TakeBytes();
    // Replaces the content without copying and rewinds.
    void Assign(std::string bytes);

private:
    void own();

    std::string data_;
    std::string_view borrowed_;
    std::shared_ptr<const TBorrowedBytes> owner_;
    int64_t position_ = 0;
};

enum class TFileMode { fmOpenRead, fmCreate };

// A stream over a file on disk; every call goes to the system, so callers move bytes in bulk.
class TFileStream : public TStream {
public:
    // A directory is refused as EFOpenError: reading one as a file gives nonsense sizes.
    TFileStream(std::string fileName, TFileMode mode);
    // Takes over fd, an open file that fileName stands for in messages.
    TFileStream(std::string fileName, int fd) : fileName_(std::move(fileName)), fd_(fd) {}
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;

    const std::string& FileName() const { return fileName_; }
    int Handle() const { return fd_; }
    // Forces the written bytes to the disk.
    void Flush();

private:
    std::string fileName_;
    int fd_ = -1;
};
