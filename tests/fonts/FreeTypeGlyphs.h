#pragma once

// Two font programs opened by FreeType, and their glyphs as it draws them, so that a test can
// compare a program made by the kit with the one it came from point for point.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <string>
#include <vector>

namespace fonttest {

class FreeTypeFaces {
public:
    FreeTypeFaces(const std::string& original, const std::string& made);
    ~FreeTypeFaces();
    FreeTypeFaces(const FreeTypeFaces&) = delete;
    FreeTypeFaces& operator=(const FreeTypeFaces&) = delete;
    FT_Face Original() const { return original_; }
    FT_Face Made() const { return made_; }

private:
    FT_Library library_ = nullptr;
    FT_Face original_ = nullptr;
    FT_Face made_ = nullptr;
};

// Each contour as its points with their on- or off-curve tags: (x, y, tag) triples.
using Contour = std::vector<std::array<long, 3>>;

struct Glyph {
    long Advance = 0;
    std::vector<Contour> Contours;
};

// The glyph unscaled and unhinted. FreeType draws an accented CFF glyph's accent before its
// base, and the Type 1 glyph's base first: sortContours orders them for comparing.
bool LoadGlyph(FT_Face face, FT_UInt index, bool sortContours, Glyph& g);

// Whether the glyph is drawn from other glyphs (seac).
bool IsComposite(FT_Face face, FT_UInt index);

}  // namespace fonttest
