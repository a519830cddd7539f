// Flate compression over the system zlib, zlib format (RFC 1950) only.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <utility>

#include "Exception.h"
#include "qzFastInflate.h"
#include "qzFilters.h"
#include "qzSmallestDeflate.h"

namespace {

// Level code of the compression settings -> zlib level.
constexpr int kZlibLevelOfCode[] = {0, 1, Z_DEFAULT_COMPRESSION, 9};
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

// zlib counts buffer sizes in uInt; larger buffers are handed over in slices.
constexpr size_t kMaxZlibSlice = UINT_MAX;
// The start of a stream compresses a little worse than the rest; the guess of the
// decoded size leaves room for that.
constexpr double kSizeGuessMargin = 1.25;
// A guess is only a reservation; past this the result grows as it fills.
constexpr double kMaxSizeGuess = 256.0 * 1024 * 1024;
constexpr size_t kMinInflateChunk = 16 * 1024;
constexpr size_t kMaxInflateChunk = 512 * 1024;
// Compressed bytes of chunked Flate output go to their sink in pieces of this size.
constexpr uInt kDeflateChunk = 256 * 1024;
// The level code of zlib's strongest level, which stands in for the smallest level in chunks.
constexpr uint8_t kStrongestZlibCode = 3;

[[noreturn]] void raiseZlibError()
{
    throw ECompressionError("error");
}

// Damaged input is the common failure; zlib's own text says what is wrong with it.
[[noreturn]] void raiseDamagedData(const z_stream& z, int rc)
{
    const char* reason = rc == Z_NEED_DICT ? "it needs a preset dictionary" : z.msg;
    throw ECompressionError(qz::Format("Flate data is damaged (%s)", {reason != nullptr ? reason : "invalid data"}));
}

// Inflate works through a buffer of its own, large enough that zlib's per-call window upkeep is
// negligible, sized down for small streams.
uInt inflateChunkSize(size_t inputSize)
{
    return static_cast<uInt>(std::clamp(inputSize * 4, kMinInflateChunk, kMaxInflateChunk));
}

uInt sliceOf(size_t remaining)
{
    return static_cast<uInt>(std::min(remaining, kMaxZlibSlice));
}

class DeflateStream {
public:
    explicit DeflateStream(int level)
    {
        if (deflateInit2(&z, level, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
            raiseZlibError();
    }
    ~DeflateStream() { deflateEnd(&z); }
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;

    z_stream z{};
};

class InflateStream {
public:
    InflateStream()
    {
        if (inflateInit2(&z, kWindowBits) != Z_OK)
            raiseZlibError();
    }
    ~InflateStream() { inflateEnd(&z); }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    z_stream z{};
};

}  // namespace

std::string TqzFlateFilter::EncodeString(std::string_view Data, uint8_t Level)
{
    if (Level == qz::kSmallestLevelCode)
        return qz::DeflateSmallest(Data);
    if (Level >= std::size(kZlibLevelOfCode))
        raiseZlibError();
    DeflateStream deflater(kZlibLevelOfCode[Level]);
    z_stream& z = deflater.z;

    // deflateBound is exact for one Z_FINISH call, so the usual case is a single pass.
    std::string out(deflateBound(&z, static_cast<uLong>(Data.size())), '\0');
    size_t inDone = 0;
    size_t outDone = 0;
    for (;;) {
        const size_t inSlice = sliceOf(Data.size() - inDone);
        const bool lastInput = inDone + inSlice == Data.size();
        if (outDone == out.size())
            out.resize(out.size() * 2);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data() + inDone));
        z.avail_in = static_cast<uInt>(inSlice);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + outDone);
        z.avail_out = sliceOf(out.size() - outDone);
        const uInt availOut = z.avail_out;
        const int rc = deflate(&z, lastInput ? Z_FINISH : Z_NO_FLUSH);
        inDone += inSlice - z.avail_in;
        outDone += availOut - z.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            raiseZlibError();
    }
    out.resize(outDone);
    return out;
}

std::unique_ptr<TMemoryStream> TqzFlateFilter::EncodeStream(TStream& Source, uint8_t Level)
{
    return qz::NewMemoryStream(EncodeString(qz::ReadWholeStream(Source), Level));
}

std::string TqzFlateFilter::DecodeString(std::string_view Data)
{
    const size_t limit = qz::DecodedSizeLimit(maxInflatedSize_);
    if (Data.empty())
        return {};
    if (std::optional<std::string> inflated = qz::InflateWhole(Data, limit))
        return std::move(*inflated);

    // What libdeflate could not finish goes through zlib in chunks. The result's size is guessed
    // once from how far the first full chunk got into the input.
    std::string out;
    bool sized = false;
    const size_t fullChunk = inflateChunkSize(Data.size());
    DecodeChunks(Data, [&](std::string_view chunk, size_t inputUsed) {
        if (!sized && chunk.size() == fullChunk && inputUsed > 0) {
            const double ratio = static_cast<double>(chunk.size()) / static_cast<double>(inputUsed);
            const double guess = ratio * static_cast<double>(Data.size()) * kSizeGuessMargin + chunk.size();
            out.reserve(static_cast<size_t>(std::min({guess, kMaxSizeGuess, static_cast<double>(limit)})));
            sized = true;
        }
        out.append(chunk);
        return true;
    });
    return out;
}

void TqzFlateFilter::DecodeChunks(std::string_view Data, const ChunkSink& Sink)
{
    if (Data.empty())
        return;
    InflateStream inflater;
    z_stream& z = inflater.z;

    const size_t limit = qz::DecodedSizeLimit(maxInflatedSize_);
    size_t total = 0;
    const uInt chunkSize = inflateChunkSize(Data.size());
    const auto chunk = std::make_unique_for_overwrite<char[]>(chunkSize);
    size_t inDone = 0;
    for (;;) {
        const uInt inSlice = sliceOf(Data.size() - inDone);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data() + inDone));
        z.avail_in = inSlice;
        z.next_out = reinterpret_cast<Bytef*>(chunk.get());
        z.avail_out = chunkSize;
        const int rc = inflate(&z, Z_NO_FLUSH);
        inDone += inSlice - z.avail_in;
        const size_t produced = chunkSize - z.avail_out;
        if (produced > limit - total)
            throw ECompressionError(qz::Format("Flate data inflates beyond the limit of %s bytes",
                                               {std::to_string(limit)}));
        total += produced;
        if (produced > 0 && !Sink(std::string_view(chunk.get(), produced), inDone))
            return;
        if (rc == Z_STREAM_END)
            break;  // bytes after the end of the compressed data are ignored
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR)
            raiseDamagedData(z, rc);
        if (rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
            raiseZlibError();
        // Input used up before the end of the data: a truncated stream yields what it holds.
        if (inDone == Data.size() && z.avail_out > 0)
            break;
    }
}

std::unique_ptr<TMemoryStream> TqzFlateFilter::DecodeStream(TStream& Source)
{
    return qz::NewMemoryStream(DecodeString(qz::ReadWholeStream(Source)));
}

struct TqzFlateChunkEncoder::State {
    explicit State(int level) : deflater(level) {}
    DeflateStream deflater;
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kDeflateChunk);
};

TqzFlateChunkEncoder::TqzFlateChunkEncoder(uint8_t level, Sink sink) : sink_(std::move(sink))
{
    if (level == qz::kSmallestLevelCode)
        level = kStrongestZlibCode;
    if (level >= std::size(kZlibLevelOfCode))
        raiseZlibError();
    state_ = std::make_unique<State>(kZlibLevelOfCode[level]);
}

TqzFlateChunkEncoder::~TqzFlateChunkEncoder() = default;

void TqzFlateChunkEncoder::Write(std::string_view data)
{
    Deflate(data, false);
}

void TqzFlateChunkEncoder::Finish()
{
    Deflate({}, true);
}

void TqzFlateChunkEncoder::Deflate(std::string_view data, bool last)
{
    z_stream& z = state_->deflater.z;
    size_t inDone = 0;
    for (;;) {
        const uInt inSlice = sliceOf(data.size() - inDone);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + inDone));
        z.avail_in = inSlice;
        z.next_out = reinterpret_cast<Bytef*>(state_->buffer.get());
        z.avail_out = kDeflateChunk;
        const bool lastSlice = inDone + inSlice == data.size();
        const int rc = deflate(&z, last && lastSlice ? Z_FINISH : Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            raiseZlibError();
        inDone += inSlice - z.avail_in;
        if (const size_t produced = kDeflateChunk - z.avail_out; produced > 0)
            sink_(std::string_view(state_->buffer.get(), produced));
        if (rc == Z_STREAM_END)
            return;
        // Without finishing, deflate is done with this piece once it has taken all of it and
        // has room left over: the rest waits in its window for more input.
        if (!last && inDone == data.size() && z.avail_out > 0)
            return;
    }
}
