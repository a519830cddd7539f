// LZW decoding as PDF uses it: codes of 9 to 12 bits, most significant bit first, 256 clears
// the table, 257 ends the data, and by default the code width grows one code early.

#include "Exception.h"
#include "qzFilters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr int kClearTable = 256;
constexpr int kEndOfData = 257;
constexpr int kFirstFreeCode = 258;
constexpr int kMinCodeBits = 9;
constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;

// The string table: every entry is an earlier entry plus one byte, so a string is found by
// walking back through its prefixes.
class StringTable {
public:
    StringTable()
    {
        for (int code = 0; code < kClearTable; ++code) {
            prefix_[static_cast<size_t>(code)] = -1;
            last_[static_cast<size_t>(code)] = static_cast<uint8_t>(code);
            first_[static_cast<size_t>(code)] = static_cast<uint8_t>(code);
            length_[static_cast<size_t>(code)] = 1;
        }
    }

    void Clear() { next_ = kFirstFreeCode; }
    int NextCode() const { return next_; }
    bool Knows(int code) const { return code < kClearTable || (code >= kFirstFreeCode && code < next_); }
    uint8_t FirstByte(int code) const { return first_[static_cast<size_t>(code)]; }

    void Add(int prefix, uint8_t byte)
    {
        if (next_ >= kTableSize)
            return;  // a full table stays as it is until the encoder clears it
        const auto at = static_cast<size_t>(next_++);
        prefix_[at] = prefix;
        last_[at] = byte;
        first_[at] = first_[static_cast<size_t>(prefix)];
        length_[at] = length_[static_cast<size_t>(prefix)] + 1;
    }

    // The string of code, written into scratch, which holds the longest string.
    std::string_view String(int code, char* scratch) const
    {
        const size_t length = length_[static_cast<size_t>(code)];
        for (size_t at = length; code >= 0; code = prefix_[static_cast<size_t>(code)])
            scratch[--at] = static_cast<char>(last_[static_cast<size_t>(code)]);
        return std::string_view(scratch, length);
    }

private:
    std::array<int, kTableSize> prefix_{};
    std::array<uint8_t, kTableSize> last_{};
    std::array<uint8_t, kTableSize> first_{};
    std::array<uint32_t, kTableSize> length_{};
    int next_ = kFirstFreeCode;
};

// Codes arrive in pieces of the data: the bits of a code cut between two pieces wait in the
// buffer. Data that ends without the end-of-data code yields what it holds, as Flate does.
class LZWDecoder final : public qz::TStage {
public:
    LZWDecoder(qz::TStage& next, bool earlyChange, size_t limit) : FOut(next), FEarlyChange(earlyChange), FLimit(limit)
    {
    }

    void Write(std::string_view data) override
    {
        for (const char byte : data) {
            if (FEnded)
                return;
            FBuffer = (FBuffer << 8) | static_cast<uint8_t>(byte);
            FBitCount += 8;
            if (FBitCount >= FWidth) {
                FBitCount -= FWidth;
                Code(static_cast<int>((FBuffer >> FBitCount) & ((1u << FWidth) - 1)));
            }
        }
    }
    void Finish() override { FOut.Finish(); }

private:
    void Code(int code)
    {
        if (code == kEndOfData) {
            FEnded = true;
            return;
        }
        if (code == kClearTable) {
            FTable->Clear();
            FWidth = kMinCodeBits;
            FPrevious = -1;
            return;
        }
        if (FTable->Knows(code)) {
            Emit(FTable->String(code, FScratch.get()));
            if (FPrevious >= 0)
                FTable->Add(FPrevious, FTable->FirstByte(code));
        } else if (code == FTable->NextCode() && FPrevious >= 0) {
            // The code being defined right now: the previous string plus its own first byte.
            FTable->Add(FPrevious, FTable->FirstByte(FPrevious));
            Emit(FTable->String(code, FScratch.get()));
        } else {
            throw Exception(qz::Format("LZW data is damaged (code %d before it is defined)", {std::to_string(code)}));
        }
        FPrevious = code;
        const int widthLimit = FTable->NextCode() + (FEarlyChange ? 1 : 0);
        if (widthLimit >= (1 << FWidth) && FWidth < kMaxCodeBits)
            ++FWidth;
    }

    void Emit(std::string_view bytes)
    {
        if (bytes.size() > FLimit - FTotal)
            throw Exception(qz::Format("LZW data decodes beyond the limit of %s bytes", {std::to_string(FLimit)}));
        FTotal += bytes.size();
        FOut.Append(bytes);
    }

    qz::TStageOutput FOut;
    const bool FEarlyChange;
    const size_t FLimit;
    size_t FTotal = 0;
    std::unique_ptr<StringTable> FTable = std::make_unique<StringTable>();
    // A string is at most as long as the table has entries.
    std::unique_ptr<char[]> FScratch = std::make_unique_for_overwrite<char[]>(kTableSize);
    uint32_t FBuffer = 0;
    int FBitCount = 0;
    int FWidth = kMinCodeBits;
    int FPrevious = -1;
    bool FEnded = false;
};

}  // namespace

std::unique_ptr<qz::TStage> qz::MakeLZWDecoder(TStage& next, bool earlyChange, size_t limit)
{
    return std::make_unique<LZWDecoder>(next, earlyChange, limit);
}

std::string TqzLZWFilter::DecodeString(std::string_view Data)
{
    const size_t limit = qz::DecodedSizeLimit(maxDecodedSize_);
    return qz::ThroughStage(Data, [&](qz::TStage& next) { return qz::MakeLZWDecoder(next, earlyChange_, limit); });
}
