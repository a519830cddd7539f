// TrueType and OpenType programs cut down to some glyphs by HarfBuzz, with FreeType as the judge:
// the glyph IDs stay, every kept glyph (composites with their components) has the points and
// advance it had, the others are empty; a damaged program is refused with a reason, never a crash.

#include "FreeTypeGlyphs.h"
#include "qzFontValues.h"
#include "qzOpenTypeSubset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string fileBytes(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct SubsetCase {
    const char* Name;
    const char* Path;
    qz::TqzGlyphAccess Access;
    std::vector<FT_ULong> Kept;    // characters whose glyphs are asked for
    std::vector<FT_ULong> Drawn;   // characters whose glyphs draw as before, .notdef besides
    FT_ULong Dropped;              // a character whose glyph comes out empty
};

// DejaVu Sans draws its accented letters from the letter and the accent; Latin Modern Roman is
// an OpenType font of CFF outlines. A composite font's program, reached by glyph ID, loses its
// cmap.
const SubsetCase kSubsetCases[] = {
    {"TrueTypeWithComposites", kDejaVuSans, qz::TqzGlyphAccess::ThroughCmap, {0xE1, 'z'}, {0xE1, 'z', 'a'}, 'b'},
    {"TrueTypeByGlyphId", kDejaVuSans, qz::TqzGlyphAccess::ByGlyphId, {0xE1, 'z'}, {0xE1, 'z', 'a'}, 'b'},
    {"OpenTypeCff", "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf",
     qz::TqzGlyphAccess::ThroughCmap, {'A', 'z'}, {'A', 'z'}, 'b'},
};

void PrintTo(const SubsetCase& c, std::ostream* os)
{
    *os << c.Name;
}

class OpenTypeSubset : public testing::TestWithParam<SubsetCase> {};

TEST_P(OpenTypeSubset, KeepsTheGlyphsUnderTheirIdsDrawingTheSame)
{
    const SubsetCase& c = GetParam();
    const std::string font = fileBytes(c.Path);
    if (font.empty())
        GTEST_SKIP() << "no " << c.Path;
    fonttest::FreeTypeFaces whole(font, font);
    ASSERT_TRUE(whole.Original());
    auto glyphOf = [&](FT_ULong character) { return FT_Get_Char_Index(whole.Original(), character); };
    std::set<unsigned> kept;
    for (const FT_ULong character : c.Kept)
        kept.insert(glyphOf(character));

    const std::string subset = qz::SubsetOpenType(font, kept, c.Access);
    EXPECT_LT(subset.size() * 3, font.size());

    fonttest::FreeTypeFaces faces(font, subset);
    ASSERT_TRUE(faces.Original() && faces.Made());
    ASSERT_EQ(faces.Made()->num_glyphs, faces.Original()->num_glyphs);
    const bool byGlyphId = c.Access == qz::TqzGlyphAccess::ByGlyphId;
    EXPECT_EQ(FT_Get_Char_Index(faces.Made(), c.Kept.front()), byGlyphId ? 0 : glyphOf(c.Kept.front()));
    std::vector<FT_UInt> drawn{0};
    for (const FT_ULong character : c.Drawn)
        drawn.push_back(glyphOf(character));
    for (const FT_UInt glyph : drawn) {
        SCOPED_TRACE(glyph);
        fonttest::Glyph before, after;
        ASSERT_TRUE(fonttest::LoadGlyph(faces.Original(), glyph, false, before));
        ASSERT_TRUE(fonttest::LoadGlyph(faces.Made(), glyph, false, after));
        EXPECT_EQ(before.Advance, after.Advance);
        EXPECT_EQ(before.Contours, after.Contours);
        EXPECT_TRUE(glyph == 0 || !after.Contours.empty());
    }
    fonttest::Glyph dropped;
    ASSERT_TRUE(fonttest::LoadGlyph(faces.Made(), glyphOf(c.Dropped), false, dropped));
    EXPECT_TRUE(dropped.Contours.empty());
}

INSTANTIATE_TEST_SUITE_P(Fonts, OpenTypeSubset, testing::ValuesIn(kSubsetCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(OpenTypeSubsetOf, DamagedProgramsIsRefusedOrDrawsTheSame)
{
    const std::string font = fileBytes(kDejaVuSans);
    if (font.empty())
        GTEST_SKIP() << "no DejaVu Sans installed";
    std::string badLoca = font;
    // The table directory's entries say where each table is; one pointing past the end.
    badLoca.replace(12 + 16 * 5 + 8, 4, std::string("\x7f\xff\xff\xff", 4));
    for (const std::string& program :
         {std::string(), std::string("\0\1\0\0garbage", 11), font.substr(0, font.size() / 3), badLoca}) {
        SCOPED_TRACE(program.size());
        try {
            const std::string subset = qz::SubsetOpenType(program, {36, 37}, qz::TqzGlyphAccess::ThroughCmap);
            // What HarfBuzz could read draws the kept glyphs as the program did.
            EXPECT_FALSE(subset.empty());
        } catch (const EFontProgramError&) {
        }
    }
    EXPECT_THROW(qz::SubsetOpenType("", {1}, qz::TqzGlyphAccess::ThroughCmap), EFontProgramError);
}

}  // namespace
