// Flate compression over the system zlib, zlib format (RFC 1950) only.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "Exception.h"
#include "qzFastInflate.h"
#include "qzFilters.h"
#include "qzSmallestDeflate.h"

namespace {

constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;
// The level code of zlib's strongest level, which stands in for the smallest level past the
// size it holds whole.
constexpr uint8_t kStrongestZlibCode = 3;

// zlib counts buffer sizes in uInt; larger buffers are handed over in slices.
constexpr size_t kMaxZlibSlice = UINT_MAX;
// The smallest level asks for room to hold data in steps of at least this size.
constexpr size_t kFirstHeldRoom = size_t{256} << 10;
// Inflated and deflated bytes go on in pieces of this size.
constexpr uInt kOutputPiece = 256 * 1024;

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

uInt sliceOf(size_t remaining)
{
    return static_cast<uInt>(std::min(remaining, kMaxZlibSlice));
}

Bytef* bytesOf(const char* data)
{
    return reinterpret_cast<Bytef*>(const_cast<char*>(data));
}

class FlateDecoder final : public qz::TStage {
public:
    FlateDecoder(qz::TStage& next, size_t limit, qz::TMemoryBudget* budget)
        : FNext(next), FLimit(limit), FBudget(budget)
    {
    }
    ~FlateDecoder() override
    {
        if (FStarted)
            inflateEnd(&FZ);
    }
    FlateDecoder(const FlateDecoder&) = delete;
    FlateDecoder& operator=(const FlateDecoder&) = delete;

    void WriteWhole(std::string_view data) override
    {
        if (!FStarted && !data.empty() &&
            qz::InflateWhole(data, FLimit, FBudget, [this](std::string_view inflated) { Pass(inflated); })) {
            FNext.Finish();
            return;
        }
        Write(data);
        Finish();
    }

    void Write(std::string_view data) override
    {
        if (FEnded || data.empty())
            return;
        Start();
        while (!data.empty()) {
            const uInt slice = sliceOf(data.size());
            FZ.next_in = bytesOf(data.data());
            FZ.avail_in = slice;
            for (;;) {
                FZ.next_out = reinterpret_cast<Bytef*>(FPiece.get());
                FZ.avail_out = kOutputPiece;
                const int rc = inflate(&FZ, Z_NO_FLUSH);
                Pass(std::string_view(FPiece.get(), kOutputPiece - FZ.avail_out));
                if (rc == Z_STREAM_END) {
                    FEnded = true;  // bytes after the end of the compressed data are ignored
                    return;
                }
                if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR)
                    raiseDamagedData(FZ, rc);
                if (rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
                    raiseZlibError();
                // The slice is used up once inflate has room left over, or can make no progress.
                if (FZ.avail_in == 0 && (FZ.avail_out > 0 || rc == Z_BUF_ERROR))
                    break;
            }
            data.remove_prefix(slice);
        }
    }

    // Data cut short yields what it holds.
    void Finish() override { FNext.Finish(); }

private:
    void Start()
    {
        if (FStarted)
            return;
        if (inflateInit2(&FZ, kWindowBits) != Z_OK)
            raiseZlibError();
        FStarted = true;
        FPiece = std::make_unique_for_overwrite<char[]>(kOutputPiece);
    }

    void Pass(std::string_view inflated)
    {
        if (inflated.empty())
            return;
        if (inflated.size() > FLimit - FTotal)
            throw ECompressionError(
                qz::Format("Flate data inflates beyond the limit of %s bytes", {std::to_string(FLimit)}));
        FTotal += inflated.size();
        FNext.Write(inflated);
    }

    qz::TStage& FNext;
    const size_t FLimit;
    qz::TMemoryBudget* FBudget;
    z_stream FZ{};
    bool FStarted = false;
    bool FEnded = false;
    size_t FTotal = 0;
    std::unique_ptr<char[]> FPiece;
};

class FlateEncoder final : public qz::TStage {
public:
    FlateEncoder(qz::TStage& next, int zlibLevel) : FNext(next)
    {
        if (deflateInit2(&FZ, zlibLevel, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
            raiseZlibError();
    }
    ~FlateEncoder() override { deflateEnd(&FZ); }
    FlateEncoder(const FlateEncoder&) = delete;
    FlateEncoder& operator=(const FlateEncoder&) = delete;

    void WriteWhole(std::string_view data) override
    {
        Deflate(data, true);
        FNext.Finish();
    }
    void Write(std::string_view data) override { Deflate(data, false); }
    void Finish() override
    {
        Deflate({}, true);
        FNext.Finish();
    }

private:
    void Deflate(std::string_view data, bool last)
    {
        for (;;) {
            const uInt slice = sliceOf(data.size());
            FZ.next_in = bytesOf(data.data());
            FZ.avail_in = slice;
            const bool lastSlice = slice == data.size();
            for (;;) {
                FZ.next_out = reinterpret_cast<Bytef*>(FPiece.get());
                FZ.avail_out = kOutputPiece;
                const int rc = deflate(&FZ, last && lastSlice ? Z_FINISH : Z_NO_FLUSH);
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                    raiseZlibError();
                if (const size_t produced = kOutputPiece - FZ.avail_out; produced > 0)
                    FNext.Write(std::string_view(FPiece.get(), produced));
                if (rc == Z_STREAM_END)
                    return;
                // Without finishing, deflate is done with this slice once it has taken all of it
                // and has room left over: the rest waits in its window for more input.
                if (!(last && lastSlice) && FZ.avail_in == 0 && FZ.avail_out > 0)
                    break;
            }
            data.remove_prefix(slice);
            if (data.empty() && !last)
                return;
        }
    }

    qz::TStage& FNext;
    z_stream FZ{};
    std::unique_ptr<char[]> FPiece = std::make_unique_for_overwrite<char[]>(kOutputPiece);
};

// Level 0 stores the data: zlib's header, stored blocks of the largest size, and the checksum.
// Written here rather than by zlib, whose block sizes follow the sizes of the pieces it is given
// unless it has all the data at once: this way pieces give the same bytes as the whole.
class StoredEncoder final : public qz::TStage {
public:
    explicit StoredEncoder(qz::TStage& next) : FNext(next) { FBlock.reserve(kMaxStoredBlock); }

    void Write(std::string_view data) override
    {
        while (!data.empty()) {
            // A full block waits until more data shows it is not the last.
            if (FBlock.size() == kMaxStoredBlock)
                Block(false);
            const size_t now = std::min(kMaxStoredBlock - FBlock.size(), data.size());
            FAdler = adler32_z(FAdler, bytesOf(data.data()), now);
            FBlock.append(data.substr(0, now));
            data.remove_prefix(now);
        }
    }
    void Finish() override
    {
        Block(true);
        const char checksum[] = {static_cast<char>(FAdler >> 24), static_cast<char>(FAdler >> 16),
                                 static_cast<char>(FAdler >> 8), static_cast<char>(FAdler)};
        FNext.Write(std::string_view(checksum, sizeof checksum));
        FNext.Finish();
    }

private:
    static constexpr size_t kMaxStoredBlock = 65535;

    void Block(bool last)
    {
        if (!FHeaderWritten) {
            FNext.Write(std::string_view("\x78\x01", 2));
            FHeaderWritten = true;
        }
        const auto size = static_cast<uint16_t>(FBlock.size());
        const char header[] = {static_cast<char>(last ? 1 : 0), static_cast<char>(size & 0xFF),
                               static_cast<char>(size >> 8), static_cast<char>(~size & 0xFF),
                               static_cast<char>((~size >> 8) & 0xFF)};
        FNext.Write(std::string_view(header, sizeof header));
        FNext.Write(FBlock);
        FBlock.clear();
    }

    qz::TStage& FNext;
    std::string FBlock;
    uLong FAdler = adler32(0, nullptr, 0);
    bool FHeaderWritten = false;
};

// The smallest level: libdeflate needs the whole data, so it is held up to a size, with memory
// waited for from the work budget; past that size the data goes through zlib's strongest level.
class SmallestEncoder final : public qz::TStage {
public:
    SmallestEncoder(qz::TStage& next, qz::TMemoryBudget* work) : FNext(next), FShare(work) {}

    void WriteWhole(std::string_view data) override
    {
        if (!FStreaming && FHeld.empty() && data.size() <= qz::kSmallestWholeBytes) {
            Deflate(data);
            return;
        }
        Write(data);
        Finish();
    }
    void Write(std::string_view data) override
    {
        if (!FStreaming && FHeld.size() + data.size() > qz::kSmallestWholeBytes) {
            FStreaming = std::make_unique<FlateEncoder>(FNext, qz::kZlibLevelOfCode[kStrongestZlibCode]);
            FStreaming->Write(FHeld);
            std::string().swap(FHeld);
            FShare.Release();
        }
        if (FStreaming) {
            FStreaming->Write(data);
            return;
        }
        const size_t needed = FHeld.size() + data.size();
        if (needed > FHeld.capacity()) {
            // Room for the data held and for its compressed form.
            const size_t room = std::min(std::max({needed, 2 * FHeld.capacity(), kFirstHeldRoom}),
                                         qz::kSmallestWholeBytes);
            FShare.WaitFor(2 * room);
            FHeld.reserve(room);
        }
        FHeld += data;
    }
    void Finish() override
    {
        if (FStreaming) {
            FStreaming->Finish();
            return;
        }
        Deflate(FHeld);
    }

private:
    void Deflate(std::string_view data)
    {
        if (data.size() > FHeld.capacity())
            FShare.WaitFor(2 * data.size());
        FNext.Write(qz::DeflateSmallest(data));
        FShare.Release();
        FNext.Finish();
    }

    qz::TStage& FNext;
    qz::TBudgetShare FShare;
    std::string FHeld;
    std::unique_ptr<FlateEncoder> FStreaming;
};

}  // namespace

namespace qz {

std::unique_ptr<TStage> MakeFlateDecoder(TStage& next, size_t limit, TMemoryBudget* budget)
{
    return std::make_unique<FlateDecoder>(next, limit, budget);
}

std::unique_ptr<TStage> MakeFlateEncoder(TStage& next, uint8_t level, TMemoryBudget* work)
{
    if (level == kSmallestLevelCode)
        return std::make_unique<SmallestEncoder>(next, work);
    if (level >= std::size(qz::kZlibLevelOfCode))
        raiseZlibError();
    if (qz::kZlibLevelOfCode[level] == 0)
        return std::make_unique<StoredEncoder>(next);
    return std::make_unique<FlateEncoder>(next, qz::kZlibLevelOfCode[level]);
}

}  // namespace qz

std::string TqzFlateFilter::EncodeString(std::string_view Data, uint8_t Level)
{
    return qz::ThroughStage(Data, [&](qz::TStage& next) { return qz::MakeFlateEncoder(next, Level); });
}

std::string TqzFlateFilter::DecodeString(std::string_view Data)
{
    const size_t limit = qz::DecodedSizeLimit(maxInflatedSize_);
    return qz::ThroughStage(Data, [&](qz::TStage& next) { return qz::MakeFlateDecoder(next, limit); });
}
