// A CFF program cut down to the glyphs a document shows, with FreeType as the judge: every kept
// glyph, accented ones with their parts, comes out with the points and advance it had.

#include "FontFiles.h"
#include "FreeTypeGlyphs.h"
#include "qzCffReader.h"
#include "qzCffSubset.h"
#include "qzFontConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Charter, in the standard encoding, builds its accented letters with seac.
const char* const kCharter = "/usr/share/fonts/type1/texlive-fonts-recommended/bchr8a.pfb";

TEST(CffSubset, KeepsTheShownGlyphsAndTheirAccentsPartsDrawingTheSame)
{
    const auto font = fonttest::ReadPfb(kCharter);
    if (!font)
        GTEST_SKIP() << "no Charter font installed";
    const TqzFontConversion conversion = ConvertType1ToCFF(font->Program, font->Length1, font->Length2);
    ASSERT_TRUE(conversion.Font) << conversion.Reason;

    const qz::TqzCffSubset subset =
        qz::SubsetCff(qz::ReadCff(conversion.Font->CFF), {"A", "aacute", "zero", "notInTheFont"});
    std::vector<std::string> kept = subset.GlyphNames;
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"A", "a", "aacute", "acute", "zero"}));
    EXPECT_LT(subset.CFF.size() * 10, conversion.Font->CFF.size());

    fonttest::FreeTypeFaces faces(font->File, subset.CFF);
    ASSERT_TRUE(faces.Original() && faces.Made());
    ASSERT_EQ(faces.Made()->num_glyphs, 6);
    for (FT_Long i = 0; i < faces.Made()->num_glyphs; ++i) {
        char name[128] = {};
        FT_Get_Glyph_Name(faces.Made(), static_cast<FT_UInt>(i), name, sizeof name);
        SCOPED_TRACE(name);
        const FT_UInt original = FT_Get_Name_Index(faces.Original(), name);
        const bool composite = fonttest::IsComposite(faces.Original(), original);
        fonttest::Glyph a, b;
        ASSERT_TRUE(fonttest::LoadGlyph(faces.Original(), original, composite, a));
        ASSERT_TRUE(fonttest::LoadGlyph(faces.Made(), static_cast<FT_UInt>(i), composite, b));
        EXPECT_EQ(a.Advance, b.Advance);
        EXPECT_EQ(a.Contours, b.Contours);
    }
}

}  // namespace
