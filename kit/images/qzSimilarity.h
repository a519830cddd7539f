#pragma once

// How alike two images look: the structural similarity index (SSIM) of Wang, Bovik, Sheikh and
// Simoncelli, which follows what the eye sees of a lossy coding far better than a difference of
// samples does.

#include "qzPixels.h"

#include <optional>

namespace qz {

// The SSIM of two images of the same size and components, taken over windows of 8 x 8 samples
// four apart in each component: 1 for identical images, less as they part. An RGB image is
// measured as JPEG codes it, in brightness and two colour differences weighted 6:1:1, as the eye
// sees detail in brightness far more than in colour; other images by their worst component.
// Exception when the images differ in size or components, or are empty.
double StructuralSimilarity(const TPixels& first, const TPixels& second);

// The same against one reference image for many others (the qualities a search tries): the
// reference's side is prepared once, and the memory for the others' serves each in turn. The
// reference must outlive the meter.
class TSimilarityMeter {
public:
    explicit TSimilarityMeter(const TPixels& reference);
    double Of(const TPixels& other);

private:
    const TPixels& FReference;
    std::optional<TPixels> FConverted;  // an RGB reference in brightness and colour differences
    TPixels FOtherConverted;            // the same of the image measured last
};

}  // namespace qz
