#pragma once

// Runs a Type 1 glyph program to find its outline. Subroutines are followed, flex and hint
// replacement (other subroutines 0 to 3) are understood; any other use of an other subroutine,
// and any division whose result is not a whole number of 1/65536 units, is refused, since the
// outline would then depend on PostScript code or on rounding.

#include "qzGlyphOutline.h"

#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Throws EFontProgramError for a program it cannot follow or that breaks its limits.
TqzGlyphOutline RunType1Charstring(std::string_view charstring, const std::vector<std::string>& subrs);

}  // namespace qz
