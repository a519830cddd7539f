#pragma once

// The memory that image work holds at its peak, which it takes from the save's work budget
// before it starts (TBudgetShare::WaitFor): several workers re-coding large images at once would
// otherwise hold many times the budget. Work that needs more than the whole budget holds all of
// it, and so runs alone. The figures are upper bounds of what the work allocates, from the
// image's size (and a JPEG's header), so that they are known before the work starts.

#include "qzImageSamples.h"

#include <cstddef>
#include <cstdint>

namespace qz {

// Lossless re-coding of rows of samples: the samples unpacked at two bytes each and one changed
// copy of them, then the rows predicted and deflated twice (a probe and the result).
size_t RecodingWorkBytes(const TSampleLayout& layout);

// Lossless re-coding of JPEG data: its coefficients, held whole, and its re-coded forms.
size_t JpegRecodingWorkBytes(size_t coefficientBytes, size_t encodedBytes);

// Reduction, which decodes an image row by row into its reduced size of width x height: the data
// as read (JPEG data is copied out of its filters), the reduced pixels, and the larger of what
// the quality search and the JPEG coder hold besides them (a Flate form, made only after both,
// is given up once it grows past the JPEG form).
size_t ReductionWorkBytes(size_t encodedBytes, int32_t width, int32_t height, int32_t components);

}  // namespace qz
