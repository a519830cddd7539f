// The stream filter family: every encoder/decoder of stream data shares the
// shape of TqzFilter. Each filter is created for one call and works on whole
// buffers in memory; the stream forms read their source from its first byte
// and return a new in-memory stream positioned at 0 that the caller owns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Streams.h"
#include "qzLimits.h"

class TqzFilter {
public:
    virtual ~TqzFilter() = default;

    // Encoders with a compression level code (0 none, 1 fastest, 2 default, 3 maximum).
    // A filter that does not compress with levels returns nullptr / the empty string.
    virtual std::unique_ptr<TMemoryStream> EncodeStream(TStream& Source, uint8_t Level);
    virtual std::string EncodeString(std::string_view Data, uint8_t Level);

    // Encoders without a level. A filter that only encodes with levels returns
    // nullptr / the empty string.
    virtual std::unique_ptr<TMemoryStream> EncodeStream(TStream& Source);
    virtual std::string EncodeString(std::string_view Data);

    virtual std::unique_ptr<TMemoryStream> DecodeStream(TStream& Source) = 0;
    virtual std::string DecodeString(std::string_view Data) = 0;
};

namespace qz {

// The whole content of a stream, from its first byte, in one bulk read.
// Moves the stream's position to its end.
std::string ReadWholeStream(TStream& source);

// A new in-memory stream holding bytes, positioned at 0.
std::unique_ptr<TMemoryStream> NewMemoryStream(std::string bytes);

// A filter's bound on its output (maxDecodedSize) as a size; a negative bound allows nothing.
inline size_t DecodedSizeLimit(int64_t maxDecodedSize)
{
    return static_cast<size_t>(std::max<int64_t>(maxDecodedSize, 0));
}

// Raises the error of a filter whose output would pass limit bytes.
[[noreturn]] void RaiseDecodedSizeLimit(std::string_view filterName, size_t limit);

// The byte that ends ASCIIHex data.
inline constexpr char kAsciiHexEndMarker = '>';

}  // namespace qz

// Flate (zlib format) compression; answers the level-taking encoders.
class TqzFlateFilter : public TqzFilter {
public:
    TqzFlateFilter() = default;
    explicit TqzFlateFilter(int64_t maxInflatedSize) : maxInflatedSize_(maxInflatedSize) {}

    using TqzFilter::EncodeStream;
    using TqzFilter::EncodeString;

    std::unique_ptr<TMemoryStream> EncodeStream(TStream& Source, uint8_t Level) override;
    std::string EncodeString(std::string_view Data, uint8_t Level) override;
    std::unique_ptr<TMemoryStream> DecodeStream(TStream& Source) override;
    std::string DecodeString(std::string_view Data) override;

    // Receives inflated bytes a chunk at a time, with how much of the input is used up so far;
    // answers false to stop inflating.
    using ChunkSink = std::function<bool(std::string_view chunk, size_t inputUsed)>;
    // Inflates Data into Sink chunk by chunk, under the same ceiling and with the same handling
    // of damaged and truncated data as DecodeString, so that no more than a chunk is held.
    void DecodeChunks(std::string_view Data, const ChunkSink& Sink);

    // Decoding raises ECompressionError once the output would pass this many bytes.
    int64_t MaxInflatedSize() const { return maxInflatedSize_; }
    void SetMaxInflatedSize(int64_t value) { maxInflatedSize_ = value; }

private:
    int64_t maxInflatedSize_ = qz::kDefaultMaxInflatedSize;
};

// Flate compression of data that arrives in pieces: the compressed bytes go to the sink as
// they are made, so neither the data nor its compressed form is held whole. The smallest
// level, which needs all the data at once, compresses at zlib's strongest level here.
class TqzFlateChunkEncoder {
public:
    using Sink = std::function<void(std::string_view compressed)>;
    TqzFlateChunkEncoder(uint8_t level, Sink sink);
    ~TqzFlateChunkEncoder();
    TqzFlateChunkEncoder(const TqzFlateChunkEncoder&) = delete;
    TqzFlateChunkEncoder& operator=(const TqzFlateChunkEncoder&) = delete;

    void Write(std::string_view data);
    // Ends the compressed data; nothing may be written after it.
    void Finish();

private:
    struct State;
    void Deflate(std::string_view data, bool last);
    std::unique_ptr<State> state_;
    Sink sink_;
};

// RunLength encoding; answers the encoders without a level.
class TqzRLEFilter : public TqzFilter {
public:
    // Decoding raises Exception once the output would pass maxDecodedSize bytes.
    explicit TqzRLEFilter(int64_t maxDecodedSize = qz::kDefaultMaxInflatedSize) : maxDecodedSize_(maxDecodedSize) {}

    using TqzFilter::EncodeStream;
    using TqzFilter::EncodeString;

    std::unique_ptr<TMemoryStream> EncodeStream(TStream& Source) override;
    std::string EncodeString(std::string_view Data) override;
    std::unique_ptr<TMemoryStream> DecodeStream(TStream& Source) override;
    std::string DecodeString(std::string_view Data) override;

private:
    int64_t maxDecodedSize_;
};

// Two hexadecimal digits per byte; answers the encoders without a level.
class TqzAsciiHexFilter : public TqzFilter {
public:
    using TqzFilter::EncodeStream;
    using TqzFilter::EncodeString;

    std::unique_ptr<TMemoryStream> EncodeStream(TStream& Source) override;
    std::string EncodeString(std::string_view Data) override;
    std::unique_ptr<TMemoryStream> DecodeStream(TStream& Source) override;
    std::string DecodeString(std::string_view Data) override;
};

// Five base-85 digits per four bytes; answers the encoders without a level.
class TqzAscii85Filter : public TqzFilter {
public:
    // Decoding raises Exception once the output would pass maxDecodedSize bytes.
    explicit TqzAscii85Filter(int64_t maxDecodedSize = qz::kDefaultMaxInflatedSize) : maxDecodedSize_(maxDecodedSize)
    {
    }

    using TqzFilter::EncodeStream;
    using TqzFilter::EncodeString;

    std::unique_ptr<TMemoryStream> EncodeStream(TStream& Source) override;
    std::string EncodeString(std::string_view Data) override;
    std::unique_ptr<TMemoryStream> DecodeStream(TStream& Source) override;
    std::string DecodeString(std::string_view Data) override;

private:
    int64_t maxDecodedSize_;
};

// LZW decoding; encodes nothing. earlyChange is the /EarlyChange parameter (true: the code
// width grows one code early, the PDF default).
class TqzLZWFilter : public TqzFilter {
public:
    explicit TqzLZWFilter(bool earlyChange = true, int64_t maxDecodedSize = qz::kDefaultMaxInflatedSize)
        : earlyChange_(earlyChange), maxDecodedSize_(maxDecodedSize)
    {
    }

    std::unique_ptr<TMemoryStream> DecodeStream(TStream& Source) override;
    // Raises Exception for a code used before it is defined, and once the output would pass
    // the size limit.
    std::string DecodeString(std::string_view Data) override;

private:
    bool earlyChange_;
    int64_t maxDecodedSize_;
};
