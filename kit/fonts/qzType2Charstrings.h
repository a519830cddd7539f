#pragma once

// Runs a Type 2 (CFF) glyph program to find its outline, in the same terms as the Type 1
// interpreter, so that a conversion can be checked glyph by glyph.

#include "qzGlyphOutline.h"

#include <string>
#include <string_view>
#include <vector>

namespace qz {

struct TqzType2Context {
    const std::vector<std::string>* GlobalSubrs = nullptr;
    const std::vector<std::string>* LocalSubrs = nullptr;
    TqzFixed DefaultWidthX = 0;
    TqzFixed NominalWidthX = 0;
};

// Throws EFontProgramError for a malformed program, one that breaks the format's limits, or one
// using operators this reader does not follow (arithmetic and storage); flex is drawn as its two
// curves.
TqzGlyphOutline RunType2Charstring(std::string_view charstring, const TqzType2Context& context);

}  // namespace qz
