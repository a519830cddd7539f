#pragma once

// The samples of an image, unpacked from its rows, and the exact ways to store them in fewer
// bits or components: every change here leaves each pixel's colour as a reader computes it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// How an image's rows are laid out: each row starts on a byte boundary.
struct TSampleLayout {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Components = 1;
    int32_t BitsPerComponent = 8;  // 1, 2, 4, 8 or 16

    size_t RowBytes() const;
    size_t Bytes() const { return RowBytes() * static_cast<size_t>(Height); }
    size_t SampleCount() const;
    // The distance the PNG predictors look back: the bytes of one pixel, rounded up.
    size_t BytesPerPixel() const;
    // Sizes that make sense and whose samples fit in memory.
    bool IsValid() const;
};

struct TSamples {
    TSampleLayout Layout;
    std::vector<uint16_t> Values;  // row by row, component by component
};

TSamples UnpackSamples(std::string_view rows, const TSampleLayout& layout);
// The rows of samples, packed at their layout's bits per component.
std::string PackSamples(const TSamples& samples);

// Whether every pixel of a three-component image has its components equal.
bool AllComponentsEqual(const TSamples& samples);
// The first component of each pixel alone.
TSamples FirstComponent(const TSamples& samples);

// The fewest bits that hold every sample scaled exactly: a sample read at b bits stands for
// value / (2^b - 1) of its range, so 8-bit samples that are all 0 or 255 mean the same at 1 bit.
int32_t FewestScaledBits(const TSamples& samples);
// The samples at bits per component, scaled to keep each one's share of the range (in place
// when they are moved in).
TSamples ScaleToBits(TSamples samples, int32_t bits);
// The fewest bits that hold every sample unscaled (palette indices).
int32_t FewestIndexBits(const TSamples& samples);

// The same questions of rows of 8-bit samples as they are packed, which need no unpacking: rows
// of a byte a sample have no padding, so the rows are the samples.
bool AllComponentsEqual(std::string_view bytes, int32_t components);
std::string FirstComponent(std::string_view bytes, int32_t components);
int32_t FewestScaledBits(std::string_view bytes);

// The colours of an 8-bit image as a palette and one index a pixel, when there are at most
// mostColors (up to the most a palette holds).
inline constexpr size_t kMostPaletteColors = 256;
struct TPalette {
    std::string Colors;  // Components bytes a colour, in index order
    TSamples Indices;    // one component, at the fewest bits that hold the indices
};
std::optional<TPalette> FindPalette(const TSamples& samples, size_t mostColors = kMostPaletteColors);

}  // namespace qz
