/*
 * Holds the hexadecimal and ASCII85 filters to tables of exact texts, then sends shared sample
 * data through both. In the decoding tables a row with a null error must give its decoded bytes,
 * and a row with a message must raise it. The tables fix the details of the format, while the
 * round trip covers a wider range of data.
 */
#include <gtest/gtest.h>

#include "FilterTestData.h"
#include "qzFilters.h"

namespace {

using qz::test::FromHex;

// Expected from both filters, so the wording and spelling have to match what they report.
constexpr const char* kIllegal = "Illeagal character within stream";
constexpr const char* kMarkerWrong = "EndOfData marker is wrong";

TEST(AsciiHexFilterTest, Encodes)
{
    EXPECT_EQ(TqzAsciiHexFilter().EncodeString("Man"), "4D616E>");
    EXPECT_EQ(TqzAsciiHexFilter().EncodeString(FromHex("00 FF")), "00FF>");
    EXPECT_EQ(TqzAsciiHexFilter().EncodeString(""), ">");
}

TEST(AsciiHexFilterTest, DecodesAndRejects)
{
    // Space, tab, CR and LF are skipped, but form feed and NUL are refused. Decoding stops at the
    // first ">", yet the text's last byte must be ">" too: "41>42>" gives "A" while "41> " fails.
    // The NUL row splits its literal so that "\0" does not swallow the "1" as an octal digit.
    const struct { std::string text; std::string decoded; const char* error; } cases[] = {
        {"4d 61\r\n6E>", "Man", nullptr},
        {"4 1>", "A", nullptr},
        {"414>", FromHex("41 40"), nullptr},  // a lone last digit is completed with 0
        {">", "", nullptr},
        {"", "", nullptr},
        {"41>42>", "A", nullptr},
        {"\t4\n1\r >", "A", nullptr},
        {"aBcD>", FromHex("AB CD"), nullptr},
        {"4G>", "", kIllegal},
        {"41", "", kMarkerWrong},
        {"41> ", "", kMarkerWrong},
        {"4\f1>", "", kIllegal},
        {std::string("4\0" "1>", 4), "", kIllegal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.error)
            EXPECT_BASE_EXCEPTION(TqzAsciiHexFilter().DecodeString(c.text), c.error);
        else
            EXPECT_EQ(TqzAsciiHexFilter().DecodeString(c.text), c.decoded);
    }
}

TEST(Ascii85FilterTest, EncodesAndDecodesTheTable)
{
    // A short group of n bytes gives n + 1 digits. 01 00 is padded to 16777216, whose base 85
    // digits begin 0, 27, 27; counted from "!" these are "!<<".
    const struct { std::string input; const char* encoded; } cases[] = {
        {"", "~>"},
        {std::string(1, '\0'), "!!~>"},
        {std::string(4, '\0'), "z~>"},
        {std::string(5, '\0'), "z!!~>"},
        {std::string(7, '\0'), "z!!!!~>"},  // a short zero group is never "z"
        {"Man", "9jqo~>"},
        {"Man ", "9jqo^~>"},
        {"Man is", "9jqo^Bla~>"},
        {FromHex("FF FF FF FF"), "s8W-!~>"},
        {FromHex("01 00"), "!<<~>"},
        {FromHex("FF"), "rr~>"},
        {FromHex("FF FF FF"), "s8W*~>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(TqzAscii85Filter().EncodeString(c.input), c.encoded);
        EXPECT_EQ(TqzAscii85Filter().DecodeString(c.encoded), c.input);
    }
}

TEST(Ascii85FilterTest, DecodesAndRejects)
{
    // A lone digit cannot describe a byte, and "z" may stand only between groups. "uu" fails
    // because its first digit alone, 84 times 85 to the fourth, exceeds 32 bits.
    const struct { std::string text; std::string decoded; const char* error; } cases[] = {
        {"9j qo\r\n^B\tla~>", "Man is", nullptr},
        {" z ~>", std::string(4, '\0'), nullptr},
        {"", "", nullptr},
        {"~>", "", nullptr},
        {"!~>", "", "Single Final Character"},
        {"!z~>", "", "\"z\" found at inappropriate position"},
        {"abc ", "", kMarkerWrong},
        {">", "", kMarkerWrong},
        {"<~9jqo~>", "", kIllegal},  // no start marker is recognised
        {"9j~qo~>", "", kIllegal},
        {"9jvqo~>", "", kIllegal},
        {"9j\fqo~>", "", kIllegal},
        // Digits beyond "s8W-!" describe more than 32 bits: refused, full or partial group.
        {"s8W-\"~>", "", "ASCII85 group value out of range"},
        {"uuuuu~>", "", "ASCII85 group value out of range"},
        {"uu~>", "", "ASCII85 group value out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.error)
            EXPECT_BASE_EXCEPTION(TqzAscii85Filter().DecodeString(c.text), c.error);
        else
            EXPECT_EQ(TqzAscii85Filter().DecodeString(c.text), c.decoded);
    }
}

TEST(AsciiFiltersTest, RoundTripEveryInputWithoutWhiteSpace)
{
    for (const auto& [name, data] : qz::test::RoundTripInputs()) {
        SCOPED_TRACE(name);
        TqzAsciiHexFilter hex;
        TqzAscii85Filter ascii85;
        // The list names the base pointer type because the two addresses have different types,
        // from which none could be deduced.
        for (TqzFilter* filter : std::initializer_list<TqzFilter*>{&hex, &ascii85}) {
            const std::string encoded = filter->EncodeString(data);
            EXPECT_EQ(encoded.find_first_of(" \r\n\t"), std::string::npos);
            EXPECT_EQ(filter->DecodeString(encoded), data);
        }
    }
}

}  // namespace
