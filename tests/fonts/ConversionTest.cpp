// Real Type 1 fonts converted to CFF, with FreeType as the judge: it reads the original program
// and the CFF, and every glyph must come out with the same points, tags, contours and advance.

#include "FontFiles.h"
#include "qzFontConversion.h"

#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <zlib.h>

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

struct Glyph {
    long Advance = 0;
    std::vector<FT_Vector> Points;
    std::vector<char> Tags;
    std::vector<short> Contours;
};

bool load(FT_Face face, FT_UInt index, Glyph& g)
{
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return false;
    const FT_Outline& o = face->glyph->outline;
    g.Advance = face->glyph->advance.x;
    g.Points.assign(o.points, o.points + o.n_points);
    g.Tags.assign(o.tags, o.tags + o.n_points);
    g.Contours.assign(o.contours, o.contours + o.n_contours);
    return true;
}

TEST(Type1ToCff, EveryGlyphMatchesUnderFreeType)
{
    int tried = 0;
    for (const char* path : kFonts) {
        auto font = fonttest::ReadPfb(path);
        if (!font)
            continue;
        ++tried;
        SCOPED_TRACE(path);
        TqzFontConversion result = ConvertType1ToCFF(font->Program, font->Length1, font->Length2);
        ASSERT_TRUE(result.Font) << result.Reason;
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
            Glyph a, b;
            ASSERT_TRUE(load(faces.Type1(), static_cast<FT_UInt>(i), a));
            ASSERT_TRUE(load(faces.Cff(), j, b));
            EXPECT_EQ(a.Advance, b.Advance);
            ASSERT_EQ(a.Points.size(), b.Points.size());
            for (size_t k = 0; k < a.Points.size(); ++k) {
                EXPECT_EQ(a.Points[k].x, b.Points[k].x) << "point " << k;
                EXPECT_EQ(a.Points[k].y, b.Points[k].y) << "point " << k;
            }
            EXPECT_EQ(a.Tags, b.Tags);
            EXPECT_EQ(a.Contours, b.Contours);
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no Type 1 fonts installed";
}

}  // namespace
