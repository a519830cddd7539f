/*
 * Formats font savings as one line of text, leaving the megabyte part, sign included, to
 * SavedMegabytesText.
 */
#include "qzFontSavings.h"

#include "NumberText.h"

namespace qz {

std::string FontSavingsText(const TFontSavings& savings)
{
    return "fonts: " + std::to_string(savings.ProgramsIn) + " -> " + std::to_string(savings.ProgramsOut)
           + " programs, " + SavedMegabytesText(savings.BytesSaved);
}

}  // namespace qz
