#include "qzJpegQualitySearch.h"

#include "qzJpegCodec.h"
#include "qzSimilarity.h"

#include <optional>

namespace qz {

namespace {

constexpr int kLowestQuality = 30;
constexpr int kHighestQuality = 95;
// A large image's quality is searched on bands of its rows spread evenly over it, one row in
// kSampleShare: the similarity is a mean over the picture, which the bands estimate, and the
// search codes them in a fraction of the time. Bands of 32 rows meet on the edges of JPEG's
// blocks even with the colour at half resolution, so no block of the sample spans two bands.
constexpr int64_t kSampledFromPixels = int64_t{1} << 20;
constexpr int32_t kBandRows = 32;
constexpr int32_t kSampleShare = 4;

// Whether the search measures an image of width x height on bands of its rows.
bool measuredOnBands(int32_t width, int32_t height)
{
    return int64_t{width} * height >= kSampledFromPixels && height >= kBandRows * kSampleShare;
}

// The bands of rows the search measures a large image on, stacked; nothing for an image measured whole.
std::optional<TPixels> sampledRows(const TPixels& pixels)
{
    if (!measuredOnBands(pixels.Width, pixels.Height))
        return std::nullopt;
    const int32_t bands = pixels.Height / (kBandRows * kSampleShare);
    const int32_t spacing = pixels.Height / bands;
    const size_t rowBytes = static_cast<size_t>(pixels.Width) * static_cast<size_t>(pixels.Components);
    TPixels sample{pixels.Width, bands * kBandRows, pixels.Components, {}};
    sample.Samples.reserve(static_cast<size_t>(sample.Height) * rowBytes);
    for (int32_t band = 0; band < bands; ++band) {
        const auto first =
            pixels.Samples.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(band * spacing) * rowBytes);
        sample.Samples.insert(sample.Samples.end(), first, first + static_cast<ptrdiff_t>(kBandRows * rowBytes));
    }
    return sample;
}

// The lowest quality whose decoded pixels keep target, found by halving the range: similarity grows
// with quality. The highest quality is never tried: it is what is left when no lower one keeps
// the target. Each trial's pixels and their measure reuse the memory of the one before.
int lowestFaithfulQuality(const TPixels& pixels, double target)
{
    const std::optional<TPixels> sample = sampledRows(pixels);
    const TPixels& searched = sample ? *sample : pixels;
    TSimilarityMeter similarity(searched);
    TPixels decoded;
    int low = kLowestQuality;
    int high = kHighestQuality;
    while (low < high) {
        const int middle = (low + high) / 2;
        const std::string coded = EncodeJpeg(searched, middle, TJpegScans::SequentialForMeasure);
        decoded = DecodeJpeg(coded, -1, static_cast<int64_t>(searched.Samples.size()), 0, 0,
                             std::move(decoded.Samples))
                      .Pixels;
        if (similarity.Of(decoded) >= target)
            high = middle;
        else
            low = middle + 1;
    }
    return high;
}

}  // namespace

size_t QualitySearchWorkBytes(int32_t width, int32_t height, int32_t components)
{
    const bool onBands = measuredOnBands(width, height);
    const int32_t rows = onBands ? height / (kBandRows * kSampleShare) * kBandRows : height;
    const size_t measured = static_cast<size_t>(width) * static_cast<size_t>(rows) * static_cast<size_t>(components);
    // The bands copied out, a trial's decoding, and for RGB both in brightness and colour differences.
    return (onBands ? measured : 0) + measured + (components == 3 ? 2 * measured : 0);
}

std::string EncodeJpegAsFaithfulAs(const TPixels& pixels, double target)
{
    const int quality = lowestFaithfulQuality(pixels, target);
    return WithSmallerScans(pixels, quality, EncodeJpeg(pixels, quality));
}

}  // namespace qz
