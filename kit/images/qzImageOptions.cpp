#include "qzImageOptions.h"

#include <cstdio>

namespace qz {

std::string ImageSavingsText(const TImageSavings& savings)
{
    constexpr double kBytesPerMB = 1e6;
    char text[96];
    std::snprintf(text, sizeof text, "images: %d optimised, %d reduced, %+.1f MB", savings.Optimised, savings.Reduced,
                  -static_cast<double>(savings.BytesSaved) / kBytesPerMB);
    return text;
}

}  // namespace qz
