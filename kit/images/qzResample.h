#pragma once

// Lowering an image's resolution by area averaging: each new pixel is the mean of the old pixels
// under its footprint, each weighted by the part of it that the footprint covers.

#include "qzPixels.h"

namespace qz {

// The pixels at width x height, each at most the source's (it never enlarges) and at least 1;
// Exception otherwise.
TPixels ResampleByArea(const TPixels& source, int32_t width, int32_t height);

}  // namespace qz
