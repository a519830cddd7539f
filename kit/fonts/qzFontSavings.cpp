#include "qzFontSavings.h"

#include <cstdio>

namespace qz {

std::string FontSavingsText(const TFontSavings& savings)
{
    constexpr double kBytesPerMB = 1e6;
    char text[96];
    std::snprintf(text, sizeof text, "fonts: %d -> %d programs, %+.1f MB", savings.ProgramsIn, savings.ProgramsOut,
                  -static_cast<double>(savings.BytesSaved) / kBytesPerMB);
    return text;
}

}  // namespace qz
