// Undoing the predictors that PDF producers apply before Flate (or LZW)
// compression: the TIFF predictor 2 and the PNG predictors 10 to 15, whose
// rows each start with a tag byte naming the row's own filter.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Exception.h"

class TqzPDFDictObject;
class TqzPDFObjectStore;

namespace qz {

// The PNG Paeth predictor: of the left, upper and upper-left bytes, the one nearest to
// left + up - upLeft (ties in that order). Filtering and unfiltering share it.
inline uint8_t PaethPredictor(int left, int up, int upLeft)
{
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return static_cast<uint8_t>(left);
    return static_cast<uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// Parameters that make no sense, or data that does not fit them.
class EPredictorError : public Exception {
public:
    using Exception::Exception;
};

// The predictor entries of a filter's parameter dictionary, with the PDF defaults.
struct PredictorParams {
    int Predictor = 1;  // 1 none, 2 TIFF, 10..15 PNG
    int Colors = 1;
    int BitsPerComponent = 8;
    int Columns = 1;
};

inline constexpr int kNoPredictor = 1;
inline constexpr int kTiffPredictor = 2;
inline constexpr int kFirstPngPredictor = 10;
inline constexpr int kLastPngPredictor = 15;

// True when the parameters name a predictor that DecodePredictor must undo.
bool HasPredictor(const PredictorParams& params);

// The data with the predictor undone; the data unchanged for predictor 1.
// Raises EPredictorError for an unknown predictor, colors or columns below 1,
// bits per component other than 1, 2, 4, 8 or 16, a row size that overflows,
// data that is not a whole number of rows, or a PNG row tag above 4.
std::string DecodePredictor(std::string_view data, const PredictorParams& params);

// Reads /Predictor, /Colors, /BitsPerComponent and /Columns from a filter's parameter
// dictionary. An absent entry keeps its default; a null dictionary gives all defaults.
// With a store, values given by reference are followed; every value must come out an
// integer, else EPredictorError.
PredictorParams PredictorParamsOfDict(const TqzPDFDictObject* decodeParms,
                                      const TqzPDFObjectStore* store = nullptr);

}  // namespace qz
