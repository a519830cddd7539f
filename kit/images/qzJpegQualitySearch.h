#pragma once

// The JPEG quality of an image chosen by what its decoded pixels keep, not set once for every
// image: a smooth photo stays faithful at a low quality, fine detail needs a high one.

#include "qzPixels.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qz {

// The similarity (SSIM, qzSimilarity.h) the decoded pixels keep to the pixels coded. Ghostscript's
// /ebook keeps pages of photos at 0.969 to 0.977 rendered in gray at 100 dpi. Measured here on the
// image at its own resolution, brightness weighted over colour, 0.9685 keeps such pages at 0.971
// to 0.973 in 0.84 to 0.87 of Ghostscript's bytes (0.968 left one file at Ghostscript's 0.9697,
// 0.965 below it, 0.975 reached 0.979 in 1.11 of its bytes), and gray scans at 0.965 where
// Ghostscript keeps 0.915.
constexpr double kJpegSimilarityTarget = 0.9685;

// The pixels as JPEG at the lowest quality from 30 to 95 whose decoding keeps target similarity,
// found by bisection; at 95 when none does. Below 30 blocks show whatever the measure says; above
// 95 the data grows fast for nothing seen.
std::string EncodeJpegAsFaithfulAs(const TPixels& pixels, double target);

// The memory that search holds besides the pixels of width x height: the rows it measures (bands
// of a large image's rows, copied), a trial's decoding and, for RGB, both again in brightness and
// colour differences.
size_t QualitySearchWorkBytes(int32_t width, int32_t height, int32_t components);

}  // namespace qz
