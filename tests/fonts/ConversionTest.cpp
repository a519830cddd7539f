// Real Type 1 fonts converted to CFF, with FreeType as the judge: it reads the original program
// and the CFF, and every glyph must come out with the same points, tags, contours and advance.

#include "FontFiles.h"
#include "FreeTypeGlyphs.h"
#include "qzFontConversion.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A path that is not installed is passed over, so the list may span several font packages; the
// test skips only when none of them can be read.
const char* const kFonts[] = {
    "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmr10.pfb",
    "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmmi10.pfb",
    "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmsy10.pfb",
    "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmex10.pfb",
    "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmti10.pfb",
    "/usr/share/fonts/type1/texlive-fonts-recommended/bchr8a.pfb",
    "/usr/share/fonts/type1/texlive-fonts-recommended/putr8a.pfb",
    "/usr/share/fonts/type1/texlive-fonts-recommended/pcrr8a.pfb",
    "/usr/share/fonts/X11/Type1/NimbusRoman-Regular.pfb",
};

// The size is used only in the printed comparison. compressBound gives room for the worst case,
// and compress2 then overwrites size with the length it really wrote, so the buffer's own size
// must not be returned.
size_t deflated(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<Bytef> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
    return size;
}

TEST(Type1ToCff, EveryGlyphMatchesUnderFreeType)
{
    int tried = 0;
    int composites = 0;
    for (const char* path : kFonts) {
        auto font = fonttest::ReadPfb(path);
        if (!font)
            continue;
        // Counted only once a font was read, which lets the end of the test tell "nothing
        // installed" from "everything matched".
        ++tried;
        SCOPED_TRACE(path);
        TqzFontConversion result = ConvertType1ToCFF(font->Program, font->Length1, font->Length2);
        ASSERT_TRUE(result.Font) << result.Reason;
        const std::string& cff = result.Font->CFF;
        std::printf("%-24s Type 1 %7zu (deflated %7zu)  CFF %7zu (deflated %7zu)\n", result.Font->FontName.c_str(),
                    font->Length1 + font->Length2, deflated(font->Program), cff.size(), deflated(cff));

        // FreeType reads memory faces from the caller's buffer without copying it. font and
        // result, which own the two programs, are declared before faces and therefore outlive it.
        fonttest::FreeTypeFaces faces(font->File, cff);
        ASSERT_TRUE(faces.Original() && faces.Made());
        EXPECT_EQ(faces.Original()->num_glyphs, faces.Made()->num_glyphs);
        for (FT_Long i = 0; i < faces.Original()->num_glyphs; ++i) {
            char name[128] = {};
            FT_Get_Glyph_Name(faces.Original(), static_cast<FT_UInt>(i), name, sizeof name);
            SCOPED_TRACE(name);
            // Glyphs are paired by name, so the two programs may order them differently. Index 0
            // is FreeType's answer for an unknown name but also the place of .notdef, which is why
            // that name is exempt from the check below.
            FT_UInt j = FT_Get_Name_Index(faces.Made(), name);
            if (std::string(name) != ".notdef") {
                ASSERT_NE(j, 0u);
            }
            // The original alone decides whether contours are sorted, and the same choice is
            // applied to both glyphs. Sorting just one side would make equal outlines compare as
            // different.
            const bool composite = fonttest::IsComposite(faces.Original(), static_cast<FT_UInt>(i));
            fonttest::Glyph a, b;
            ASSERT_TRUE(fonttest::LoadGlyph(faces.Original(), static_cast<FT_UInt>(i), composite, a));
            ASSERT_TRUE(fonttest::LoadGlyph(faces.Made(), j, composite, b));
            EXPECT_EQ(a.Advance, b.Advance);
            EXPECT_EQ(a.Contours, b.Contours);
            // The bool adds 0 or 1, so this counts the composite glyphs compared over all fonts
            // read.
            composites += composite;
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no Type 1 fonts installed";
    std::printf("%d accented glyphs compared\n", composites);
}

}  // namespace
