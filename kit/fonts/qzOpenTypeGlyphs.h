#pragma once

// Which glyphs of a TrueType or OpenType program the codes a document shows reach, the way
// viewers look them up: CIDs through the CID-to-glyph map, and the codes of simple fonts through
// the program's cmap subtables (by code for symbolic fonts, by Unicode for the others).

#include "qzGlyphUse.h"

#include <optional>
#include <set>
#include <string_view>

namespace qz {

// The glyph IDs that codes reach in program, addressed as addressing says; cidToGidMap holds the
// decoded map stream when addressing names one. Where viewers may differ, every glyph any of them
// would draw is listed. Nothing when some code's glyph is not certain: the program keeps every
// glyph then.
std::optional<std::set<unsigned>> GlyphsReached(std::string_view program, const TqzShownCodes& codes,
                                                const TqzTrueTypeAddressing& addressing,
                                                std::string_view cidToGidMap);

}  // namespace qz
