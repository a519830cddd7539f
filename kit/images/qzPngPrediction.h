#pragma once

// Image rows filtered with the PNG predictors before Deflate (the /Predictor 15 form of a Flate
// stream): each row names its own filter in a leading tag byte, so each row gets the one under
// which it deflates best.

#include <cstddef>
#include <string>
#include <string_view>

namespace qz {

// rows holds whole rows of rowBytes each; bytesPerPixel is the distance to the byte the
// predictors compare with (one for samples narrower than a byte). Each row's filter is the one
// whose output has the least sum of absolute values, read as signed bytes.
std::string PredictPngRows(std::string_view rows, size_t rowBytes, size_t bytesPerPixel);

}  // namespace qz
