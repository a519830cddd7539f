// ASCIIHex and ASCII85: printable text for arbitrary bytes.
#include <algorithm>
#include <array>
#include <cstdint>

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
enum CharClass : uint8_t { ccIllegal, ccWhite, ccDigit, ccZeroGroup };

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
        else
            classes[c] = ccIllegal;
    }
    return classes;
}
constexpr auto kAscii85Classes = makeAscii85Classes();

void appendUInt32BE(char*& dst, uint32_t value, size_t byteCount = 4)
{
    for (size_t i = 0; i < byteCount; ++i)
        *dst++ = static_cast<char>(value >> (24 - 8 * i));
}

// Digits above "s8W-!" would describe more than 32 bits; such a group is corrupt
// and is refused rather than wrapped into some other four bytes.
uint32_t checkedGroupValue(uint64_t value)
{
    if (value > kMaxGroupValue)
        throw Exception("ASCII85 group value out of range");
    return static_cast<uint32_t>(value);
}

}  // namespace

std::string TqzAsciiHexFilter::EncodeString(std::string_view Data)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(Data.size() * 2 + 1, qz::kAsciiHexEndMarker);
    char* dst = out.data();
    for (const char ch : Data) {
        const auto byte = static_cast<unsigned char>(ch);
        *dst++ = kDigits[byte >> 4];
        *dst++ = kDigits[byte & 0x0F];
    }
    return out;
}

std::unique_ptr<TMemoryStream> TqzAsciiHexFilter::EncodeStream(TStream& Source)
{
    return qz::NewMemoryStream(EncodeString(qz::ReadWholeStream(Source)));
}

std::string TqzAsciiHexFilter::DecodeString(std::string_view Data)
{
    std::string out;
    if (Data.empty())
        return out;  // no text, nothing to decode
    if (Data.back() != qz::kAsciiHexEndMarker)
        throw Exception(kEndMarkerWrong);

    out.resize(Data.size() / 2 + 1);
    char* dst = out.data();
    int pending = -1;  // the high digit of an incomplete pair
    for (const char ch : Data) {
        const auto c = static_cast<unsigned char>(ch);
        const uint8_t value = kHexValues[c];
        if (value != kNotHex) {
            if (pending < 0) {
                pending = value;
            } else {
                *dst++ = static_cast<char>(pending << 4 | value);
                pending = -1;
            }
        } else if (c == qz::kAsciiHexEndMarker) {
            break;  // the first end marker ends the data, wherever it stands
        } else if (!isWhiteSpace(c)) {
            throw Exception(kIllegalCharacter);
        }
    }
    if (pending >= 0)
        *dst++ = static_cast<char>(pending << 4);  // a lone final digit is completed with 0
    out.resize(static_cast<size_t>(dst - out.data()));
    return out;
}

std::unique_ptr<TMemoryStream> TqzAsciiHexFilter::DecodeStream(TStream& Source)
{
    return qz::NewMemoryStream(DecodeString(qz::ReadWholeStream(Source)));
}

std::string TqzAscii85Filter::EncodeString(std::string_view Data)
{
    const size_t fullGroups = Data.size() / 4;
    const size_t tail = Data.size() % 4;
    std::string out(fullGroups * 5 + (tail ? tail + 1 : 0) + kAscii85EndMarker.size(), '\0');
    char* dst = out.data();
    const auto* src = reinterpret_cast<const unsigned char*>(Data.data());

    auto writeDigits = [&dst](uint32_t value, size_t count) {
        char digits[5];
        for (int i = 4; i >= 0; --i) {
            digits[i] = static_cast<char>(value % kBase + kAscii85FirstDigit);
            value /= kBase;
        }
        for (size_t i = 0; i < count; ++i)
            *dst++ = digits[i];
    };

    for (size_t g = 0; g < fullGroups; ++g, src += 4) {
        const uint32_t value = uint32_t{src[0]} << 24 | uint32_t{src[1]} << 16 | uint32_t{src[2]} << 8 | src[3];
        if (value == 0)
            *dst++ = kAscii85ZeroGroup;
        else
            writeDigits(value, 5);
    }
    if (tail > 0) {
        // A short final group is padded with zero bytes and never written as "z".
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = value << 8 | (i < tail ? src[i] : 0u);
        writeDigits(value, tail + 1);
    }
    dst = std::copy(kAscii85EndMarker.begin(), kAscii85EndMarker.end(), dst);
    out.resize(static_cast<size_t>(dst - out.data()));  // "z" groups made the text shorter
    return out;
}

std::unique_ptr<TMemoryStream> TqzAscii85Filter::EncodeStream(TStream& Source)
{
    return qz::NewMemoryStream(EncodeString(qz::ReadWholeStream(Source)));
}

std::string TqzAscii85Filter::DecodeString(std::string_view Data)
{
    std::string out;
    if (Data.empty())
        return out;  // no text, nothing to decode
    if (Data.size() < kAscii85EndMarker.size() || Data.substr(Data.size() - kAscii85EndMarker.size()) != kAscii85EndMarker)
        throw Exception(kEndMarkerWrong);
    const std::string_view text = Data.substr(0, Data.size() - kAscii85EndMarker.size());

    // Five digits give four bytes and "z" gives four; size the output for that.
    const auto zeroGroups = static_cast<size_t>(std::count(text.begin(), text.end(), kAscii85ZeroGroup));
    // The size counts white space as digits, so it bounds the output from above.
    const size_t decodedSize = (text.size() - zeroGroups) / 5 * 4 + zeroGroups * 4;
    const auto limit = qz::DecodedSizeLimit(maxDecodedSize_);
    if (decodedSize > limit)
        qz::RaiseDecodedSizeLimit("ASCII85", limit);
    out.resize(decodedSize + 4);
    char* dst = out.data();
    uint64_t value = 0;
    int digitCount = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (kAscii85Classes[c]) {
        case ccDigit:
            value = value * kBase + (c - kAscii85FirstDigit);
            if (++digitCount == 5) {
                appendUInt32BE(dst, checkedGroupValue(value));
                value = 0;
                digitCount = 0;
            }
            break;
        case ccWhite:
            break;
        case ccZeroGroup:
            if (digitCount > 0)
                throw Exception("\"z\" found at inappropriate position");
            appendUInt32BE(dst, 0);
            break;
        case ccIllegal:
            throw Exception(kIllegalCharacter);
        }
    }
    if (digitCount == 1)
        throw Exception("Single Final Character");
    if (digitCount > 1) {
        // Complete the group with the highest digit, keep one byte fewer than digits given.
        const int given = digitCount;
        for (; digitCount < 5; ++digitCount)
            value = value * kBase + (kAscii85LastDigit - kAscii85FirstDigit);
        appendUInt32BE(dst, checkedGroupValue(value), static_cast<size_t>(given - 1));
    }
    out.resize(static_cast<size_t>(dst - out.data()));
    return out;
}

std::unique_ptr<TMemoryStream> TqzAscii85Filter::DecodeStream(TStream& Source)
{
    return qz::NewMemoryStream(DecodeString(qz::ReadWholeStream(Source)));
}
