#include "qzImageRates.h"

#include "qzBilevelCodec.h"
#include "qzJpegCodec.h"
#include "qzNeutralColour.h"
#include "qzPDFObjects.h"
#include "qzResample.h"
#include "qzSimilarity.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

namespace qz {

namespace {

// Spread over the range the quality search chooses from (qzJpegQualitySearch.h): enough points
// to place each similarity between two of them.
constexpr int kMeasuredQualities[] = {30, 50, 70, 85, 95};
// Rates are measured on bands of rows spread over the image, this share of it, never fewer rows
// than kLeastSampledRows: a whole image's rate at a fraction of the work.
constexpr int32_t kSampledShare = 16;
constexpr int32_t kBandRows = 32;
constexpr int32_t kSeamRows = 4;
constexpr int32_t kLeastSampledRows = 128;

// Rows [first, first + count) of pixels.
TPixels rowsOf(const TPixels& pixels, int32_t first, int32_t count)
{
    const size_t rowBytes = static_cast<size_t>(pixels.Width) * pixels.Components;
    const auto from = pixels.Samples.begin() + static_cast<ptrdiff_t>(first * rowBytes);
    return TPixels{pixels.Width, count, pixels.Components,
                   std::vector<uint8_t>(from, from + static_cast<ptrdiff_t>(count * rowBytes))};
}

// Bands of kBandRows rows from top to bottom of pixels brought to width x height, evenly spaced
// and put one under the other; the whole image when it is small. Only the rows of the bands are
// resampled.
TPixels sampledRows(const TPixels& pixels, int32_t width, int32_t height)
{
    const int32_t wanted = std::max(height / kSampledShare, kLeastSampledRows);
    if (wanted >= height)
        return pixels.Width == width && pixels.Height == height ? pixels : ResampleByArea(pixels, width, height);
    const int32_t bands = std::max(wanted / kBandRows, 1);
    const double scale = static_cast<double>(pixels.Height) / height;
    const auto sourceRows = std::min(static_cast<int32_t>(std::lround(kBandRows * scale)), pixels.Height);
    TPixels sample{width, 0, pixels.Components, {}};
    for (int32_t band = 0; band < bands; ++band) {
        const auto first = static_cast<int32_t>(static_cast<int64_t>(pixels.Height - sourceRows) * band /
                                                std::max(bands - 1, 1));
        const TPixels rows = ResampleByArea(rowsOf(pixels, first, sourceRows), width, kBandRows);
        sample.Samples.insert(sample.Samples.end(), rows.Samples.begin(), rows.Samples.end());
        sample.Height += kBandRows;
    }
    return sample;
}

// The similarity of a coded sample to its source, band by band and away from where the bands
// meet: a decoder smooths colour across that seam, which the image itself does not have.
double sampleSimilarity(const TPixels& source, const TPixels& decoded)
{
    if (source.Height % kBandRows != 0 || source.Height == kBandRows)
        return StructuralSimilarity(source, decoded);
    double sum = 0;
    const int32_t bands = source.Height / kBandRows;
    for (int32_t band = 0; band < bands; ++band) {
        const int32_t first = band * kBandRows + kSeamRows;
        const int32_t count = kBandRows - 2 * kSeamRows;
        sum += StructuralSimilarity(rowsOf(source, first, count), rowsOf(decoded, first, count));
    }
    return sum / bands;
}

// The similarity and bytes a pixel of a sample of the image brought to width x height, coded at
// each measured quality.
std::vector<TImageRate::TPoint> pointsOf(const TPixels& pixels, int32_t width, int32_t height)
{
    const TPixels sample = sampledRows(pixels, width, height);
    const auto samples = static_cast<int64_t>(sample.Samples.size());
    const double count = static_cast<double>(sample.Width) * sample.Height;
    std::vector<TImageRate::TPoint> points;
    for (const int quality : kMeasuredQualities) {
        const std::string coded = EncodeJpeg(sample, quality);
        const TJpegImage decoded = DecodeJpeg(coded, -1, samples);
        points.push_back({sampleSimilarity(sample, decoded.Pixels), static_cast<double>(coded.size()) / count});
    }
    return points;
}

// The bytes a pixel of a bilevel image coded as CCITT G4, as reduction writes it.
// The bytes a pixel that keep similarity: between the two points around it, as bytes grow about
// exponentially with similarity there; the most faithful point's when none keeps it (the
// quality search stops there too), the least faithful's when all do.
double bytesAPixel(const std::vector<TImageRate::TPoint>& points, double similarity)
{
    const auto kept = std::find_if(points.begin(), points.end(), [similarity](const TImageRate::TPoint& point) {
        return point.Similarity >= similarity;
    });
    if (kept == points.end())
        return points.back().Bytes;
    if (kept == points.begin())
        return kept->Bytes;
    const TImageRate::TPoint& below = *(kept - 1);
    const double share = (similarity - below.Similarity) / (kept->Similarity - below.Similarity);
    return below.Bytes * std::pow(kept->Bytes / below.Bytes, share);
}

TImageRate::TPoint bilevelPoint(const TPixels& decoded, int32_t width, int32_t height)
{
    const TPixels pixels = sampledRows(decoded, width, height);
    const std::string coded = EncodeG4(PackBilevel(pixels), pixels.Width, pixels.Height);
    return {1.0, static_cast<double>(coded.size()) / (static_cast<double>(pixels.Width) * pixels.Height)};
}

const TqzPDFStreamObject* imageStream(const TqzPDFIndirectObject* object)
{
    const auto* stream = KindCast<TqzPDFStreamObject>(object->Value.get());
    return stream != nullptr && stream->Dictionary && stream->Data ? stream : nullptr;
}

bool reducible(const TDrawnResolution& drawn)
{
    return !drawn.Unknown && std::isfinite(drawn.X) && std::isfinite(drawn.Y);
}

std::optional<TImageRate> measure(const TqzPDFObjectStore& store, const TqzPDFStreamObject& stream,
                                  const TDrawnResolution& drawn, const std::vector<int32_t>& resolutions)
{
    if (!reducible(drawn))
        return std::nullopt;
    TImageRate rate;
    rate.Image = DescribeReducible(store, *stream.Dictionary);
    rate.Drawn = drawn;
    rate.StoredBytes = static_cast<int64_t>(stream.Data->View().size());
    if (rate.Image.What == TReducibleKind::Keep)
        return std::nullopt;
    // A mask's rows shrink with its area; it needs no measure.
    if (drawn.AsMask)
        return rate;
    const TReducibleImage& image = rate.Image;
    const bool bilevel = image.What == TReducibleKind::Bilevel;
    // Bilevel images keep twice the resolution, as reduction does.
    const double keeps = bilevel ? 2.0 : 1.0;
    const auto sizeAt = [&](int32_t dpi) {
        return std::pair{ReducedSize(image.Width, drawn.X, keeps * dpi, 1.0),
                         ReducedSize(image.Height, drawn.Y, keeps * dpi, 1.0)};
    };
    try {
        const auto [largestWidth, largestHeight] = sizeAt(*std::max_element(resolutions.begin(), resolutions.end()));
        bool wasJpeg = false;
        TPixels decoded = DecodeReducible(store, stream, image, largestWidth, largestHeight, wasJpeg);
        // Measured as it will be written: an image without colour goes gray.
        if (std::optional<TPixels> gray = bilevel ? std::nullopt : AsGrayWhenNeutral(decoded))
            decoded = std::move(*gray);
        for (const int32_t dpi : resolutions) {
            const auto [width, height] = sizeAt(dpi);
            rate.Resolutions.push_back(dpi);
            rate.Points.push_back(bilevel ? std::vector<TImageRate::TPoint>{bilevelPoint(decoded, width, height)}
                                          : pointsOf(decoded, width, height));
        }
    } catch (const std::exception&) {
        // Data reduction cannot read is written as it was; an image too large to measure is
        // left to the save, which meets it in its own time.
        return std::nullopt;
    }
    return rate;
}

}  // namespace

double TImageRate::EstimatedBytes(int32_t dpi, double similarity) const
{
    const bool lossless = Image.What == TReducibleKind::Bilevel || Drawn.AsMask;
    // Bilevel images and masks keep twice the resolution, as reduction does.
    const double ceiling = (lossless ? 2.0 : 1.0) * dpi;
    const double pixels = static_cast<double>(ReducedSize(Image.Width, Drawn.X, ceiling, 1.0)) *
                          ReducedSize(Image.Height, Drawn.Y, ceiling, 1.0);
    const double share = pixels / (static_cast<double>(Image.Width) * Image.Height);
    const auto stored = static_cast<double>(StoredBytes);
    if (Drawn.AsMask)
        return stored * share;
    // Between two resolutions measured, the rate follows the pixel count on a logarithmic scale.
    const auto above = std::find_if(Resolutions.rbegin(), Resolutions.rend(), [dpi](int32_t r) { return r >= dpi; });
    const auto below = std::find_if(Resolutions.begin(), Resolutions.end(), [dpi](int32_t r) { return r <= dpi; });
    const size_t high = above == Resolutions.rend() ? 0 : static_cast<size_t>(Resolutions.rend() - above - 1);
    const size_t low = below == Resolutions.end() ? Resolutions.size() - 1 : static_cast<size_t>(below - Resolutions.begin());
    const double highRate = bytesAPixel(Points[high], similarity);
    const double lowRate = bytesAPixel(Points[low], similarity);
    double rate = highRate;
    if (Resolutions[high] != Resolutions[low] && highRate > 0 && lowRate > 0) {
        const double share = std::log(static_cast<double>(Resolutions[high]) / dpi) /
                             std::log(static_cast<double>(Resolutions[high]) / Resolutions[low]);
        rate = highRate * std::pow(lowRate / highRate, std::clamp(share, 0.0, 1.0));
    }
    const double bytes = rate * pixels;
    // An image kept at its size is written as read unless its new form is smaller.
    return share >= 1 ? std::min(bytes, stored) : bytes;
}

double FinestImageResolution(const TImageResolutions& drawn, const TqzPDFObjectStore& store)
{
    double finest = 0;
    for (const auto& [object, resolution] : drawn) {
        const TqzPDFStreamObject* stream = imageStream(object);
        if (stream == nullptr || !reducible(resolution))
            continue;
        const TReducibleKind kind = DescribeReducible(store, *stream->Dictionary).What;
        if (kind == TReducibleKind::Keep)
            continue;
        // Bilevel images and masks keep twice the resolution.
        const double keeps = kind == TReducibleKind::Bilevel || resolution.AsMask ? 2.0 : 1.0;
        finest = std::max({finest, resolution.X / keeps, resolution.Y / keeps});
    }
    return finest;
}

TImageRates MeasureImageRates(const TqzPDFObjectStore& store, const TImageResolutions& drawn,
                              const std::vector<int32_t>& resolutions, size_t workers)
{
    const std::vector<std::pair<const TqzPDFIndirectObject*, TDrawnResolution>> images(drawn.begin(), drawn.end());
    std::vector<std::optional<TImageRate>> measured(images.size());
    std::atomic<size_t> next = 0;
    const auto work = [&] {
        for (size_t i = next++; i < images.size(); i = next++) {
            if (const TqzPDFStreamObject* stream = imageStream(images[i].first))
                measured[i] = measure(store, *stream, images[i].second, resolutions);
        }
    };
    std::vector<std::jthread> helpers;
    for (size_t i = 1; i < std::min(std::max<size_t>(workers, 1), images.size()); ++i)
        helpers.emplace_back(work);
    work();
    helpers.clear();

    TImageRates rates;
    for (std::optional<TImageRate>& rate : measured) {
        if (!rate)
            continue;
        rates.StoredBytes += rate->StoredBytes;
        rates.Images.push_back(std::move(*rate));
    }
    return rates;
}

}  // namespace qz
