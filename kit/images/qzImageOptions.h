#pragma once

// What a save does with image data: keep it as any other stream, re-code it losslessly, or
// reduce its resolution and quality (lossy, only when asked for).

#include <cstdint>
#include <string>

namespace qz {

enum class TImageMode : uint8_t { Keep, Lossless, Reduce };

struct TImageOptions {
    static constexpr int32_t kDefaultDpi = 150;
    static constexpr int32_t kDefaultJpegQuality = 80;

    TImageMode Mode = TImageMode::Keep;
    // Reduce only: images drawn above this resolution are resampled down to it.
    int32_t Dpi = kDefaultDpi;
    // Reduce only: the quality of colour and gray images written as JPEG.
    int32_t JpegQuality = kDefaultJpegQuality;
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
