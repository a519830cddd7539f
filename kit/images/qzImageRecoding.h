#pragma once

// What to write for one image: given its data as decoded down to pixels (or to JPEG data) and
// what its dictionary allows, the smallest encoding that every reader turns into the same pixels.

#include "qzImageSamples.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

// The colour spaces whose samples may be stored in other ways. Other covers the spaces that keep
// their components (ICC-based, calibrated, Lab, separations): their samples may only be stored
// in fewer bits.
enum class TColorFamily : uint8_t { Gray, RGB, CMYK, Indexed, Other, StencilMask };

struct TImageDescription {
    TSampleLayout Layout;
    TColorFamily Family = TColorFamily::Other;
    bool IsJpeg = false;            // the data is JPEG data, not rows of samples
    bool HasDecode = false;         // a /Decode array maps the samples
    bool HasColorKeyMask = false;   // a /Mask array names sample values
    bool HasMatte = false;          // its soft mask was blended with a colour of its colour space
    bool IsSoftMask = false;        // another image's /SMask, whose colour space must stay DeviceGray
};

// The image as it is to be written.
struct TRecodedImage {
    enum class TEncoding : uint8_t { Flate, FlatePredicted, Jpeg, FlateOverJpeg, CcittG4 };

    std::string Data;
    TEncoding Encoding = TEncoding::Flate;
    TSampleLayout Layout;  // of the samples in Data (for JPEG data, as it was)
    bool ToGray = false;   // colour pixels that were all gray, now in DeviceGray
    // When not empty, Data holds indices into these colours, given in the colour space of the
    // pixels (DeviceGray after ToGray, else the image's own).
    std::string Palette;
};

// The smallest form of the image; nothing when none is smaller than encoded, the data as it
// was read. level is the Flate level code of the save (up to qz::kSmallestLevelCode).
std::optional<TRecodedImage> RecodeImage(const TImageDescription& image, std::string_view data, size_t encoded,
                                         uint8_t level);

// Flate data held whole, at a level code: libdeflate at the zlib level the code names (as strong
// and several times faster: a sixth of zlib's time on a scanned page's packed bits), or at its
// strongest for the smallest.
std::string DeflateAtLevel(std::string_view data, uint8_t level);

}  // namespace qz
