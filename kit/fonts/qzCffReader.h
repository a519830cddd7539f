#pragma once

// Reads a bare CFF font back into its parts, to check what the writer wrote (and, being a reader
// of outside bytes, it takes any input without harm: every offset and count is checked).

#include "qzFontValues.h"

#include <string>
#include <string_view>
#include <vector>

namespace qz {

struct TqzCffFont {
    TqzFontValues Values;  // the values of kCffKeys, strings resolved
    std::vector<std::string> GlyphNames;
    TqzFontEncoding Encoding;
    std::vector<std::string> CharStrings;
    std::vector<std::string> GlobalSubrs;
    std::vector<std::string> LocalSubrs;
    TqzFixed DefaultWidthX = 0;
    TqzFixed NominalWidthX = 0;
    bool HasFontMatrix = false;  // absent means the usual 0.001 matrix
};

// Reads the first font of a CFF; throws EFontProgramError for what it cannot read or does not
// support (CID-keyed fonts of several font DICTs, charstrings other than Type 2). A CID-keyed
// font's glyphs are named by CID (CidGlyphName) and its one font DICT's Private values are the
// font's.
TqzCffFont ReadCff(std::string_view data);

}  // namespace qz
