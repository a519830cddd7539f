#include "qzImageWorkMemory.h"

#include "qzJpegQualitySearch.h"

#include <algorithm>

namespace qz {

namespace {

// The copies of its rows that lossless re-coding holds besides the samples: predicted (the
// packed rows give way to them), and deflated at a probe level and at the save's.
constexpr size_t kRecodedRowCopies = 3;
// The re-coded forms of JPEG data held at once: progressive, sequential and deflated.
constexpr size_t kRecodedJpegCopies = 3;

}  // namespace

size_t RecodingWorkBytes(const TSampleLayout& layout)
{
    const size_t unpacked = layout.SampleCount() * sizeof(uint16_t);
    return 2 * unpacked + kRecodedRowCopies * layout.Bytes();
}

size_t JpegRecodingWorkBytes(size_t coefficientBytes, size_t encodedBytes)
{
    return coefficientBytes + kRecodedJpegCopies * encodedBytes;
}

size_t ReductionWorkBytes(size_t encodedBytes, int32_t width, int32_t height, int32_t components)
{
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t reduced = pixels * static_cast<size_t>(components);
    // The JPEG coder holds its coefficients whole for optimised tables and progressive scans, two
    // bytes each: one a sample for gray and CMYK, half of those for RGB, whose colour it codes at
    // half resolution each way.
    const size_t coefficients = 2 * (components == 3 ? pixels * 3 / 2 : reduced);
    return encodedBytes + reduced + std::max(coefficients, QualitySearchWorkBytes(width, height, components));
}

}  // namespace qz
