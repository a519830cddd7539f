// Real Type 1 fonts converted to CFF, with FreeType as the judge: it reads the original program
// and the CFF, and every glyph must come out with the same points, tags, contours and advance.

#include "FontFiles.h"
#include "qzFontConversion.h"

#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kFonts[] = {
    "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmr10.pfb",
    "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmmi10.pfb",
    "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmsy10.pfb",
    "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmex10.pfb",
    "/usr/share/fonts/type1/texlive-fonts-recommended/bchr8a.pfb",
    "/usr/share/fonts/type1/texlive-fonts-recommended/putr8a.pfb",
    "/usr/share/fonts/type1/texlive-fonts-recommended/pcrr8a.pfb",
    "/usr/share/fonts/X11/Type1/NimbusRoman-Regular.pfb",
};

size_t deflated(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<Bytef> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
    return size;
}

class FreeTypeFaces {
public:
    FreeTypeFaces(const std::string& original, const std::string& cff)
    {
        EXPECT_EQ(FT_Init_FreeType(&library_), 0);
        EXPECT_EQ(FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(original.data()),
                                     static_cast<FT_Long>(original.size()), 0, &type1_), 0);
        EXPECT_EQ(FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(cff.data()),
                                     static_cast<FT_Long>(cff.size()), 0, &cff_), 0);
    }
    ~FreeTypeFaces()
    {
        if (cff_)
            FT_Done_Face(cff_);
        if (type1_)
            FT_Done_Face(type1_);
        FT_Done_FreeType(library_);
    }
    FT_Face Type1() const { return type1_; }
    FT_Face Cff() const { return cff_; }

private:
    FT_Library library_ = nullptr;
    FT_Face type1_ = nullptr;
    FT_Face cff_ = nullptr;
};

// Each contour as its points with their on- or off-curve tags: (x, y, tag) triples.
using Contour = std::vector<std::array<long, 3>>;

struct Glyph {
    long Advance = 0;
    std::vector<Contour> Contours;
};

// FreeType draws an accented CFF glyph's accent before its base, and the Type 1 glyph's base
// first; the contours are compared in order otherwise.
bool load(FT_Face face, FT_UInt index, bool sortContours, Glyph& g)
{
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return false;
    const FT_Outline& o = face->glyph->outline;
    g.Advance = face->glyph->advance.x;
    int start = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        Contour contour;
        for (int k = start; k <= o.contours[c]; ++k)
            contour.push_back({o.points[k].x, o.points[k].y, FT_CURVE_TAG(o.tags[k])});
        g.Contours.push_back(std::move(contour));
        start = o.contours[c] + 1;
    }
    if (sortContours)
        std::sort(g.Contours.begin(), g.Contours.end());
    return true;
}

TEST(Type1ToCff, EveryGlyphMatchesUnderFreeType)
{
    int tried = 0;
    int converted = 0;
    int composites = 0;
    for (const char* path : kFonts) {
        auto font = fonttest::ReadPfb(path);
        if (!font)
            continue;
        ++tried;
        SCOPED_TRACE(path);
        TqzFontConversion result = ConvertType1ToCFF(font->Program, font->Length1, font->Length2);
        if (!result.Font) {
            // Kept only for a sidebearing or coordinate that 16.16 cannot hold exactly.
            std::printf("%-24s kept: %s\n", path, result.Reason.c_str());
            EXPECT_NE(result.Reason.find("div gives"), std::string::npos) << result.Reason;
            continue;
        }
        ++converted;
        const std::string& cff = result.Font->CFF;
        std::printf("%-24s Type 1 %7zu (deflated %7zu)  CFF %7zu (deflated %7zu)\n", result.Font->FontName.c_str(),
                    font->Length1 + font->Length2, deflated(font->Program), cff.size(), deflated(cff));

        FreeTypeFaces faces(font->File, cff);
        ASSERT_TRUE(faces.Type1() && faces.Cff());
        EXPECT_EQ(faces.Type1()->num_glyphs, faces.Cff()->num_glyphs);
        for (FT_Long i = 0; i < faces.Type1()->num_glyphs; ++i) {
            char name[128] = {};
            FT_Get_Glyph_Name(faces.Type1(), static_cast<FT_UInt>(i), name, sizeof name);
            SCOPED_TRACE(name);
            FT_UInt j = FT_Get_Name_Index(faces.Cff(), name);
            if (std::string(name) != ".notdef") {
                ASSERT_NE(j, 0u);
            }
            FT_Load_Glyph(faces.Type1(), static_cast<FT_UInt>(i), FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE);
            bool composite = faces.Type1()->glyph->format == FT_GLYPH_FORMAT_COMPOSITE;
            Glyph a, b;
            ASSERT_TRUE(load(faces.Type1(), static_cast<FT_UInt>(i), composite, a));
            ASSERT_TRUE(load(faces.Cff(), j, composite, b));
            EXPECT_EQ(a.Advance, b.Advance);
            EXPECT_EQ(a.Contours, b.Contours);
            composites += composite;
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no Type 1 fonts installed";
    EXPECT_GE(converted, tried / 2);
    std::printf("%d accented glyphs compared\n", composites);
}

}  // namespace
