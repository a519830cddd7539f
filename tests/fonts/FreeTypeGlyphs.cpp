/*
 * Opens an original and a converted font side by side in FreeType and turns their glyphs into
 * plain values that tests can compare with ==.
 */
#include "FreeTypeGlyphs.h"

#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>

namespace fonttest {

// A failed EXPECT does not stop the constructor, so a face may stay null and callers must check
// both. The two strings must outlive this object.
FreeTypeFaces::FreeTypeFaces(const std::string& original, const std::string& made)
{
    EXPECT_EQ(FT_Init_FreeType(&library_), 0);
    EXPECT_EQ(FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(original.data()),
                                 static_cast<FT_Long>(original.size()), 0, &original_), 0);
    EXPECT_EQ(FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(made.data()),
                                 static_cast<FT_Long>(made.size()), 0, &made_), 0);
}

// Faces go before the library that holds them.
FreeTypeFaces::~FreeTypeFaces()
{
    if (made_)
        FT_Done_Face(made_);
    if (original_)
        FT_Done_Face(original_);
    FT_Done_FreeType(library_);
}

// Contours are appended, so g should come in empty.
bool LoadGlyph(FT_Face face, FT_UInt index, bool sortContours, Glyph& g)
{
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return false;
    const FT_Outline& o = face->glyph->outline;
    g.Advance = face->glyph->advance.x;
    int start = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        Contour contour;
        // contours[c] is the index of the contour's last point, hence <=.
        for (int k = start; k <= o.contours[c]; ++k)
            contour.push_back({o.points[k].x, o.points[k].y, FT_CURVE_TAG(o.tags[k])});
        g.Contours.push_back(std::move(contour));
        start = o.contours[c] + 1;
    }
    if (sortContours)
        std::sort(g.Contours.begin(), g.Contours.end());
    return true;
}

// Without NO_RECURSE, FreeType would resolve the parts and report a plain outline.
bool IsComposite(FT_Face face, FT_UInt index)
{
    FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE);
    return face->glyph->format == FT_GLYPH_FORMAT_COMPOSITE;
}

}  // namespace fonttest
