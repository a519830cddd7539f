// Undoing the predictors that PDF producers apply before Flate (or LZW)
// compression: the TIFF predictor 2 and the PNG predictors 10 to 15, whose
// rows each start with a tag byte naming the row's own filter.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Exception.h"
#include "Stages.h"

#include <memory>

namespace qz {

// The PNG Paeth predictor: of the left, upper and upper-left bytes, the one nearest to
// left + up - upLeft (ties in that order). Filtering and unfiltering share it.
// Written as selections rather than branches: on photographs which neighbour is nearest the
// estimate (left + up - upLeft) is a coin toss, and mispredicted branches took most of the time of
// undoing the predictor.
inline uint8_t PaethPredictor(int left, int up, int upLeft)
{
    const int toLeft = std::abs(up - upLeft);
    const int toUp = std::abs(left - upLeft);
    const int toUpLeft = std::abs(left + up - 2 * upLeft);
    const int upOrUpLeft = toUp <= toUpLeft ? up : upLeft;
    return static_cast<uint8_t>(toLeft <= toUp && toLeft <= toUpLeft ? left : upOrUpLeft);
}

// Parameters that make no sense, or data that does not fit them.
class EPredictorError : public Exception {
public:
    using Exception::Exception;
};

// The predictor parameters of a filter, with the PDF defaults.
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

// Rows longer than this are refused: no image is so wide, and a row is held whole.
inline constexpr size_t kMaxPredictorRowBytes = size_t{16} << 20;

// Undoes the predictor a row at a time; passes the data on unchanged for predictor 1.
// Raises EPredictorError for an unknown predictor, colors or columns below 1, bits per
// component other than 1, 2, 4, 8 or 16, a row size that overflows, data that is not a whole
// number of rows or has rows longer than kMaxPredictorRowBytes, or a PNG row tag above 4.
std::unique_ptr<TStage> MakePredictorDecoder(TStage& next, const PredictorParams& params);

// The bytes of one row of predicted data, PNG tag byte included; raises EPredictorError for the
// parameters MakePredictorDecoder refuses.
size_t PredictedRowSize(const PredictorParams& params);

// The whole of data through MakePredictorDecoder.
std::string DecodePredictor(std::string_view data, const PredictorParams& params);

}  // namespace qz
