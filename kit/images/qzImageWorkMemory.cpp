#include "qzImageWorkMemory.h"

namespace qz {

namespace {

// The copies of its rows that lossless re-coding holds besides the samples: predicted (the
// packed rows give way to them), and deflated at a probe level and at the save's.
constexpr size_t kRecodedRowCopies = 3;
// A JPEG's coefficients take two bytes a sample when no component is subsampled.
constexpr size_t kCoefficientBytes = 2;
// The re-coded forms of JPEG data held at once: progressive, sequential and deflated.
constexpr size_t kRecodedJpegCopies = 3;
// Reduction holds the reduced pixels again in the JPEG coder's buffers and in the quality
// search's sample, its measure and its trial decodings.
constexpr size_t kReducedPixelCopies = 2;

}  // namespace

size_t ImageBytes(const TSampleLayout& layout)
{
    const size_t bytesPerSample = layout.BitsPerComponent > 8 ? 2 : 1;
    return layout.SampleCount() * bytesPerSample;
}

size_t RecodingWorkBytes(const TSampleLayout& layout, bool isJpeg, size_t encodedBytes)
{
    if (isJpeg)
        return layout.SampleCount() * kCoefficientBytes + kRecodedJpegCopies * encodedBytes;
    const size_t unpacked = layout.SampleCount() * sizeof(uint16_t);
    return 2 * unpacked + kRecodedRowCopies * layout.Bytes();
}

size_t ReductionWorkBytes(size_t encodedBytes, size_t reducedBytes)
{
    return encodedBytes + (1 + kReducedPixelCopies) * reducedBytes;
}

}  // namespace qz
