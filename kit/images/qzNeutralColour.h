#pragma once

// Colour images that hold no colour: a colour scan of black text on white paper has three equal
// components wherever the scanner's noise lets it, and is stored as gray in a third of the
// samples with nothing seen lost.

#include "qzPixels.h"

#include <optional>

namespace qz {

// The most a pixel's components may differ (the largest less the smallest, out of 255) for the
// pixel to count as gray: above a scanner's noise on white paper and the fringes that averaging
// leaves at text edges, below the tint of cream or recycled paper (#f3e9d2 differs by 33), which
// a reader sees.
constexpr int kNeutralChromaLimit = 20;

// RGB pixels as one gray component (their luma, Rec. 601 weights) when every pixel is within
// kNeutralChromaLimit, nullopt when any pixel shows colour or the pixels are not RGB.
std::optional<TPixels> AsGrayWhenNeutral(const TPixels& pixels);

}  // namespace qz
