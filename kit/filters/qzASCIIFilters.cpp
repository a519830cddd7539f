// ASCIIHex and ASCII85: printable text for arbitrary bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "Exception.h"
#include "qzFilters.h"

namespace {

constexpr std::string_view kAscii85EndMarker = "~>";
constexpr char kAscii85FirstDigit = '!';
constexpr char kAscii85LastDigit = 'u';
constexpr char kAscii85ZeroGroup = 'z';
constexpr uint32_t kBase = 85;
constexpr uint64_t kMaxGroupValue = UINT32_MAX;

const char* const kIllegalCharacter = "Illeagal character within stream";
const char* const kEndMarkerWrong = "EndOfData marker is wrong";

// Byte classes of the decoders' input. Form feed and NUL are not white space here.
enum CharClass : uint8_t { ccIllegal, ccWhite, ccDigit, ccZeroGroup, ccTilde };

constexpr bool isWhiteSpace(unsigned char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Hex digit values, upper and lower case; kNotHex for every other byte.
constexpr uint8_t kNotHex = 0xFF;
constexpr std::array<uint8_t, 256> makeHexValues()
{
    std::array<uint8_t, 256> values{};
    values.fill(kNotHex);
    for (int c = '0'; c <= '9'; ++c)
        values[c] = static_cast<uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) {
        values[c] = static_cast<uint8_t>(c - 'A' + 10);
        values[c - 'A' + 'a'] = static_cast<uint8_t>(c - 'A' + 10);
    }
    return values;
}
constexpr auto kHexValues = makeHexValues();

constexpr std::array<CharClass, 256> makeAscii85Classes()
{
    std::array<CharClass, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        if (isWhiteSpace(static_cast<unsigned char>(c)))
            classes[c] = ccWhite;
        else if (c >= kAscii85FirstDigit && c <= kAscii85LastDigit)
            classes[c] = ccDigit;
        else if (c == kAscii85ZeroGroup)
            classes[c] = ccZeroGroup;
        else if (c == kAscii85EndMarker[0])
            classes[c] = ccTilde;
        else
            classes[c] = ccIllegal;
    }
    return classes;
}
constexpr auto kAscii85Classes = makeAscii85Classes();

class AsciiHexEncoder final : public qz::TStage {
public:
    explicit AsciiHexEncoder(qz::TStage& next) : FOut(next) {}

    void Write(std::string_view data) override
    {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        for (const char ch : data) {
            const auto byte = static_cast<unsigned char>(ch);
            FOut.Put(kDigits[byte >> 4]);
            FOut.Put(kDigits[byte & 0x0F]);
        }
    }
    void Finish() override
    {
        FOut.Put(qz::kAsciiHexEndMarker);
        FOut.Finish();
    }

private:
    qz::TStageOutput FOut;
};

// Decodes up to the first end marker and ignores what follows; data without one ends where it
// ends, as if the marker followed.
class AsciiHexDecoder final : public qz::TStage {
public:
    explicit AsciiHexDecoder(qz::TStage& next) : FOut(next) {}

    void Write(std::string_view data) override
    {
        for (const char ch : data) {
            if (FEnded)
                return;
            const auto c = static_cast<unsigned char>(ch);
            const uint8_t value = kHexValues[c];
            if (value != kNotHex) {
                if (FPending < 0) {
                    FPending = value;
                } else {
                    FOut.Put(static_cast<char>(FPending << 4 | value));
                    FPending = -1;
                }
            } else if (c == qz::kAsciiHexEndMarker) {
                FEnded = true;
            } else if (!isWhiteSpace(c)) {
                throw Exception(kIllegalCharacter);
            }
        }
    }
    void Finish() override
    {
        if (FPending >= 0)
            FOut.Put(static_cast<char>(FPending << 4));  // a lone final digit is completed with 0
        FOut.Finish();
    }

private:
    qz::TStageOutput FOut;
    int FPending = -1;  // the high digit of an incomplete pair
    bool FEnded = false;
};

class Ascii85Encoder final : public qz::TStage {
public:
    explicit Ascii85Encoder(qz::TStage& next) : FOut(next) {}

    void Write(std::string_view data) override
    {
        for (const char ch : data) {
            FGroup = FGroup << 8 | static_cast<unsigned char>(ch);
            if (++FGroupBytes == 4) {
                if (FGroup == 0)
                    FOut.Put(kAscii85ZeroGroup);
                else
                    Digits(FGroup, 5);
                FGroup = 0;
                FGroupBytes = 0;
            }
        }
    }
    void Finish() override
    {
        // A short final group is padded with zero bytes and never written as "z".
        if (FGroupBytes > 0)
            Digits(FGroup << (8 * (4 - FGroupBytes)), FGroupBytes + 1);
        FOut.Append(kAscii85EndMarker);
        FOut.Finish();
    }

private:
    void Digits(uint32_t value, size_t count)
    {
        char digits[5];
        for (int i = 4; i >= 0; --i) {
            digits[i] = static_cast<char>(value % kBase + kAscii85FirstDigit);
            value /= kBase;
        }
        FOut.Append(std::string_view(digits, count));
    }

    qz::TStageOutput FOut;
    uint32_t FGroup = 0;
    size_t FGroupBytes = 0;
};

// The data must end with "~>", so a "~" is known to be that end only once nothing but ">"
// follows it. Errors are told at the end, a missing end marker before anything met earlier.
class Ascii85Decoder final : public qz::TStage {
public:
    Ascii85Decoder(qz::TStage& next, size_t limit) : FOut(next), FLimit(limit) {}

    void Write(std::string_view data) override
    {
        for (const char ch : data) {
            FBeforeLast = FLast;
            FLast = ch;
            ++FSeen;
            if (!FError)
                Take(static_cast<unsigned char>(ch));
        }
    }

    void Finish() override
    {
        if (FSeen > 0) {
            if (FSeen < kAscii85EndMarker.size() || FBeforeLast != kAscii85EndMarker[0] ||
                FLast != kAscii85EndMarker[1])
                throw Exception(kEndMarkerWrong);
            if (FError)
                throw Exception(*FError);
            if (FDigitCount == 1)
                throw Exception("Single Final Character");
            if (FDigitCount > 1) {
                // Complete the group with the highest digit, keep one byte fewer than digits given.
                const int given = FDigitCount;
                for (; FDigitCount < 5; ++FDigitCount)
                    FValue = FValue * kBase + (kAscii85LastDigit - kAscii85FirstDigit);
                Group(static_cast<size_t>(given - 1));
                if (FError)
                    throw Exception(*FError);
            }
        }
        FOut.Finish();
    }

private:
    void Take(unsigned char c)
    {
        if (FAfterEnd) {
            // The "~>" met was not the end: its "~" stands inside the text.
            FError = kIllegalCharacter;
            return;
        }
        if (FTilde) {
            if (c == static_cast<unsigned char>(kAscii85EndMarker[1]))
                FAfterEnd = true;
            else
                FError = kIllegalCharacter;
            return;
        }
        switch (kAscii85Classes[c]) {
        case ccDigit:
            FValue = FValue * kBase + (c - kAscii85FirstDigit);
            if (++FDigitCount == 5)
                Group(4);
            break;
        case ccWhite:
            break;
        case ccZeroGroup:
            if (FDigitCount > 0) {
                FError = "\"z\" found at inappropriate position";
                return;
            }
            Group(4);
            break;
        case ccTilde:
            FTilde = true;
            break;
        case ccIllegal:
            FError = kIllegalCharacter;
            break;
        }
    }

    // The group's first byteCount bytes. Digits above "s8W-!" would describe more than 32 bits;
    // such a group is corrupt and is refused rather than wrapped into some other four bytes.
    void Group(size_t byteCount)
    {
        if (FValue > kMaxGroupValue) {
            FError = "ASCII85 group value out of range";
            return;
        }
        if (byteCount > FLimit - FTotal)
            qz::RaiseDecodedSizeLimit("ASCII85", FLimit);
        FTotal += byteCount;
        const auto value = static_cast<uint32_t>(FValue);
        for (size_t i = 0; i < byteCount; ++i)
            FOut.Put(static_cast<char>(value >> (24 - 8 * i)));
        FValue = 0;
        FDigitCount = 0;
    }

    qz::TStageOutput FOut;
    const size_t FLimit;
    size_t FTotal = 0;
    uint64_t FValue = 0;
    int FDigitCount = 0;
    bool FTilde = false;
    bool FAfterEnd = false;
    std::optional<std::string> FError;
    char FLast = 0;
    char FBeforeLast = 0;
    size_t FSeen = 0;
};

}  // namespace

namespace qz {

std::unique_ptr<TStage> MakeASCIIHexEncoder(TStage& next)
{
    return std::make_unique<AsciiHexEncoder>(next);
}

std::unique_ptr<TStage> MakeASCIIHexDecoder(TStage& next)
{
    return std::make_unique<AsciiHexDecoder>(next);
}

std::unique_ptr<TStage> MakeASCII85Encoder(TStage& next)
{
    return std::make_unique<Ascii85Encoder>(next);
}

std::unique_ptr<TStage> MakeASCII85Decoder(TStage& next, size_t limit)
{
    return std::make_unique<Ascii85Decoder>(next, limit);
}

}  // namespace qz

std::string TqzAsciiHexFilter::EncodeString(std::string_view Data)
{
    return qz::ThroughStage(Data, [](qz::TStage& next) { return qz::MakeASCIIHexEncoder(next); });
}

std::string TqzAsciiHexFilter::DecodeString(std::string_view Data)
{
    if (Data.empty())
        return {};  // no text, nothing to decode
    if (Data.back() != qz::kAsciiHexEndMarker)
        throw Exception(kEndMarkerWrong);
    return qz::ThroughStage(Data, [](qz::TStage& next) { return qz::MakeASCIIHexDecoder(next); });
}

std::string TqzAscii85Filter::EncodeString(std::string_view Data)
{
    return qz::ThroughStage(Data, [](qz::TStage& next) { return qz::MakeASCII85Encoder(next); });
}

std::string TqzAscii85Filter::DecodeString(std::string_view Data)
{
    const size_t limit = qz::DecodedSizeLimit(maxDecodedSize_);
    return qz::ThroughStage(Data, [&](qz::TStage& next) { return qz::MakeASCII85Decoder(next, limit); });
}
