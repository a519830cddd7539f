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

// Reads codes of a given width from the data, most significant bit first.
class CodeReader {
public:
    explicit CodeReader(std::string_view data) : data_(data) {}

    // The next code, or -1 when fewer than width bits are left.
    int Next(int width)
    {
        while (bitCount_ < width) {
            if (position_ >= data_.size())
                return -1;
            buffer_ = (buffer_ << 8) | static_cast<uint8_t>(data_[position_++]);
            bitCount_ += 8;
        }
        bitCount_ -= width;
        return static_cast<int>((buffer_ >> bitCount_) & ((1u << width) - 1));
    }

private:
    std::string_view data_;
    size_t position_ = 0;
    uint32_t buffer_ = 0;
    int bitCount_ = 0;
};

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

    void Append(int code, std::string& out) const
    {
        const size_t start = out.size();
        out.resize(start + length_[static_cast<size_t>(code)]);
        for (size_t at = out.size(); code >= 0; code = prefix_[static_cast<size_t>(code)])
            out[--at] = static_cast<char>(last_[static_cast<size_t>(code)]);
    }

private:
    std::array<int, kTableSize> prefix_{};
    std::array<uint8_t, kTableSize> last_{};
    std::array<uint8_t, kTableSize> first_{};
    std::array<uint32_t, kTableSize> length_{};
    int next_ = kFirstFreeCode;
};

}  // namespace

std::string TqzLZWFilter::DecodeString(std::string_view Data)
{
    auto table = std::make_unique<StringTable>();
    CodeReader codes(Data);
    std::string out;
    const size_t limit = qz::DecodedSizeLimit(maxDecodedSize_);
    int width = kMinCodeBits;
    int previous = -1;
    for (;;) {
        const int code = codes.Next(width);
        // Data that ends without the end-of-data code yields what it holds, as Flate does.
        if (code < 0 || code == kEndOfData)
            break;
        if (code == kClearTable) {
            table->Clear();
            width = kMinCodeBits;
            previous = -1;
            continue;
        }
        if (table->Knows(code)) {
            table->Append(code, out);
            if (previous >= 0)
                table->Add(previous, table->FirstByte(code));
        } else if (code == table->NextCode() && previous >= 0) {
            // The code being defined right now: the previous string plus its own first byte.
            table->Add(previous, table->FirstByte(previous));
            table->Append(code, out);
        } else {
            throw Exception(qz::Format("LZW data is damaged (code %d before it is defined)",
                                       {std::to_string(code)}));
        }
        if (out.size() > limit)
            throw Exception(qz::Format("LZW data decodes beyond the limit of %s bytes", {std::to_string(limit)}));
        previous = code;
        const int widthLimit = table->NextCode() + (earlyChange_ ? 1 : 0);
        if (widthLimit >= (1 << width) && width < kMaxCodeBits)
            ++width;
    }
    return out;
}

std::unique_ptr<TMemoryStream> TqzLZWFilter::DecodeStream(TStream& Source)
{
    return qz::NewMemoryStream(DecodeString(qz::ReadWholeStream(Source)));
}
