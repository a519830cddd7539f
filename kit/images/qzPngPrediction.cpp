/*
 * Tries the five PNG filters on each row and writes the cheapest result behind its tag byte.
 * filterRow fills one candidate buffer per filter, cost scores it, and PredictPngRows copies the
 * winner out. The buffers are allocated once and overwritten for each row, so a winner must be
 * copied before the next row is filtered.
 */
#include "qzPngPrediction.h"

#include "qzPredictors.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qz {

namespace {

// The values are the tag bytes written to the output and also index the candidates, so their order
// must not change.
enum PngFilter : uint8_t { None, Sub, Up, Average, Paeth, FilterCount };

// Row filtered by f into out; above is the previous row (zeros for the first). Each filter has a
// loop of its own, which the compiler can vectorise.
void filterRow(PngFilter f, const uint8_t* row, const uint8_t* above, size_t n, size_t bpp, uint8_t* out)
{
    // The first pixel has no left neighbour, which counts as zero; the minimum covers rows shorter
    // than a pixel.
    const size_t head = std::min(bpp, n);
    switch (f) {
    case None:
        std::copy(row, row + n, out);
        break;
    case Sub:
        std::copy(row, row + head, out);
        for (size_t i = head; i < n; ++i)
            out[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
        break;
    case Up:
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<uint8_t>(row[i] - above[i]);
        break;
    case Average:
        for (size_t i = 0; i < head; ++i)
            out[i] = static_cast<uint8_t>(row[i] - (above[i] >> 1));
        // The sum is taken as int, so it keeps its ninth bit: 200 and 100 average to 150.
        for (size_t i = head; i < n; ++i)
            out[i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + above[i]) >> 1));
        break;
    default:
        // With nothing to the left, the Paeth predictor comes down to the byte above.
        for (size_t i = 0; i < head; ++i)
            out[i] = static_cast<uint8_t>(row[i] - above[i]);
        for (size_t i = head; i < n; ++i)
            out[i] = static_cast<uint8_t>(row[i] - PaethPredictor(row[i - bpp], above[i], above[i - bpp]));
        break;
    }
}

// Small values, positive or negative, are what Deflate finds again most often.
uint64_t cost(const uint8_t* filtered, size_t n)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        // A byte of 255 counts as -1 and costs 1, not 255.
        const auto value = static_cast<int8_t>(filtered[i]);
        sum += static_cast<uint64_t>(value < 0 ? -value : value);
    }
    return sum;
}

}  // namespace

std::string PredictPngRows(std::string_view rows, size_t rowBytes, size_t bytesPerPixel)
{
    // A partial row at the end is dropped, and a zero rowBytes gives an empty result.
    const size_t rowCount = rowBytes == 0 ? 0 : rows.size() / rowBytes;
    std::string out(rowCount * (rowBytes + 1), '\0');
    std::vector<uint8_t> zeros(rowBytes);
    std::array<std::vector<uint8_t>, FilterCount> candidates;
    for (std::vector<uint8_t>& candidate : candidates)
        candidate.resize(rowBytes);
    const uint8_t* above = zeros.data();
    auto* target = reinterpret_cast<uint8_t*>(out.data());
    for (size_t r = 0; r < rowCount; ++r) {
        const auto* row = reinterpret_cast<const uint8_t*>(rows.data()) + r * rowBytes;
        uint8_t best = None;
        uint64_t bestCost = UINT64_MAX;
        for (uint8_t f = None; f < FilterCount; ++f) {
            filterRow(static_cast<PngFilter>(f), row, above, rowBytes, bytesPerPixel, candidates[f].data());
            const uint64_t c = cost(candidates[f].data(), rowBytes);
            // On a tie the lower-numbered filter stays.
            if (c < bestCost) {
                best = f;
                bestCost = c;
            }
        }
        *target++ = best;
        target = std::copy(candidates[best].begin(), candidates[best].end(), target);
        // Prediction uses the unfiltered row, since that is what a decoder has restored by then.
        above = row;
    }
    return out;
}

}  // namespace qz
