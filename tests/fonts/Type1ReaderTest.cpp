/*
 * Reads an installed Type 1 font, checks its name, prints its number and string values and its
 * counts, then runs each glyph program against the font's subroutines.
 */
#include "FontFiles.h"
#include "qzType1Charstrings.h"
#include "qzType1Font.h"

#include <gtest/gtest.h>

namespace {

TEST(Type1Reader, ReadsCmr10)
{
    auto p = fonttest::ReadPfb("/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmr10.pfb");
    if (!p)
        GTEST_SKIP();
    auto font = qz::ReadType1Font(p->Program, p->Length1, p->Length2);
    EXPECT_EQ(font.Values.FontName, "CMR10");
    for (auto& [k, v] : font.Values.Numbers) {
        std::string t;
        for (auto& d : v) t += d.Text() + " ";
        printf("%s: %s\n", k.c_str(), t.c_str());
    }
    for (auto& [k, v] : font.Values.Strings) printf("%s: (%s)\n", k.c_str(), v.c_str());
    printf("glyphs %zu subrs %zu\n", font.CharStrings.size(), font.Subrs.size());
    // The outlines are dropped, so a charstring fails this test by throwing, not by drawing
    // wrongly.
    for (auto& [name, cs] : font.CharStrings)
        qz::RunType1Charstring(cs, font.Subrs);
}

}  // namespace
