// RunLength: literal runs (length byte 0..127), repeat runs (129..255) and the
// end-of-data byte 128.
#include <cstring>

#include "Exception.h"
#include "qzFilters.h"

namespace {

constexpr unsigned char kEndOfData = 128;
constexpr size_t kMaxRecord = 128;
constexpr unsigned char kLongestRepeat = 129;  // length byte of 128 copies
// A length byte L above 128 repeats the next byte 257 - L times.
constexpr unsigned kRepeatBase = 257;

// The encoder walks the data once, keeping the current run (its byte and length) and the literal
// bytes that wait before it. Whether a pair joins the waiting literals depends on the byte after
// the one that ends it, so each byte is looked at once the next one is known.
class RunLengthEncoder final : public qz::TStage {
public:
    explicit RunLengthEncoder(qz::TStage& next) : FOut(next) {}

    void Write(std::string_view data) override
    {
        for (const char c : data) {
            if (!FStarted) {
                FStarted = true;
                FRunByte = c;
                FRunLength = 1;
            } else if (FHaveHeld) {
                Step(FHeld, true, c);
                FHeld = c;
            } else {
                FHeld = c;
                FHaveHeld = true;
            }
        }
    }

    void Finish() override
    {
        if (FHaveHeld)
            Step(FHeld, false, 0);
        if (FStarted) {
            if (FRunLength == 1) {
                FPending += FRunByte;
                Literals();
            } else {
                Literals();
                Run(FRunByte, FRunLength);
            }
        }
        FOut.Put(static_cast<char>(kEndOfData));
        FOut.Finish();
    }

private:
    // The byte after the current run, with the one after it when there is one.
    void Step(char b, bool hasNext, char next)
    {
        if (b == FRunByte) {
            ++FRunLength;
            if (FRunLength == 3 && !FPending.empty())
                Literals();
            return;
        }
        if (FRunLength >= 3) {
            Run(FRunByte, FRunLength);
        } else if (FRunLength == 2) {
            if (FPending.empty()) {
                Run(FRunByte, 2);
            } else if (hasNext && next == b) {
                Literals();
                Run(FRunByte, 2);
            } else {
                Pend(FRunByte);
                Pend(FRunByte);
            }
        } else {
            Pend(FRunByte);
        }
        FRunByte = b;
        FRunLength = 1;
    }

    // Waiting literal bytes are written in records of 128 from the first, so once more than 128
    // wait, the first 128 are a record whatever follows.
    void Pend(char c)
    {
        FPending += c;
        if (FPending.size() > kMaxRecord) {
            Record(std::string_view(FPending).substr(0, kMaxRecord));
            FPending.erase(0, kMaxRecord);
        }
    }

    void Literals()
    {
        std::string_view bytes = FPending;
        while (bytes.size() > kMaxRecord) {
            Record(bytes.substr(0, kMaxRecord));
            bytes.remove_prefix(kMaxRecord);
        }
        if (!bytes.empty())
            Record(bytes);
        FPending.clear();
    }

    void Record(std::string_view literals)
    {
        FOut.Put(static_cast<char>(literals.size() - 1));
        FOut.Append(literals);
    }

    // A remainder of one copy becomes a one-byte literal run (length byte 0).
    void Run(char value, size_t copies)
    {
        while (copies > kMaxRecord) {
            FOut.Put(static_cast<char>(kLongestRepeat));
            FOut.Put(value);
            copies -= kMaxRecord;
        }
        FOut.Put(static_cast<char>((kRepeatBase - copies) % 256));
        FOut.Put(value);
    }

    qz::TStageOutput FOut;
    bool FStarted = false;
    char FRunByte = 0;
    size_t FRunLength = 0;
    bool FHaveHeld = false;
    char FHeld = 0;
    std::string FPending;
};

// Errors are told at the end, in the order a reader of the whole data meets them: a last byte
// that is not the end-of-data byte first, then the first fault in the records.
class RunLengthDecoder final : public qz::TStage {
public:
    RunLengthDecoder(qz::TStage& next, size_t limit) : FOut(next), FLimit(limit) {}

    void Write(std::string_view data) override
    {
        if (data.empty())
            return;
        FLastByte = static_cast<unsigned char>(data.back());
        FAny = true;
        const auto* d = reinterpret_cast<const unsigned char*>(data.data());
        const size_t n = data.size();
        for (size_t pos = 0; pos < n && !FPremature;) {
            if (FEnded) {
                FPremature = true;
                break;
            }
            if (FLiteralsLeft > 0) {
                const size_t now = std::min(FLiteralsLeft, n - pos);
                Emit(std::string_view(data.data() + pos, now));
                FLiteralsLeft -= now;
                pos += now;
            } else if (FRepeatCopies > 0) {
                Count(FRepeatCopies);
                FOut.Repeat(static_cast<char>(d[pos]), FRepeatCopies);
                FRepeatCopies = 0;
                ++pos;
            } else {
                const unsigned length = d[pos++];
                if (length < kEndOfData)
                    FLiteralsLeft = length + 1;
                else if (length == kEndOfData)
                    FEnded = true;
                else
                    FRepeatCopies = kRepeatBase - length;
            }
        }
    }

    void Finish() override
    {
        if (FAny) {
            if (FLastByte != kEndOfData)
                throw Exception("EndOfData Marker is wrong");
            if (FPremature)
                throw Exception("Premature EndOfData Marker found");
            if (!FEnded)
                throw Exception("Unexpected EndOfFile found");
        }
        FOut.Finish();
    }

private:
    void Count(size_t bytes)
    {
        if (bytes > FLimit - FTotal)
            qz::RaiseDecodedSizeLimit("RunLength", FLimit);
        FTotal += bytes;
    }
    void Emit(std::string_view bytes)
    {
        Count(bytes.size());
        FOut.Append(bytes);
    }

    qz::TStageOutput FOut;
    const size_t FLimit;
    size_t FTotal = 0;
    size_t FLiteralsLeft = 0;
    size_t FRepeatCopies = 0;
    bool FAny = false;
    unsigned char FLastByte = 0;
    bool FEnded = false;
    bool FPremature = false;
};

}  // namespace

namespace qz {

std::unique_ptr<TStage> MakeRunLengthEncoder(TStage& next)
{
    return std::make_unique<RunLengthEncoder>(next);
}

std::unique_ptr<TStage> MakeRunLengthDecoder(TStage& next, size_t limit)
{
    return std::make_unique<RunLengthDecoder>(next, limit);
}

}  // namespace qz

std::string TqzRLEFilter::EncodeString(std::string_view Data)
{
    return qz::ThroughStage(Data, [](qz::TStage& next) { return qz::MakeRunLengthEncoder(next); });
}

std::string TqzRLEFilter::DecodeString(std::string_view Data)
{
    const size_t limit = qz::DecodedSizeLimit(maxDecodedSize_);
    return qz::ThroughStage(Data, [&](qz::TStage& next) { return qz::MakeRunLengthDecoder(next, limit); });
}
