#pragma once

// Byte stream adapters: a read-only view the parser reads through, a write-only view the writer
// writes through, and an in-memory stream with byte and big-endian operations used as a work
// buffer, and the errors the adapters raise (of the kit's own base exception, TqzException).

#include "Exception.h"
#include "Streams.h"
#include "qzObjectErrors.h"
#include "qzUtils.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// Up to count bytes from the stream's position: fewer near the end of the data.
inline std::string ReadUpTo(TStream& stream, int64_t count)
{
    const int64_t available = std::max<int64_t>(stream.Size() - stream.Position(), 0);
    std::string bytes(static_cast<size_t>(std::clamp<int64_t>(count, 0, available)), '\0');
    bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), static_cast<int64_t>(bytes.size()))));
    return bytes;
}

} // namespace qz

class EInvalidStream : public TqzException {
public:
    using TqzException::TqzException;
};

// The kit's read error (not the platform's EStreamReadError).
class EReadError : public TqzException {
public:
    using TqzException::TqzException;
};

// Reads through to Source, which it does not own; writing is refused. Position and Size are
// always those of Source. Members are protected so that a parser deriving from it can read
// the source's bytes directly.
class TqzReadOnlyFilter : public TStream {
public:
    // nullptr raises EInvalidStream.
    explicit TqzReadOnlyFilter(TStream* source);

    int64_t Read(void* buffer, int64_t count) override;
    // Raises EReadError.
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;

    // One byte; at the end of the data it raises EStreamReadError and does not move.
    virtual uint8_t ReadByte();
    // Up to n bytes: fewer near the end of the data.
    virtual std::string ReadBytes(int64_t n);
    // The next byte without moving; EStreamReadError at the end of the data.
    virtual uint8_t PeekByte();
    // Up to n bytes without moving.
    virtual std::string PeekBytes(int64_t n);
    // Moves back by one byte.
    virtual void Unread();

    TStream* Source() const { return FSource; }

protected:
    TStream* FSource;
};

// The base of the stream reader; random access is what the read-only filter already allows.
class TqzRandomAccessFilter : public TqzReadOnlyFilter {
public:
    using TqzReadOnlyFilter::TqzReadOnlyFilter;
};

// Writes through to Target, which it does not own; reading is refused.
class TqzWriteOnlyFilter : public TStream {
public:
    // nullptr raises EInvalidStream.
    explicit TqzWriteOnlyFilter(TStream* target);

    // Raises EReadError "A write-only filter cannot read".
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;

    TStream* Target() const { return FTarget; }

protected:
    TStream* FTarget;
};

// An in-memory stream with byte-level and big-endian operations.
class TqzExtMemStream : public TMemoryStream {
public:
    TqzExtMemStream() = default;

    // At the end of the data ReadByte raises EStreamReadError.
    uint8_t ReadByte()
    {
        uint8_t b;
        ReadBuffer(&b, 1);
        return b;
    }
    // Up to n bytes: fewer near the end of the data.
    std::string ReadBytes(int64_t n) { return qz::ReadUpTo(*this, n); }
    void WriteByte(uint8_t b) { WriteBuffer(&b, 1); }
    void WriteString(std::string_view s) { WriteBuffer(s.data(), static_cast<int64_t>(s.size())); }
    void WriteBytes(const TqzByteArray& bytes) { WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size())); }
    void WriteUInt32BE(uint32_t v)
    {
        const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                  static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        WriteBuffer(bytes, 4);
    }
    // The two low bytes of v.
    void WriteUInt16BE(uint32_t v)
    {
        const uint8_t bytes[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        WriteBuffer(bytes, 2);
    }
    // EStreamReadError when fewer than four bytes are left.
    uint32_t ReadUInt32BE()
    {
        uint8_t b[4];
        ReadBuffer(b, 4);
        return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
    }
    uint16_t ReadUInt16BE()
    {
        uint8_t b[2];
        ReadBuffer(b, 2);
        return static_cast<uint16_t>((b[0] << 8) | b[1]);
    }
    // Moves by n, clamped to 0..Size.
    void Skip(int64_t n) { SetPosition(std::clamp<int64_t>(Position() + n, 0, Size())); }
    // Appends zero bytes up to a multiple of four and records how many in PadCount.
    void PadToFour()
    {
        constexpr int64_t kAlignment = 4;
        Seek(0, TSeekOrigin::soEnd);
        const int64_t remainder = Size() % kAlignment;
        FPadCount = remainder == 0 ? 0 : kAlignment - remainder;
        const char zeros[kAlignment] = {};
        WriteBuffer(zeros, FPadCount);
    }

    int64_t PadCount() const { return FPadCount; }

private:
    int64_t FPadCount = 0;
};
