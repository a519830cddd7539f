#include "CodePage.h"

#include <array>

namespace qz {

namespace {

constexpr char16_t kUndefined = 0xFFFD;

// Bytes 0x80..0x9F, where Windows-1252 departs from Latin-1. The five unassigned bytes map to
// their C1 control code points, as the system conversion does.
constexpr std::array<char16_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr unsigned char kFirstHighControl = 0x80;
constexpr unsigned char kLastHighControl = 0x9F;

char WideCharToCp1252(char16_t c)
{
    if (c < kFirstHighControl || (c > kLastHighControl && c <= 0xFF))
        return static_cast<char>(c);
    // Searches the table backwards, from character to position: 0x2122 stands at index 25 and
    // gives byte 0x99. A code point in 0x80..0x9F that is not in the table, such as 0x0080, ends
    // as "?".
    for (size_t i = 0; i < kHighControlRange.size(); ++i) {
        if (kHighControlRange[i] == c)
            return static_cast<char>(kFirstHighControl + i);
    }
    return '?';
}

char16_t Cp1252ToWideChar(unsigned char byte)
{
    if (byte >= kFirstHighControl && byte <= kLastHighControl)
        return kHighControlRange[byte - kFirstHighControl];
    return byte;
}

}  // namespace

std::u16string Cp1252ToWide(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    for (const char c : bytes)
        text += Cp1252ToWideChar(static_cast<unsigned char>(c));
    return text;
}

std::string WideToCp1252(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (const char16_t c : text)
        bytes += c == kUndefined ? '?' : WideCharToCp1252(c);
    return bytes;
}

unsigned char UpperCaseCp1252(unsigned char byte)
{
    constexpr unsigned char kSmallS = 0x9A, kSmallOE = 0x9C, kSmallZ = 0x9E, kSmallYDiaeresis = 0xFF;
    constexpr unsigned char kDivision = 0xF7;
    if (byte >= 'a' && byte <= 'z')
        return byte - ('a' - 'A');
    if (byte == kSmallS || byte == kSmallOE || byte == kSmallZ)
        return byte - 0x10;
    // The capital of 0xFF lies in the table range, not 0x20 below it.
    if (byte == kSmallYDiaeresis)
        return 0x9F;
    // 0xE9 becomes 0xC9. The division sign 0xF7 sits among the letters but has no case; without
    // the exception it would turn into the multiplication sign 0xD7.
    if (byte >= 0xE0 && byte <= 0xFE && byte != kDivision)
        return byte - 0x20;
    return byte;
}

std::string UpperCaseCp1252(std::string_view bytes)
{
    std::string upper(bytes);
    for (char& c : upper)
        c = static_cast<char>(UpperCaseCp1252(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace qz
