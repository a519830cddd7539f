#pragma once

// Image samples as the reduction works on them: eight bits a component, components interleaved,
// rows from the top, and the conversions from and to the packed rows of a PDF image.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

struct TPixels {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Components = 1;
    std::vector<uint8_t> Samples;  // Width * Height * Components bytes
};

// The bytes of packed rows: each row starts on a byte boundary.
size_t PackedRowBytes(int32_t width, int32_t components, int32_t bitsPerComponent);

// Unpacks rows of 1, 2, 4, 8 or 16 bits a component to eight bits, scaling each value to the
// whole 0..255 range (a 4-bit 15 becomes 255, a 16-bit value keeps its nearest eight bits), so
// that a /Decode array keeps its meaning. Raises Exception when data is shorter than the image.
TPixels UnpackToEightBits(std::string_view data, int32_t width, int32_t height, int32_t components,
                      int32_t bitsPerComponent);

// One packed row of samples at bitsPerComponent to eight bits each, scaled as UnpackToEightBits
// does, into out.
void UnpackRowToEightBits(const uint8_t* row, size_t samples, int32_t bitsPerComponent, uint8_t* out);

// One component of eight bits to packed 1-bit rows: values of 128 and above become 1.
std::string PackBilevel(const TPixels& pixels);

// Packed 1-bit rows to samples of 0 and 255.
TPixels UnpackBilevel(std::string_view data, int32_t width, int32_t height);

}  // namespace qz
