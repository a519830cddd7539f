#pragma once

// The JPEG quality of an image chosen by what its decoded pixels keep, not set once for every
// image: a smooth photo stays faithful at a low quality, fine detail needs a high one.

#include "qzPixels.h"

#include <string>

namespace qz {

// The similarity (SSIM, qzSimilarity.h) the decoded pixels keep to the pixels coded. Ghostscript's
// /ebook keeps pages of photos at 0.96 to 0.98 rendered in gray at 100 dpi. Measured here on the
// image at its own resolution and in its worst colour component, where coding errors show more,
// 0.90 keeps such pages at 0.977 (0.88 only at 0.970, 0.85 at 0.956, below Ghostscript).
constexpr double kJpegSimilarityTarget = 0.90;

// The pixels as JPEG at the lowest quality from 30 to 95 whose decoding keeps target similarity,
// found by bisection; at 95 when none does. Below 30 blocks show whatever the measure says; above
// 95 the data grows fast for nothing seen.
std::string EncodeJpegAsFaithfulAs(const TPixels& pixels, double target);

}  // namespace qz
