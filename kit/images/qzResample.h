#pragma once

// Lowering an image's resolution by area averaging: each new pixel is the mean of the old pixels
// under its footprint, each weighted by the part of it that the footprint covers.

#include "qzPixels.h"

#include <deque>
#include <vector>

namespace qz {

// The pixels at width x height, each at most the source's (it never enlarges) and at least 1;
// Exception otherwise.
TPixels ResampleByArea(const TPixels& source, int32_t width, int32_t height);

// The same, fed the source one row at a time from the top, so that only the rows being made are
// held besides the result: an image decoded row by row is never held whole.
class TAreaResampler {
public:
    // Exception for a size larger than the source's or smaller than 1.
    TAreaResampler(int32_t sourceWidth, int32_t sourceHeight, int32_t components, int32_t width, int32_t height);

    // The next source row: sourceWidth * components samples.
    void AddRow(const uint8_t* row);
    // The pixels at the new size, once every source row is in.
    TPixels Take();

    struct TTap {
        int32_t Source;
        float Weight;
    };

private:
    void FinishRow();

    const int32_t FSourceHeight;
    const size_t FComponents;
    const bool FSameSize;
    std::vector<std::vector<TTap>> FColumns;
    std::vector<std::vector<TTap>> FRows;
    int32_t FNextSourceRow = 0;
    // The sums of the rows from FNextRow on that the rows added so far reach.
    int32_t FNextRow = 0;
    std::deque<std::vector<float>> FOpenRows;
    std::vector<float> FNarrowed;
    TPixels FTarget;
};

}  // namespace qz
