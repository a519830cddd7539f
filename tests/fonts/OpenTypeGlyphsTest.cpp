// Which glyphs of a TrueType program the codes a page shows reach, for each way a font addresses
// them; where a viewer's choice is not certain, nothing is answered and the program stays whole.

#include "qzFontValues.h"
#include "qzOpenTypeGlyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The glyph DejaVu Sans's Unicode cmap gives a character; the test's own reading of the font.
FT_UInt glyphOf(const std::string& font, FT_ULong character)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.data()), static_cast<FT_Long>(font.size()), 0,
                       &face);
    const FT_UInt glyph = face != nullptr ? FT_Get_Char_Index(face, character) : 0;
    FT_Done_FreeType(library);
    return glyph;
}

struct ReachCase {
    const char* Name;
    qz::TqzTrueTypeAddressing Addressing;
    qz::TqzShownCodes Codes;
    std::string CidToGidMap;
    std::vector<FT_ULong> Reached;  // characters whose glyphs are answered; {0} for nothing answered
    std::vector<unsigned> ReachedIds = {};  // glyph IDs answered besides
};

const qz::TqzTrueTypeAddressing kWinAnsi{false, nullptr, false, "/WinAnsiEncoding"};
const qz::TqzTrueTypeAddressing kNoEncoding{false, nullptr, false, ""};
const qz::TqzTrueTypeAddressing kSymbolic{false, nullptr, true, ""};
const qz::TqzTrueTypeAddressing kIdentity{true, nullptr, false, ""};
// Any stream: the map's bytes are given apart.
const qz::TqzTrueTypeAddressing kMapped{true, reinterpret_cast<const TqzPDFStreamObject*>(&kIdentity), false, ""};

// The font's Macintosh subtable also answers each code, as some viewers read it: é and € there are
// È and Ä, and the letters A to C themselves.
const ReachCase kReachCases[] = {
    {"WinAnsiCodesThroughUnicode", kWinAnsi, {{'A', ""}, {0xE9, ""}, {0x80, ""}}, "", {'A', 0xE9, 0x20AC, 0xC8, 0xC4}},
    {"DifferencesNamesThatSayTheirCharacter", kWinAnsi, {{'A', "uni0416"}, {'B', "u1E9E"}, {'C', "z"}}, "",
     {0x416, 0x1E9E, 'z', 'A', 'B', 'C'}},
    {"NameWithoutAKnownCharacterIsUncertain", kWinAnsi, {{'A', "A"}, {'B', "eacute"}}, "", {0}},
    {"LowerCaseDigitsNameNoCharacter", kWinAnsi, {{'A', "uni00e9"}}, "", {0}},
    {"NoBaseEncodingIsUncertain", kNoEncoding, {{'A', ""}}, "", {0}},
    {"UndefinedWinAnsiCodeIsUncertain", kWinAnsi, {{0x81, ""}}, "", {0}},
    // DejaVu Sans has no symbol subtable: its Unicode one answers codes as they are.
    {"SymbolicCodesAsCharacters", kSymbolic, {{'A', ""}, {'z', ""}}, "", {'A', 'z'}},
    {"SymbolicCodeNoSubtableHasIsUncertain", kSymbolic, {{0x01, ""}}, "", {0}},
    {"IdentityCids", kIdentity, {{36, ""}, {500, ""}, {999999, ""}}, "", {}, {36, 500}},
    {"CidsThroughTheMap", kMapped, {{0, ""}, {1, ""}, {2, ""}, {40, ""}}, std::string("\0\0\0\x24\x01\x02", 6), {},
     {36, 258}},
};

void PrintTo(const ReachCase& c, std::ostream* os)
{
    *os << c.Name;
}

class GlyphsReached : public testing::TestWithParam<ReachCase> {};

TEST_P(GlyphsReached, AsViewersLookThemUp)
{
    const std::string font = [] {
        std::ifstream file(kDejaVuSans, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    if (font.empty())
        GTEST_SKIP() << "no DejaVu Sans installed";
    const ReachCase& c = GetParam();
    const auto glyphs = qz::GlyphsReached(font, c.Codes, c.Addressing, c.CidToGidMap);
    if (c.Reached == std::vector<FT_ULong>{0}) {
        EXPECT_FALSE(glyphs);
        return;
    }
    ASSERT_TRUE(glyphs);
    std::set<unsigned> expected(c.ReachedIds.begin(), c.ReachedIds.end());
    for (const FT_ULong character : c.Reached) {
        ASSERT_NE(glyphOf(font, character), 0U) << character;
        expected.insert(glyphOf(font, character));
    }
    EXPECT_EQ(*glyphs, expected);
}

INSTANTIATE_TEST_SUITE_P(Addressings, GlyphsReached, testing::ValuesIn(kReachCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(GlyphsReachedIn, ADamagedProgramAnswersNothingOrRefuses)
{
    for (const std::string& program : {std::string(), std::string("\0\1\0\0\0\1\0\0\0\0\0\0cmap", 16)}) {
        try {
            const auto glyphs = qz::GlyphsReached(program, {{'A', ""}}, kWinAnsi, "");
            EXPECT_FALSE(glyphs);
        } catch (const EFontProgramError&) {
        }
    }
}

}  // namespace
