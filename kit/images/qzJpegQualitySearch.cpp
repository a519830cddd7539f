#include "qzJpegQualitySearch.h"

#include "qzJpegCodec.h"
#include "qzSimilarity.h"

namespace qz {

namespace {

constexpr int kLowestQuality = 30;
constexpr int kHighestQuality = 95;

}  // namespace

std::string EncodeJpegAsFaithfulAs(const TPixels& pixels, double target)
{
    // Similarity grows with quality, so the lowest quality that keeps it is found by halving the range.
    int low = kLowestQuality;
    int high = kHighestQuality;
    int keptAt = 0;
    std::string kept;
    const TSimilarityMeter similarity(pixels);
    while (low < high) {
        const int middle = (low + high) / 2;
        std::string coded = EncodeJpeg(pixels, middle);
        const TJpegImage decoded = DecodeJpeg(coded, -1, static_cast<int64_t>(pixels.Samples.size()));
        if (similarity.Of(decoded.Pixels) >= target) {
            high = middle;
            keptAt = middle;
            kept = std::move(coded);
        } else {
            low = middle + 1;
        }
    }
    // The highest quality is never tried: it is what is left when no lower one keeps the target.
    return WithSmallerScans(pixels, high, keptAt == high ? std::move(kept) : EncodeJpeg(pixels, high));
}

}  // namespace qz
