#include "qzPngPrediction.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace qz {

namespace {

enum PngFilter : uint8_t { None, Sub, Up, Average, Paeth, FilterCount };

uint8_t paeth(int left, int up, int upLeft)
{
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return static_cast<uint8_t>(left);
    return static_cast<uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// The byte filter f makes of row[i]; above is the previous row (zeros for the first).
inline uint8_t filtered(PngFilter f, const uint8_t* row, const uint8_t* above, size_t i, size_t bpp)
{
    const int left = i >= bpp ? row[i - bpp] : 0;
    const int upLeft = i >= bpp ? above[i - bpp] : 0;
    switch (f) {
    case Sub:
        return static_cast<uint8_t>(row[i] - left);
    case Up:
        return static_cast<uint8_t>(row[i] - above[i]);
    case Average:
        return static_cast<uint8_t>(row[i] - ((left + above[i]) >> 1));
    case Paeth:
        return static_cast<uint8_t>(row[i] - paeth(left, above[i], upLeft));
    default:
        return row[i];
    }
}

// Small values, positive or negative, are what Deflate finds again most often.
inline uint32_t cost(uint8_t value)
{
    return value < 128 ? value : 256u - value;
}

}  // namespace

std::string PredictPngRows(std::string_view rows, size_t rowBytes, size_t bytesPerPixel)
{
    const size_t rowCount = rowBytes == 0 ? 0 : rows.size() / rowBytes;
    std::string out(rowCount * (rowBytes + 1), '\0');
    const std::string zeros(rowBytes, '\0');
    const auto* above = reinterpret_cast<const uint8_t*>(zeros.data());
    auto* target = reinterpret_cast<uint8_t*>(out.data());
    for (size_t r = 0; r < rowCount; ++r) {
        const auto* row = reinterpret_cast<const uint8_t*>(rows.data()) + r * rowBytes;
        std::array<uint64_t, FilterCount> sums{};
        for (size_t i = 0; i < rowBytes; ++i) {
            for (uint8_t f = None; f < FilterCount; ++f)
                sums[f] += cost(filtered(static_cast<PngFilter>(f), row, above, i, bytesPerPixel));
        }
        uint8_t best = None;
        for (uint8_t f = Sub; f < FilterCount; ++f) {
            if (sums[f] < sums[best])
                best = f;
        }
        *target++ = best;
        for (size_t i = 0; i < rowBytes; ++i)
            *target++ = filtered(static_cast<PngFilter>(best), row, above, i, bytesPerPixel);
        above = row;
    }
    return out;
}

}  // namespace qz
