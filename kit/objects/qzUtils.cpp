/*
 * Converts between raw bytes and their written forms in PDF: escaped literals, hexadecimal and
 * octal digits, and decimal integers. Both functions from hexadecimal text to bytes share
 * AppendHexBytes, and both TryParseInteger overloads share ParseInteger, so each pair differs in
 * the type it delivers. UnescapeString cuts out a run of octal digits and leaves its value to
 * OctalToByte. No state is kept between calls.
 */
#include "qzUtils.h"

#include "qzPDFSyntax.h"

#include <array>
#include <limits>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Value of a hexadecimal digit, or -1.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The byte an escape letter stands for ("n" gives line feed), or -1 for no such escape.
int EscapedByte(char letter)
{
    switch (letter) {
    case 'b': return '\b';
    case 't': return '\t';
    case 'n': return '\n';
    case 'f': return '\f';
    case 'r': return '\r';
    case '(': return '(';
    case ')': return ')';
    case '\\': return '\\';
    default: return -1;
    }
}

constexpr size_t kMaxOctalEscapeDigits = 3;

// high holds the first digit of a pair, or -1 between pairs, so skipped characters may even stand
// inside a pair: "4 8z6" gives 0x48 and 0x60. The cast to value_type lets one body fill both
// strings and byte arrays.
template <class Output>
void AppendHexBytes(std::string_view s, Output& out)
{
    int high = -1;
    for (char c : s) {
        const int value = HexDigitValue(c);
        if (value < 0)
            continue;
        if (high < 0) {
            high = value;
        } else {
            out.push_back(static_cast<typename Output::value_type>((high << 4) | value));
            high = -1;
        }
    }
    // A digit without a partner counts as followed by 0.
    if (high >= 0)
        out.push_back(static_cast<typename Output::value_type>(high << 4));
}


// Parses the text form of TryParseInteger into a value between minimum and maximum.
bool ParseInteger(std::string_view s, int64_t minimum, int64_t maximum, int64_t& value)
{
    size_t at = 0;
    while (at < s.size() && s[at] == ' ')
        ++at;
    bool negative = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        negative = s[at] == '-';
        ++at;
    }
    // Nothing but spaces and a sign, or nothing at all, is no number.
    if (at == s.size())
        return false;
    constexpr uint64_t kBase = 10;
    // The largest magnitude allowed. For 32 bits it is 2147483647, or 2147483648 after a minus
    // sign; the unsigned negation also copes with the lowest 64-bit minimum.
    const uint64_t limit = negative ? 0 - static_cast<uint64_t>(minimum) : static_cast<uint64_t>(maximum);
    uint64_t magnitude = 0;
    for (; at < s.size(); ++at) {
        if (!qz::IsDecimalDigit(s[at]))
            return false;
        const auto digit = static_cast<uint64_t>(s[at] - '0');
        // Tests magnitude * 10 + digit against limit without computing it, as it could overflow.
        // With limit 2147483647 and magnitude 214748364, digit 7 gives a bound of 214748364 and
        // passes, digit 8 gives 214748363 and fails.
        if (magnitude > (limit - digit) / kBase)
            return false;
        magnitude = magnitude * kBase + digit;
    }
    // Reached on success alone, so a failed parse leaves value untouched. Negating before the cast
    // lets a magnitude of 2^63 become the lowest int64_t.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

} // namespace

std::string EscapeString(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // 0 means the byte needs no escape; a NUL byte in s takes that path too and is copied.
        char letter = 0;
        switch (c) {
        case '\b': letter = 'b'; break;
        case '\t': letter = 't'; break;
        case '\n': letter = 'n'; break;
        case '\f': letter = 'f'; break;
        case '\r': letter = 'r'; break;
        case '(':
        case ')':
        case '\\': letter = c; break;
        default: break;
        }
        if (letter != 0) {
            out += '\\';
            out += letter;
        } else {
            out += c;
        }
    }
    return out;
}

std::string UnescapeString(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    size_t at = 0;
    while (at < s.size()) {
        const char c = s[at];
        // A backslash at the very end has no partner and is copied; this test also keeps s[at + 1]
        // in range.
        if (c != '\\' || at + 1 == s.size()) {
            out += c;
            ++at;
            continue;
        }
        const char next = s[at + 1];
        if (const int escaped = EscapedByte(next); escaped >= 0) {
            out += static_cast<char>(escaped);
            at += 2;
        } else if (IsOctalDigit(next)) {
            // Stops after three digits, so in \0534 the escape is 053, a plus sign, and the 4 is
            // ordinary text.
            size_t end = at + 1;
            while (end < s.size() && end - (at + 1) < kMaxOctalEscapeDigits && IsOctalDigit(s[end]))
                ++end;
            out += static_cast<char>(OctalToByte(s.substr(at + 1, end - (at + 1))));
            at = end;
        } else {
            // Not an escape: the backslash stays and the next byte is read as usual.
            out += c;
            ++at;
        }
    }
    return out;
}

std::string BytesToHex(std::string_view s)
{
    std::string out;
    out.reserve(s.size() * 2);
    for (char c : s) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could give a negative
        // table index.
        const auto b = static_cast<unsigned char>(c);
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 0x0F];
    }
    return out;
}

bool IsHexText(std::string_view s)
{
    for (char c : s) {
        if (HexDigitValue(c) < 0)
            return false;
    }
    return true;
}

bool HexPairToByte(std::string_view s, uint8_t& b)
{
    b = 0;
    // The empty string needs its own test because IsHexText accepts it.
    if (s.empty() || s.size() > 2 || !IsHexText(s))
        return false;
    // A single digit is the low half here: "F" gives 0x0F, whereas HexToBytes reads it as 0xF0.
    int value = 0;
    for (char c : s)
        value = value * 16 + HexDigitValue(c);
    b = static_cast<uint8_t>(value);
    return true;
}

std::string HexToBytes(std::string_view s)
{
    std::string out;
    out.reserve(s.size() / 2 + 1);
    AppendHexBytes(s, out);
    return out;
}

TqzByteArray HexToByteArray(std::string_view s)
{
    TqzByteArray out;
    out.reserve(s.size() / 2 + 1);
    AppendHexBytes(s, out);
    return out;
}

uint8_t OctalToByte(std::string_view s)
{
    unsigned value = 0;
    for (char c : s) {
        if (!IsOctalDigit(c))
            return 0;
        value = value * 8 + static_cast<unsigned>(c - '0');
    }
    // Three digits reach 511, so the cast drops the ninth bit: "777" gives 255. Empty text gives
    // 0.
    return static_cast<uint8_t>(value);
}


bool TryParseInteger(std::string_view s, int32_t& n)
{
    int64_t value = 0;
    if (!ParseInteger(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), value))
        return false;
    // Loses nothing, as the parse was bounded to the 32-bit range. On failure n keeps its old
    // value.
    n = static_cast<int32_t>(value);
    return true;
}

bool TryParseInteger(std::string_view s, int64_t& n)
{
    return ParseInteger(s, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), n);
}
