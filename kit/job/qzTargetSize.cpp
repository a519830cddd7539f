#include "qzTargetSize.h"

#include "qzImageRates.h"
#include "qzPDFDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qz {

namespace {

// From near the look of the original down to where JPEG blocks begin to show, in steps small
// enough that each takes no more than about a fifth of the bytes away.
const std::vector<double> kSimilarities{0.99, 0.98, 0.97, 0.96, 0.95, 0.94, 0.93, 0.92, 0.91, 0.90, 0.89, 0.88, 0.87,
                                        0.86, 0.85, 0.84, 0.83, 0.82, 0.80, 0.78, 0.76, 0.73, 0.70};
// Each resolution step keeps this share of the one before: about three quarters of the pixels,
// no more than the share of a target a fitted file may leave unused.
constexpr double kDpiStep = 0.87;
// Re-coding images without loss rarely halves a file: a target below that share of the input
// is not tried losslessly.
constexpr double kLosslessReach = 0.5;
// The first estimate aims a little under the target: a miss costs one more save.
constexpr double kEstimateMargin = 0.97;

size_t similarityIndex(double similarity)
{
    return static_cast<size_t>(std::find(kSimilarities.begin(), kSimilarities.end(), similarity) -
                               kSimilarities.begin());
}

// The output's size under each step, estimated from the images' rates; what is not an image
// reduction may change counts as it was read.
std::vector<double> estimatesFor(const std::vector<TFidelityStep>& ladder, const TImageRates& rates, int64_t inputSize)
{
    const auto rest = static_cast<double>(std::max<int64_t>(inputSize - rates.StoredBytes, 0));
    std::vector<double> estimates;
    for (const TFidelityStep& step : ladder) {
        double bytes = rest;
        for (const TImageRate& image : rates.Images)
            bytes += image.EstimatedBytes(step.Dpi, similarityIndex(step.Similarity));
        estimates.push_back(bytes);
    }
    return estimates;
}

// The first step from `from` on whose estimate, scaled by correction, fits within limit; the
// last step when none does.
size_t firstFitting(const std::vector<double>& estimates, size_t from, double correction, double limit)
{
    for (size_t step = from; step < estimates.size(); ++step) {
        if (estimates[step] * correction <= limit)
            return step;
    }
    return estimates.size() - 1;
}

}  // namespace

std::string ByteSizeText(int64_t bytes)
{
    constexpr double kKilo = 1e3;
    constexpr double kMega = 1e6;
    const auto size = static_cast<double>(bytes);
    char text[32];
    if (size >= kMega)
        std::snprintf(text, sizeof text, "%.3g MB", size / kMega);
    else if (size >= kKilo)
        std::snprintf(text, sizeof text, "%.3g kB", size / kKilo);
    else
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
    return text;
}

std::string FitSettingsText(const TTargetFit& fit)
{
    if (fit.Lossless)
        return "images re-coded without loss";
    char settings[64];
    std::snprintf(settings, sizeof settings, "images at %d dpi, similarity %.2f", fit.Dpi, fit.Similarity);
    return settings;
}

std::string TargetFitText(const TTargetFit& fit)
{
    return "target " + ByteSizeText(fit.Target) + ": " + FitSettingsText(fit);
}

std::vector<TFidelityStep> FidelityLadder(int32_t top, int32_t floorDpi)
{
    std::vector<int32_t> resolutions{std::max(top, floorDpi)};
    while (resolutions.back() > floorDpi)
        resolutions.push_back(std::max(static_cast<int32_t>(std::lround(resolutions.back() * kDpiStep)), floorDpi));
    // The two come down together, each by its share of its own range; the similarity goes first.
    std::vector<TFidelityStep> ladder{{resolutions.front(), kSimilarities.front()}};
    size_t resolution = 0;
    size_t similarity = 0;
    const auto progress = [](size_t done, size_t count) { return static_cast<double>(done + 1) / count; };
    while (resolution + 1 < resolutions.size() || similarity + 1 < kSimilarities.size()) {
        const bool lowerSimilarity = similarity + 1 < kSimilarities.size() &&
                                     (resolution + 1 == resolutions.size() ||
                                      progress(similarity, kSimilarities.size()) <=
                                          progress(resolution, resolutions.size()));
        ++(lowerSimilarity ? similarity : resolution);
        ladder.push_back({resolutions[resolution], kSimilarities[similarity]});
    }
    return ladder;
}

TTargetSave SaveWithinSize(TqzPDFDocument& document, int64_t target, int64_t inputSize, const TImageOptions& images,
                           int32_t floorDpi, size_t workers, const TSaveUnder& save)
{
    const auto limit = static_cast<double>(target);
    const auto fits = [target](const TSavedForm& form) { return static_cast<int64_t>(form.Bytes.size()) <= target; };
    TTargetFit fit;
    fit.Target = target;
    if (static_cast<double>(inputSize) * kLosslessReach <= limit) {
        TImageOptions lossless = images;
        lossless.Mode = TImageMode::Lossless;
        TSavedForm form = save(lossless);
        if (fits(form)) {
            fit.Lossless = fit.Reached = true;
            return {std::move(form), fit};
        }
    }

    const TImageResolutions drawn = FindImageResolutions(*document.ObjectStore, document.Pages);
    const auto finest = static_cast<int32_t>(std::ceil(FinestImageResolution(drawn, *document.ObjectStore)));
    const std::vector<TFidelityStep> ladder =
        FidelityLadder(images.DpiIsCeiling ? std::min(images.Dpi, finest) : finest, floorDpi);
    std::vector<int32_t> resolutions;
    for (const TFidelityStep& step : ladder) {
        if (resolutions.empty() || resolutions.back() != step.Dpi)
            resolutions.push_back(step.Dpi);
    }
    const TImageRates rates = MeasureImageRates(*document.ObjectStore, drawn, resolutions, kSimilarities, workers);
    const std::vector<double> estimates = estimatesFor(ladder, rates, inputSize);
    const auto saveAt = [&](size_t step) {
        TImageOptions reduce = images;
        reduce.Mode = TImageMode::Reduce;
        reduce.Dpi = ladder[step].Dpi;
        reduce.DpiIsCeiling = true;
        reduce.JpegQuality = TImageOptions::kAutoJpegQuality;
        reduce.Similarity = ladder[step].Similarity;
        return save(reduce);
    };

    size_t chosen = firstFitting(estimates, 0, 1.0, limit * kEstimateMargin);
    TSavedForm form = saveAt(chosen);
    // What the save measured corrects the estimates, and the choice with them.
    double correction = static_cast<double>(form.Bytes.size()) / estimates[chosen];
    if (fits(form)) {
        const size_t finerStep = firstFitting(estimates, 0, correction, limit);
        if (finerStep < chosen) {
            TSavedForm finer = saveAt(finerStep);
            if (fits(finer)) {
                chosen = finerStep;
                form = std::move(finer);
            }
        }
    }
    // A miss corrects the estimates by the square root of its factor: where a similarity sits on
    // a cliff of the images' rates, the whole factor would jump far below the target.
    while (!fits(form) && chosen + 1 < ladder.size()) {
        chosen = firstFitting(estimates, chosen + 1, std::sqrt(correction), limit * kEstimateMargin);
        form = saveAt(chosen);
        correction = static_cast<double>(form.Bytes.size()) / estimates[chosen];
    }
    fit.Dpi = ladder[chosen].Dpi;
    fit.Similarity = ladder[chosen].Similarity;
    fit.Reached = fits(form);
    return {std::move(form), fit};
}

}  // namespace qz
