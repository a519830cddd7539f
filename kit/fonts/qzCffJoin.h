#pragma once

// Subsets of one font, as a merged document carries one for every part, joined into one program
// that holds all their glyphs. Programs are of one font when their names are the same but for
// the subset tag, the values that draw and hint (font matrix and box, painting, Private
// dictionary) are the same, their encodings give no code two glyphs, and every glyph they share
// draws the same.

#include "qzCffGlyphs.h"
#include "qzCffReader.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// A font's name without its subset tag ("ABCDEF+CMR10" is CMR10).
std::string_view UntaggedFontName(std::string_view name);

// Programs joined as they are met; a program that is not of one font with those before it
// starts a group of its own.
class TqzCffJoiner {
public:
    // Adds font to the first group it joins; answers that group's index.
    size_t Add(const TqzCffFont& font);
    size_t GroupCount() const { return FGroups.size(); }
    // The joined program of group and the glyphs it holds besides .notdef (for a descriptor's
    // /CharSet). Throws EFontProgramError when the program would not draw every glyph exactly.
    std::string Write(size_t group, std::vector<std::string>& glyphNames) const;

    // The values of a font that draw or hint its glyphs, in a form two fonts compare in.
    using TDrawingValues = std::map<std::string, std::vector<TqzDecimal>>;

private:
    struct TGroup {
        TqzFontValues Values;  // the first member's
        TDrawingValues Drawing;  // of Values
        bool HasFontMatrix = false;
        TqzFontEncoding Encoding;
        TqzOutlines Outlines;
        std::vector<std::string> GlyphNames;  // in the order met
    };
    std::vector<TGroup> FGroups;
};

}  // namespace qz
