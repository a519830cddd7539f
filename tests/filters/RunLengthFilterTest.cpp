/*
 * Pins down run-length coding as TqzRLEFilter does it, byte for byte. One table fixes the
 * encoder's output, another gives for each stream either the decoded text or the error it must
 * raise, and the last test sends shared inputs through both directions and bounds the encoded
 * size. Expected bytes are written as hex text, so ToHex and FromHex stand between the tables and
 * the filter.
 */
#include <gtest/gtest.h>

#include "FilterTestData.h"
#include "qzFilters.h"

namespace {

using qz::test::FromHex;
using qz::test::ToHex;

// Both ends are included: sequence(0x00, 0x80) gives 129 bytes.
std::string sequence(int first, int last)
{
    std::string bytes;
    for (int b = first; b <= last; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

TEST(RunLengthFilterTest, EncodesTheTableExactly)
{
    // A length byte n below 80 hex announces n + 1 literal bytes; above it, 257 - n copies of the
    // next byte, so FE (254) means three. A pair between single bytes stays literal when splitting
    // costs more: ABBC takes 5 bytes as 03 41 42 42 43, but 6 as 00 41 FF 42 00 43.
    const struct { std::string input; const char* encoded; } cases[] = {
        {"A", "00 41 80"},
        {"AA", "FF 41 80"},
        {"AAA", "FE 41 80"},
        {"AB", "01 41 42 80"},
        {"ABB", "00 41 FF 42 80"},
        {"ABBC", "03 41 42 42 43 80"},
        {"ABBCC", "00 41 FF 42 FF 43 80"},
        {"AABBCC", "FF 41 FF 42 FF 43 80"},
        {"ABBCD", "04 41 42 42 43 44 80"},
        {"ABBCDD", "03 41 42 42 43 FF 44 80"},
        {"ABCCCD", "01 41 42 FE 43 00 44 80"},
        {std::string(128, 'A'), "81 41 80"},
        {std::string(129, 'A'), "81 41 00 41 80"},
        {std::string(130, 'A'), "81 41 FF 41 80"},
        {std::string(257, 'A'), "81 41 81 41 00 41 80"},
        {"", "80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToHex(TqzRLEFilter().EncodeString(c.input)), c.encoded) << c.input.size() << " " << c.input.substr(0, 8);

    // 129 distinct bytes: a full literal run of 128, then a literal run of one.
    const std::string distinct = sequence(0x00, 0x80);
    // 7F is 127, so 128 literals follow. In the closing 00 80 80, the first 80 is the single
    // literal and the second is the end marker.
    std::string expected = FromHex("7F");
    expected.append(sequence(0x00, 0x7F)).append(FromHex("00 80 80"));
    EXPECT_EQ(TqzRLEFilter().EncodeString(distinct), expected);
}

TEST(RunLengthFilterTest, DecodesAndRejects)
{
    // A null error means decoded is compared instead. 80 ends the data only where a length byte is
    // due, so 01 41 80 80 yields 41 80, while 01 41 80 uses up its marker as the second literal.
    const struct { const char* encoded; std::string decoded; const char* error; } cases[] = {
        {"80", "", nullptr},
        {"", "", nullptr},
        {"01 41 42 80", "AB", nullptr},
        {"01 41 80 80", FromHex("41 80"), nullptr},
        {"FE 41 00 42 80", "AAAB", nullptr},
        {"81 41 80", std::string(128, 'A'), nullptr},
        {"00 41 80 80", "", "Premature EndOfData Marker found"},
        {"80 80", "", "Premature EndOfData Marker found"},
        {"01 41 80", "", "Unexpected EndOfFile found"},
        {"FF 80", "", "Unexpected EndOfFile found"},
        {"7F 41 80", "", "Unexpected EndOfFile found"},
        {"FF 41", "", "EndOfData Marker is wrong"},
        {"00 41 80 00", "", "EndOfData Marker is wrong"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        if (c.error)
            EXPECT_BASE_EXCEPTION(TqzRLEFilter().DecodeString(FromHex(c.encoded)), c.error);
        else
            EXPECT_EQ(TqzRLEFilter().DecodeString(FromHex(c.encoded)), c.decoded);
    }
}

TEST(RunLengthFilterTest, RoundTripsAndStaysSmallOnRuns)
{
    for (const auto& [name, data] : qz::test::RoundTripInputs()) {
        SCOPED_TRACE(name);
        const std::string encoded = TqzRLEFilter().EncodeString(data);
        EXPECT_EQ(TqzRLEFilter().DecodeString(encoded), data);
        // Never worse than one length byte per 128 literal bytes plus the end byte.
        EXPECT_LE(encoded.size(), data.size() + (data.size() + 127) / 128 + 1);
    }
    // 100000 / 128 gives 781 full runs of two bytes, the remaining 32 copies take one more pair,
    // and the marker adds one byte: 1565.
    EXPECT_EQ(TqzRLEFilter().EncodeString(std::string(100000, 'z')).size(), 100000 / 128 * 2 + 2 + 1);
}

}  // namespace
