#pragma once

// The memory that image work holds at its peak, which it takes from the save's work budget
// before it starts (TBudgetShare::WaitFor): several workers re-coding large images at once would
// otherwise hold many times the budget. Work that needs more than the whole budget holds all of
// it, and so runs alone. The figures are upper bounds of what the work allocates, from the
// image's size alone, so that they are known before anything is decoded.

#include "qzImageSamples.h"

#include <cstddef>
#include <cstdint>

namespace qz {

// The bytes of an image's samples at eight bits or more a component (its coefficients' share
// for JPEG data): an image whose samples pass the whole budget is not worked on whole.
size_t ImageBytes(const TSampleLayout& layout);

// Lossless re-coding of rows of samples: the samples unpacked at two bytes each and one changed
// copy of them, then the rows predicted and deflated twice (a probe and the result).
// For JPEG data: its coefficients held whole, two bytes each at most, and its re-coded forms.
size_t RecodingWorkBytes(const TSampleLayout& layout, bool isJpeg, size_t encodedBytes);

// Reduction, which decodes an image row by row into its reduced size: the data as read (JPEG
// data is copied out of its filters), the reduced pixels, and those again in the JPEG coder's
// buffers and in the quality search.
size_t ReductionWorkBytes(size_t encodedBytes, size_t reducedBytes);

}  // namespace qz
