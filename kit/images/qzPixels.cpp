/*
 * Converts between packed rows and one byte a sample, a row at a time. PackedRowBytes gives the
 * stride for both directions, so the padding bits that end a row are skipped on reading and stay
 * zero on writing. Unpacking checks the data's length once for the whole image;
 * UnpackRowToEightBits then trusts its caller for the sizes of both buffers.
 */
#include "qzPixels.h"

#include "Exception.h"

#include <algorithm>

namespace qz {

size_t PackedRowBytes(int32_t width, int32_t components, int32_t bitsPerComponent)
{
    return (static_cast<size_t>(width) * static_cast<size_t>(components) * static_cast<size_t>(bitsPerComponent) + 7) /
           8;
}

void UnpackRowToEightBits(const uint8_t* row, size_t samples, int32_t bitsPerComponent, uint8_t* out)
{
    const unsigned maxValue = (1u << bitsPerComponent) - 1;
    switch (bitsPerComponent) {
    case 8:
        std::copy(row, row + samples, out);
        break;
    case 16:
        for (size_t i = 0; i < samples; ++i) {
            const unsigned value = (unsigned{row[2 * i]} << 8) | row[2 * i + 1];
            // Adding half of 65535 rounds to nearest: 128 gives 65407 / 65535 = 0, while 129 gives
            // 65662 / 65535 = 1.
            out[i] = static_cast<uint8_t>((value * 255 + 32767) / 65535);
        }
        break;
    default:
        for (size_t i = 0; i < samples; ++i) {
            const size_t bit = i * static_cast<size_t>(bitsPerComponent);
            // The first sample sits in the highest bits. Widths of 1, 2 and 4 divide 8, so no
            // sample straddles two bytes: at 4 bits, sample 1 starts at bit 4 and is shifted by 0.
            const unsigned value = (row[bit / 8] >> (8 - bitsPerComponent - bit % 8)) & maxValue;
            out[i] = static_cast<uint8_t>(value * 255 / maxValue);
        }
        break;
    }
}

TPixels UnpackToEightBits(std::string_view data, int32_t width, int32_t height, int32_t components,
                      int32_t bitsPerComponent)
{
    const size_t rowBytes = PackedRowBytes(width, components, bitsPerComponent);
    // Dividing avoids a product that could overflow; bytes beyond the last row are ignored.
    if (data.size() / rowBytes < static_cast<size_t>(height))
        throw Exception("The image data is shorter than its size says");
    TPixels pixels{width, height, components, {}};
    const size_t perRow = static_cast<size_t>(width) * static_cast<size_t>(components);
    pixels.Samples.resize(perRow * static_cast<size_t>(height));
    const auto* in = reinterpret_cast<const uint8_t*>(data.data());
    for (int32_t y = 0; y < height; ++y)
        UnpackRowToEightBits(in + static_cast<size_t>(y) * rowBytes, perRow, bitsPerComponent,
                             pixels.Samples.data() + static_cast<size_t>(y) * perRow);
    return pixels;
}

std::string PackBilevel(const TPixels& pixels)
{
    const size_t rowBytes = PackedRowBytes(pixels.Width, 1, 1);
    std::string packed(rowBytes * static_cast<size_t>(pixels.Height), '\0');
    const uint8_t* in = pixels.Samples.data();
    for (int32_t y = 0; y < pixels.Height; ++y) {
        char* row = packed.data() + static_cast<size_t>(y) * rowBytes;
        for (int32_t x = 0; x < pixels.Width; ++x) {
            // Bits are only ever set, so the row must start as zeros. Pixel 10 sets 0x20 in byte
            // 1.
            if (*in++ >= 128)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
    }
    return packed;
}

TPixels UnpackBilevel(std::string_view data, int32_t width, int32_t height)
{
    return UnpackToEightBits(data, width, height, 1, 1);
}

}  // namespace qz
