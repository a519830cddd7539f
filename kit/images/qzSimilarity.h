#pragma once

// How alike two images look: the structural similarity index (SSIM) of Wang, Bovik, Sheikh and
// Simoncelli, which follows what the eye sees of a lossy coding far better than a difference of
// samples does.

#include "qzPixels.h"

namespace qz {

// The SSIM of two images of the same size and components, taken over windows of 8 x 8 samples
// four apart in each component, and the lowest of the components' means: 1 for identical images,
// less as they part. Exception when the images differ in size or components, or are empty.
double StructuralSimilarity(const TPixels& first, const TPixels& second);

}  // namespace qz
