#pragma once

// Runs a Type 1 glyph program to find its outline. Subroutines are followed, flex and hint
// replacement (other subroutines 0 to 3) are understood; any other use of an other subroutine
// is refused, since the outline would then depend on PostScript code. Division gives 16.16
// units, rounded as FreeType rounds them.

#include "qzGlyphOutline.h"

#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Throws EFontProgramError for a program it cannot follow or that breaks its limits.
TqzGlyphOutline RunType1Charstring(std::string_view charstring, const std::vector<std::string>& subrs);

}  // namespace qz
