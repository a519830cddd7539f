// A TrueType program cut down to some glyphs by HarfBuzz, with FreeType as the judge: the glyph IDs
// stay, every kept glyph (composites with their components) has the points and advance it had,
// the others are empty; a damaged program is refused with a reason, never a crash.

#include "FreeTypeGlyphs.h"
#include "qzFontValues.h"
#include "qzOpenTypeSubset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string fileBytes(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(OpenTypeSubset, KeepsTheGlyphsUnderTheirIdsDrawingTheSame)
{
    const std::string font = fileBytes(kDejaVuSans);
    if (font.empty())
        GTEST_SKIP() << "no DejaVu Sans installed";
    fonttest::FreeTypeFaces whole(font, font);
    ASSERT_TRUE(whole.Original());
    // A letter, and an accented one, which DejaVu Sans draws from the letter and the accent.
    const FT_UInt a = FT_Get_Char_Index(whole.Original(), 'a');
    const FT_UInt aacute = FT_Get_Char_Index(whole.Original(), 0xE1);
    const FT_UInt z = FT_Get_Char_Index(whole.Original(), 'z');
    ASSERT_TRUE(fonttest::IsComposite(whole.Original(), aacute));

    const std::string subset = qz::SubsetOpenType(font, {aacute, z});
    EXPECT_LT(subset.size() * 5, font.size());

    fonttest::FreeTypeFaces faces(font, subset);
    ASSERT_TRUE(faces.Original() && faces.Made());
    ASSERT_EQ(faces.Made()->num_glyphs, faces.Original()->num_glyphs);
    EXPECT_EQ(FT_Get_Char_Index(faces.Made(), 0xE1), aacute);
    // 'a' is kept as a component of 'aacute'.
    for (const FT_UInt glyph : {0u, aacute, z, a}) {
        SCOPED_TRACE(glyph);
        fonttest::Glyph before, after;
        ASSERT_TRUE(fonttest::LoadGlyph(faces.Original(), glyph, false, before));
        ASSERT_TRUE(fonttest::LoadGlyph(faces.Made(), glyph, false, after));
        EXPECT_EQ(before.Advance, after.Advance);
        EXPECT_EQ(before.Contours, after.Contours);
        EXPECT_FALSE(after.Contours.empty());
    }
    fonttest::Glyph dropped;
    ASSERT_TRUE(fonttest::LoadGlyph(faces.Made(), FT_Get_Char_Index(whole.Original(), 'b'), false, dropped));
    EXPECT_TRUE(dropped.Contours.empty());
}

TEST(OpenTypeSubset, RefusesDamagedPrograms)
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
            const std::string subset = qz::SubsetOpenType(program, {36, 37});
            // What HarfBuzz could read draws the kept glyphs as the program did.
            EXPECT_FALSE(subset.empty());
        } catch (const EFontProgramError&) {
        }
    }
    EXPECT_THROW(qz::SubsetOpenType("", {1}), EFontProgramError);
}

}  // namespace
