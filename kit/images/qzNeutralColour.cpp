/*
 * Tests and converts in one pass: the gray copy is filled as the pixels are checked, and dropped
 * at the first pixel whose spread passes the limit.
 */
#include "qzNeutralColour.h"

#include <algorithm>

namespace qz {

std::optional<TPixels> AsGrayWhenNeutral(const TPixels& pixels)
{
    if (pixels.Components != 3)
        return std::nullopt;
    TPixels gray{pixels.Width, pixels.Height, 1, {}};
    gray.Samples.resize(pixels.Samples.size() / 3);
    for (size_t i = 0; i < gray.Samples.size(); ++i) {
        const int red = pixels.Samples[3 * i];
        const int green = pixels.Samples[3 * i + 1];
        const int blue = pixels.Samples[3 * i + 2];
        if (std::max({red, green, blue}) - std::min({red, green, blue}) > kNeutralChromaLimit)
            return std::nullopt;
        // The weights add up to 1000 and the 500 rounds to nearest, so equal components keep their
        // value.
        gray.Samples[i] = static_cast<uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
    }
    return gray;
}

}  // namespace qz
