/*
 * Checks the text helpers for PDF strings, hexadecimal data and integers, mostly with tables of
 * input and expected result. EscapeString and UnescapeString are tested as a pair, then
 * UnescapeString alone on input that EscapeString would not write. The helpers differ in how
 * strict they are: HexToBytes skips what it cannot read, while HexPairToByte and TryParseInteger
 * report failure.
 */
#include "qzUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(Utils, EscapeString)
{
    // The s suffix keeps the length of a literal that contains a zero byte; a plain literal would
    // be cut off there.
    const struct {
        std::string raw, escaped;
    } cases[] = {
        {"a ( b ) c \\ d\t", "a \\( b \\) c \\\\ d\\t"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {"((", "\\(\\("},                         // unbalanced parentheses are escaped too
        {"\x01\x7F\x80\xFF\0"s, "\x01\x7F\x80\xFF\0"s}, // other bytes pass unchanged
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeString(c.raw), c.escaped);
        EXPECT_EQ(UnescapeString(c.escaped), c.raw); // and back
    }
}

TEST(Utils, UnescapeString)
{
    // An octal escape takes up to three digits and stops at the first that is not octal, so \18 is
    // byte 1 followed by 8. \777 is 511, which leaves 255. An escaped backslash is used up as a
    // pair, so the n after it stays a letter.
    const struct {
        std::string escaped, raw;
    } cases[] = {
        {"\\101\\102", "AB"},
        {"\\0", "\0"s},
        {"\\1234", "S4"},          // three digits at most: \123 then 4
        {"\\777", "\xFF"},         // modulo 256
        {"\\8", "\\8"},            // not octal: the backslash stays
        {"\\18", "\x01" "8"},
        {"a\\", "a\\"},            // a final backslash is copied
        {"\\b\\f", "\b\f"},
        {"\\q", "\\q"},
        {"\\\\n", "\\n"},
        {"\\(x\\)", "(x)"},
        {"\\7", "\x07"},
        {"\\", "\\"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeString(c.escaped), c.raw) << c.escaped;
}

TEST(Utils, OctalToByte)
{
    EXPECT_EQ(OctalToByte("101"), 65);
    EXPECT_EQ(OctalToByte("7"), 7);
    EXPECT_EQ(OctalToByte("777"), 255);
    // One bad digit makes the whole result 0, whereas UnescapeString keeps the digits before it.
    EXPECT_EQ(OctalToByte("18"), 0);
    EXPECT_EQ(OctalToByte(""), 0);
}

TEST(Utils, HexText)
{
    EXPECT_EQ(BytesToHex("\x00\xAB\xFF"s), "00ABFF");
    EXPECT_EQ(BytesToHex(""), "");

    EXPECT_TRUE(IsHexText("FEFF"));
    EXPECT_TRUE(IsHexText("0123456789abcdefABCDEF"));
    EXPECT_FALSE(IsHexText("0G"));
    EXPECT_FALSE(IsHexText("4 1"));
    EXPECT_TRUE(IsHexText(""));

    const struct {
        const char* text;
        bool ok;
        uint8_t value;
    } pairs[] = {{"41", true, 0x41}, {"fF", true, 0xFF}, {"7", true, 7}, {"G1", false, 0}, {"", false, 0},
                 {"123", false, 0}};
    for (const auto& p : pairs) {
        // Starting at 99 shows that a failed call still writes 0 to the output.
        uint8_t b = 99;
        EXPECT_EQ(HexPairToByte(p.text, b), p.ok) << p.text;
        EXPECT_EQ(b, p.value) << p.text;
    }
}

TEST(Utils, HexToBytes)
{
    // Digits are paired after everything else is dropped, so 4g1 reads as 41. A lone last digit
    // becomes the high half, F giving F0, while HexPairToByte reads a lone 7 as 7.
    const struct {
        std::string text, bytes;
    } cases[] = {
        {"4142", "AB"},
        {" 4 1\r\n42 \n", "AB"},       // whitespace between and inside pairs
        {"4g1", "A"},                  // non-digits are skipped
        {"00ABff", "\x00\xAB\xFF"s},
        {"414", "A@"},                 // a lone last digit is followed by 0
        {"F", "\xF0"},
        {"", ""},
        {"zz", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexToBytes(c.text), c.bytes) << c.text;
        EXPECT_EQ(HexToByteArray(c.text), TqzByteArray(c.bytes.begin(), c.bytes.end())) << c.text;
    }
}

TEST(Utils, TryParseInteger)
{
    // Blanks are accepted before the number but not after it.
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"123", true, 123},
        {"  -45", true, -45},
        {"+7", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"", false, 0},
        {"-", false, 0},
        // PDF has no hexadecimal integers.
        {"$1F", false, 0},
        {"x10", false, 0},
        {"-X10", false, 0},
        {"12 ", false, 0},
        {"1a", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        int32_t n = 0;
        EXPECT_EQ(TryParseInteger(c.text, n), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(n, c.value) << c.text;
        }
    }
    // The type of the output sets the range: 5000000000 fits here but would overflow the 32-bit
    // form.
    int64_t wide = 0;
    EXPECT_TRUE(TryParseInteger("-9223372036854775808", wide));
    EXPECT_EQ(wide, INT64_MIN);
    EXPECT_TRUE(TryParseInteger("5000000000", wide));
    EXPECT_EQ(wide, 5000000000LL);
    EXPECT_FALSE(TryParseInteger("9223372036854775808", wide));
}

} // namespace
