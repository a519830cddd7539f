#pragma once

// A Type 1 font program read into its parts: the font's values, its encoding, and its
// subroutines and glyph programs with their charstring encryption removed.

#include "qzFontValues.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz {

struct TqzType1Font {
    TqzFontValues Values;
    TqzFontEncoding Encoding;
    std::vector<std::string> Subrs;  // plain charstrings; a missing entry is empty
    std::vector<std::pair<std::string, std::string>> CharStrings;  // name, plain charstring, in program order
};

// Reads a program as a PDF font file holds it: cleartextLength bytes of PostScript text, then
// encryptedLength bytes of eexec cipher text (binary or hexadecimal); what follows (the zeros'
// trailer) is not read. Throws EFontProgramError for a program it cannot read.
TqzType1Font ReadType1Font(std::string_view program, size_t cleartextLength, size_t encryptedLength);

}  // namespace qz
