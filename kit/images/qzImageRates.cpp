#include "qzImageRates.h"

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
// to place each similarity between two of them, few enough to cost less than one reduction.
constexpr int kMeasuredQualities[] = {30, 45, 60, 75, 87, 95};

// The JPEG bytes a pixel that keep each similarity: interpolated between the measured qualities
// around it, at the highest one when none keeps it.
std::vector<double> ratesOf(const TPixels& pixels, const std::vector<double>& similarities)
{
    struct TPoint {
        double Similarity;
        double Bytes;
    };
    std::vector<TPoint> points;
    const auto samples = static_cast<int64_t>(pixels.Samples.size());
    for (const int quality : kMeasuredQualities) {
        const std::string coded = EncodeJpeg(pixels, quality);
        const TJpegImage decoded = DecodeJpeg(coded, -1, samples);
        points.push_back({StructuralSimilarity(pixels, decoded.Pixels), static_cast<double>(coded.size())});
    }
    std::vector<double> rates;
    const double count = static_cast<double>(pixels.Width) * pixels.Height;
    for (const double similarity : similarities) {
        const auto kept = std::find_if(points.begin(), points.end(),
                                       [similarity](const TPoint& point) { return point.Similarity >= similarity; });
        double bytes = points.back().Bytes;
        if (kept == points.begin()) {
            bytes = kept->Bytes;
        } else if (kept != points.end()) {
            const TPoint& below = *(kept - 1);
            const double share = (similarity - below.Similarity) / (kept->Similarity - below.Similarity);
            bytes = below.Bytes + share * (kept->Bytes - below.Bytes);
        }
        rates.push_back(bytes / count);
    }
    return rates;
}

std::optional<TImageRate> measure(const TqzPDFObjectStore& store, const TqzPDFStreamObject& stream,
                                  const TDrawnResolution& drawn, const std::vector<double>& similarities)
{
    if (drawn.Unknown || !std::isfinite(drawn.X) || !std::isfinite(drawn.Y) || !stream.Dictionary || !stream.Data)
        return std::nullopt;
    TImageRate rate;
    rate.Image = DescribeReducible(store, *stream.Dictionary);
    rate.Drawn = drawn;
    rate.StoredBytes = static_cast<int64_t>(stream.Data->View().size());
    if (rate.Image.What == TReducibleKind::Keep)
        return std::nullopt;
    if (rate.Image.What == TReducibleKind::Bilevel || drawn.AsMask)
        return rate;
    const TReducibleImage& image = rate.Image;
    const int32_t width = ReducedSize(image.Width, drawn.X, TImageRate::kHighRateDpi, 1.0);
    const int32_t height = ReducedSize(image.Height, drawn.Y, TImageRate::kHighRateDpi, 1.0);
    try {
        bool wasJpeg = false;
        TPixels high = DecodeReducible(store, stream, image, width, height, wasJpeg);
        if (high.Width != width || high.Height != height)
            high = ResampleByArea(high, width, height);
        // Measured as it will be written: an image without colour goes gray.
        if (std::optional<TPixels> gray = AsGrayWhenNeutral(high))
            high = std::move(*gray);
        const TPixels low = ResampleByArea(high, ReducedSize(image.Width, drawn.X, TImageRate::kLowRateDpi, 1.0),
                                           ReducedSize(image.Height, drawn.Y, TImageRate::kLowRateDpi, 1.0));
        rate.HighRate = ratesOf(high, similarities);
        rate.LowRate = ratesOf(low, similarities);
    } catch (const std::exception&) {
        // Data reduction cannot read is written as it was; an image too large to measure is
        // left to the save, which meets it in its own time.
        return std::nullopt;
    }
    return rate;
}

}  // namespace

double TImageRate::EstimatedBytes(int32_t dpi, size_t similarityIndex) const
{
    const bool lossless = Image.What == TReducibleKind::Bilevel || Drawn.AsMask;
    // Bilevel images and masks keep twice the resolution, as reduction does.
    const double ceiling = (lossless ? 2.0 : 1.0) * dpi;
    const auto pixelsAt = [this](double atDpi) {
        return static_cast<double>(ReducedSize(Image.Width, Drawn.X, atDpi, 1.0)) *
               ReducedSize(Image.Height, Drawn.Y, atDpi, 1.0);
    };
    const double pixels = pixelsAt(ceiling);
    const double share = pixels / (static_cast<double>(Image.Width) * Image.Height);
    const auto stored = static_cast<double>(StoredBytes);
    // Coded edges grow with an image's side, masks' rows with its area.
    if (lossless)
        return stored * (Image.What == TReducibleKind::Bilevel ? std::sqrt(share) : share);
    // Fewer pixels each carry more detail: the rate follows the pixel count along the line through
    // the two measured, never falling as pixels are taken away.
    const double highPixels = pixelsAt(kHighRateDpi);
    const double lowPixels = pixelsAt(kLowRateDpi);
    const double highRate = HighRate[similarityIndex];
    double slope = 0;
    if (highPixels > lowPixels && highRate > 0 && LowRate[similarityIndex] > 0)
        slope = std::clamp(std::log(LowRate[similarityIndex] / highRate) / std::log(lowPixels / highPixels), -1.0, 0.0);
    const double bytes = highRate * std::pow(pixels / highPixels, slope) * pixels;
    // An image kept at its size is written as read unless its new form is smaller.
    return share >= 1 ? std::min(bytes, stored) : bytes;
}

TImageRates MeasureImageRates(const TqzPDFObjectStore& store, const std::vector<TqzPDFIndirectObject*>& pages,
                              const std::vector<double>& similarities, size_t workers)
{
    const TImageResolutions drawn = FindImageResolutions(store, pages);
    const std::vector<std::pair<const TqzPDFIndirectObject*, TDrawnResolution>> images(drawn.begin(), drawn.end());
    std::vector<std::optional<TImageRate>> measured(images.size());
    std::atomic<size_t> next = 0;
    const auto work = [&] {
        for (size_t i = next++; i < images.size(); i = next++) {
            if (const auto* stream = KindCast<TqzPDFStreamObject>(images[i].first->Value.get()))
                measured[i] = measure(store, *stream, images[i].second, similarities);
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
        if (!rate->HighRate.empty())
            rates.HighestDpi = std::max({rates.HighestDpi, rate->Drawn.X, rate->Drawn.Y});
        rates.Images.push_back(std::move(*rate));
    }
    return rates;
}

}  // namespace qz
