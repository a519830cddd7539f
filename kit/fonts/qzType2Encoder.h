#pragma once

// Writes a glyph's outline as a Type 2 charstring. Coordinates become deltas from the current
// point, so whatever point a Type 1 program reached by setcurrentpoint or flex, the CFF form
// reaches the same absolute points.

#include "qzGlyphOutline.h"

#include <optional>
#include <string>

namespace qz {

// outline must be normalised. widthOperand is the glyph's width less nominalWidthX, given when
// the width is not the font's defaultWidthX. Throws EFontProgramError for a value Type 2 cannot
// hold (beyond 16.16) or more hints than it allows.
std::string EncodeType2Charstring(const TqzGlyphOutline& outline, std::optional<TqzFixed> widthOperand);

}  // namespace qz
