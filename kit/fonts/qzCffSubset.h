#pragma once

// A bare CFF program cut down to the glyphs a document draws: the others, and the subroutines
// only they called, are dropped. The subset is returned only when, read back, it draws every
// kept glyph exactly as the program did and carries the same font values.

#include "qzCffReader.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qz {

struct TqzCffSubset {
    std::string CFF;
    // The glyphs it holds besides .notdef (for a descriptor's /CharSet).
    std::vector<std::string> GlyphNames;
};

// font (as ReadCff read it) with the glyphs of keep that it has, .notdef, and the parts of kept
// accented glyphs. Throws EFontProgramError for a program it cannot subset exactly; the caller
// then keeps the program whole.
TqzCffSubset SubsetCff(const TqzCffFont& font, const std::set<std::string, std::less<>>& keep);

}  // namespace qz
