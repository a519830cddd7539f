#pragma once

// JPEG data to samples and back, through libjpeg. Errors in the data or the library end the call
// with an Exception; they never end the program.

#include "qzPixels.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qz {

struct TJpegImage {
    // The components as stored: YCbCr data comes out as RGB and YCCK as CMYK, nothing else is
    // changed (inverted CMYK stays inverted).
    TPixels Pixels;
    // The size the data stores; Pixels may be smaller when decoded scaled down.
    int32_t StoredWidth = 0;
    int32_t StoredHeight = 0;
    bool AdobeMarker = false;
};

// colorTransform is the /ColorTransform of the image's parameters (0 or 1), or -1 when it has
// none and the data's own markers decide. Data whose samples would pass maxSamples bytes is
// refused before anything is decoded. With a size to reach, the data is decoded scaled down by
// the smallest of libjpeg's factors (eighths) that still gives at least that many pixels each
// way: scaling in the transform is far cheaper than decoding whole and resampling. The samples
// are written into memory, whose contents are dropped (a decoding before, to be used again).
TJpegImage DecodeJpeg(std::string_view data, int colorTransform, int64_t maxSamples, int32_t atLeastWidth = 0,
                      int32_t atLeastHeight = 0, std::vector<uint8_t> memory = {});

// Each decoded row from the top, Pixels.Width * Pixels.Components samples; image tells the size
// the rows come out at (its Pixels hold no samples).
using TJpegRowUse = std::function<void(const TJpegImage& image, const uint8_t* row)>;
// DecodeJpeg's decoding handed over one row at a time, so that the image is never held whole.
TJpegImage DecodeJpegRows(std::string_view data, int colorTransform, int64_t maxSamples, int32_t atLeastWidth,
                          int32_t atLeastHeight, const TJpegRowUse& use);

// Progressive scans decode to the pixels sequential ones do; so do the standard Huffman tables,
// which a coding only made to be decoded again (a search for a quality) takes, sparing the pass
// that makes optimised tables and the coefficients it holds for it.
enum class TJpegScans { Sequential, Progressive, SequentialForMeasure };

// 1, 3 or 4 components at quality 1..100 with optimised Huffman tables: gray as gray, RGB as
// YCbCr with the colour at half resolution each way, CMYK as it is with an Adobe marker.
std::string EncodeJpeg(const TPixels& pixels, int quality, TJpegScans scans = TJpegScans::Sequential);

// sequential is pixels coded by EncodeJpeg at quality; the same picture in progressive scans
// decodes to the same pixels and is smaller for many images (large scans by some 8%), larger for
// others. Answers the smaller of the two.
std::string WithSmallerScans(const TPixels& pixels, int quality, std::string sequential);

}  // namespace qz
