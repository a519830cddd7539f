/*
 * Joins the two image counts and the bytes saved into one line of text.
 */
#include "qzImageOptions.h"

#include "NumberText.h"

namespace qz {

std::string ImageSavingsText(const TImageSavings& savings)
{
    return "images: " + std::to_string(savings.Optimised) + " optimised, " + std::to_string(savings.Reduced)
           + " reduced, " + SavedMegabytesText(savings.BytesSaved);
}

}  // namespace qz
