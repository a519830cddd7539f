#pragma once

// What a save's font work did, for the result line.

#include <cstdint>
#include <string>

namespace qz {

struct TFontSavings {
    int32_t ProgramsIn = 0;   // font programs the document's font descriptors name
    int32_t ProgramsOut = 0;  // font programs the saved file holds for them
    int32_t Rewritten = 0;    // programs written in a new form (converted, subset, or both)
    int64_t BytesSaved = 0;   // by the rewritten programs, against the programs as read
};

// "fonts: 1365 -> 116 programs, -11.2 MB".
std::string FontSavingsText(const TFontSavings& savings);

}  // namespace qz
