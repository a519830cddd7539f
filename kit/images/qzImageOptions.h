#pragma once

// What a save does with image data: keep it as any other stream, re-code it losslessly, or
// reduce its resolution and quality (lossy, only when asked for).

#include "qzJpegQualitySearch.h"

#include <cstdint>
#include <string>

namespace qz {

enum class TImageMode : uint8_t { Keep, Lossless, Reduce };

struct TImageOptions {
    static constexpr int32_t kDefaultDpi = 150;
    // JpegQuality for a quality chosen per image, the lowest that keeps Similarity.
    static constexpr int32_t kAutoJpegQuality = 0;
    // Unless the user names a resolution, an image comes down only when drawn finer than this
    // many times Dpi: one drawn a little finer keeps its pixels, since resampling a fine pattern
    // by a small factor turns it to moire (Ghostscript leaves images under 1.5 times alone too).
    static constexpr double kDownsampleThreshold = 1.5;

    TImageMode Mode = TImageMode::Keep;
    // Reduce only: images drawn above this resolution are resampled down to it, those drawn
    // under kDownsampleThreshold times it only when DpiIsCeiling.
    int32_t Dpi = kDefaultDpi;
    // Reduce only: the quality of colour and gray images written as JPEG, 1 to 100, or
    // kAutoJpegQuality.
    int32_t JpegQuality = kAutoJpegQuality;
    // Reduce only: the user named Dpi, a ceiling every image is brought under.
    bool DpiIsCeiling = false;
    // Reduce with kAutoJpegQuality: the similarity each image's decoded JPEG keeps.
    double Similarity = kJpegSimilarityTarget;
};

// What a save's image options made of its images.
struct TImageSavings {
    int32_t Optimised = 0;   // re-coded losslessly into fewer bytes
    int32_t Reduced = 0;     // written at a lower resolution or quality
    int64_t BytesSaved = 0;  // by both, against the images as read
};

// "images: 24 optimised, 4 reduced, -5.1 MB".
std::string ImageSavingsText(const TImageSavings& savings);

} // namespace qz
