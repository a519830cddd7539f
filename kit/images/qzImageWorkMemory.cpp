#include "qzImageWorkMemory.h"

namespace qz {

namespace {

// The copies of its rows that lossless re-coding holds besides the samples: predicted (the
// packed rows give way to them), and deflated at a probe level and at the save's.
constexpr size_t kRecodedRowCopies = 3;
// The re-coded forms of JPEG data held at once: progressive, sequential and deflated.
constexpr size_t kRecodedJpegCopies = 3;
// Reduction holds the reduced pixels again in the JPEG coder's buffers and in the quality
// search's sample, its measure and its trial decodings.
constexpr size_t kReducedPixelCopies = 2;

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

size_t ReductionWorkBytes(size_t encodedBytes, size_t reducedBytes)
{
    return encodedBytes + (1 + kReducedPixelCopies) * reducedBytes;
}

}  // namespace qz
