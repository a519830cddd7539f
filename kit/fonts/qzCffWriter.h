#pragma once

// Writes a bare CFF font (one font, Type 2 charstrings, no subroutines) as a PDF's /FontFile3
// /Subtype /Type1C holds it, or CID-keyed with one font DICT when its values say so, as
// /Subtype /CIDFontType0C holds it.

#include "qzFontValues.h"

#include <string>
#include <vector>

namespace qz {

struct TqzCffGlyph {
    std::string Name;
    std::string Charstring;  // Type 2
};

struct TqzCffProgram {
    TqzFontValues Values;  // FontName and the values of kCffKeys
    TqzFontEncoding Encoding;
    std::vector<TqzCffGlyph> Glyphs;  // in glyph order, .notdef first
    int64_t DefaultWidthX = 0;
    int64_t NominalWidthX = 0;
};

// Throws EFontProgramError for what CFF cannot hold (more than 65535 glyphs, an array where a
// single value goes).
std::string WriteCff(const TqzCffProgram& program);

}  // namespace qz
