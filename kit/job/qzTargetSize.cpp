#include "qzTargetSize.h"

#include "qzImageRates.h"
#include "qzPDFDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace qz {

namespace {

// From near the look of the original down to where JPEG blocks begin to show, in steps small
// enough that each takes no more than about a fifth of the bytes away. Colour images measured
// brightness first reach 0.99 near quality 90 and keep 0.90 even at 30, so the top is finely
// stepped; gray images and line art go further down.
const std::vector<double> kSimilarities{0.998, 0.995, 0.99, 0.985, 0.98, 0.975, 0.97, 0.965, 0.96, 0.955, 0.95,
                                        0.94,  0.93,  0.92, 0.91,  0.90, 0.88,  0.86, 0.84,  0.82, 0.80, 0.76,
                                        0.73,  0.70};
// Each resolution step keeps this share of the one before: about three quarters of the pixels,
// no more than the share of a target a fitted file may leave unused.
constexpr double kDpiStep = 0.87;
// Re-coding images without loss rarely halves a file: a target below that share of the input
// is not tried losslessly.
constexpr double kLosslessReach = 0.5;
// Estimates aim a little under the target: a miss costs one more save.
constexpr double kEstimateMargin = 0.97;

// One step of the search: every image under Dpi, its JPEG data keeping Similarity.
struct TFidelityStep {
    int32_t Dpi;
    double Similarity;
};

// The steps from the most faithful to the floor: from top (the finest an image keeps, or the
// user's ceiling) down to floorDpi.
std::vector<TFidelityStep> fidelityLadder(int32_t top, int32_t floorDpi)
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

// Where two steps are further apart than this share, a step halfway between them is put in, up to
// kMostSplits times: a similarity or resolution sitting on a cliff of the images' rates would
// otherwise leave much of a target unused.
constexpr double kLeastStepShare = 0.8;
constexpr int kMostSplits = 3;

// The document's size under a step: the rest of the file, which reduction does not change, and the
// images' estimates scaled by what a save measured of them.
class TSizeModel {
public:
    TSizeModel(const TImageRates& rates, int64_t inputSize)
        : FRates(rates), FRest(static_cast<double>(std::max<int64_t>(inputSize - rates.StoredBytes, 0)))
    {
    }

    double Images(const TFidelityStep& step) const
    {
        double bytes = 0;
        for (const TImageRate& image : FRates.Images)
            bytes += image.EstimatedBytes(step.Dpi, step.Similarity);
        return bytes;
    }
    double Bytes(const TFidelityStep& step) const { return FRest + FImageScale * Images(step); }
    // What the images came to in a save under step, against what they were read as.
    void Learn(const TFidelityStep& step, const TSavedForm& form)
    {
        const auto total = static_cast<double>(form.Bytes.size());
        const double images =
            std::clamp(static_cast<double>(FRates.StoredBytes - form.Images.BytesSaved), 1.0, total);
        FRest = total - images;
        FImageScale = images / std::max(Images(step), 1.0);
    }

private:
    const TImageRates& FRates;
    double FRest;
    double FImageScale = 1;
};

// ladder with steps put in where its steps are far apart.
std::vector<TFidelityStep> refined(std::vector<TFidelityStep> ladder, const TSizeModel& model)
{
    for (int split = 0; split < kMostSplits; ++split) {
        std::vector<TFidelityStep> finer{ladder.front()};
        for (size_t step = 1; step < ladder.size(); ++step) {
            const TFidelityStep& above = ladder[step - 1];
            const TFidelityStep& below = ladder[step];
            if (model.Bytes(below) < kLeastStepShare * model.Bytes(above) && above.Dpi - below.Dpi != 1)
                finer.push_back({(above.Dpi + below.Dpi + 1) / 2, (above.Similarity + below.Similarity) / 2});
            finer.push_back(below);
        }
        ladder = std::move(finer);
    }
    return ladder;
}

// The first step from `from` on whose estimate fits within limit; the last step when none does.
size_t firstFitting(const std::vector<TFidelityStep>& ladder, const TSizeModel& model, size_t from, double limit)
{
    for (size_t step = from; step < ladder.size(); ++step) {
        if (model.Bytes(ladder[step]) <= limit)
            return step;
    }
    return ladder.size() - 1;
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
    // A similarity put in between two steps has a third decimal; the others show two.
    char similarity[16];
    std::snprintf(similarity, sizeof similarity, "%.3f", fit.Similarity);
    std::string shown = similarity;
    if (shown.back() == '0')
        shown.pop_back();
    return "images at " + std::to_string(fit.Dpi) + " dpi, similarity " + shown;
}

std::string TargetFitText(const TTargetFit& fit)
{
    return "target " + ByteSizeText(fit.Target) + ": " + FitSettingsText(fit);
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
    const std::vector<TFidelityStep> steps =
        fidelityLadder(images.DpiIsCeiling ? std::min(images.Dpi, finest) : finest, floorDpi);
    std::vector<int32_t> resolutions;
    for (const TFidelityStep& step : steps) {
        if (resolutions.empty() || resolutions.back() != step.Dpi)
            resolutions.push_back(step.Dpi);
    }
    const TImageRates rates = MeasureImageRates(*document.ObjectStore, drawn, resolutions, workers);
    TSizeModel model(rates, inputSize);
    const std::vector<TFidelityStep> ladder = refined(steps, model);
    const auto saveAt = [&](size_t step) {
        TImageOptions reduce = images;
        reduce.Mode = TImageMode::Reduce;
        reduce.Dpi = ladder[step].Dpi;
        reduce.DpiIsCeiling = true;
        reduce.JpegQuality = TImageOptions::kAutoJpegQuality;
        reduce.Similarity = ladder[step].Similarity;
        TSavedForm form = save(reduce);
        model.Learn(ladder[step], form);
        return form;
    };

    // Each save corrects the estimates, and the choice with them: a miss moves down to the step
    // they now say fits; once a step fits, the most faithful one above it that they say fits as
    // well is tried, once.
    size_t chosen = firstFitting(ladder, model, 0, limit * kEstimateMargin);
    size_t tooLarge = 0;  // steps above this one are known not to fit
    TSavedForm form = saveAt(chosen);
    while (!fits(form) && chosen + 1 < ladder.size()) {
        tooLarge = chosen + 1;
        chosen = firstFitting(ladder, model, tooLarge, limit * kEstimateMargin);
        form = saveAt(chosen);
    }
    if (fits(form)) {
        const size_t finerStep = firstFitting(ladder, model, tooLarge, limit * kEstimateMargin);
        if (finerStep < chosen) {
            TSavedForm finer = saveAt(finerStep);
            if (fits(finer)) {
                chosen = finerStep;
                form = std::move(finer);
            }
        }
    }
    fit.Dpi = ladder[chosen].Dpi;
    fit.Similarity = ladder[chosen].Similarity;
    fit.Reached = fits(form);
    return {std::move(form), fit};
}

}  // namespace qz
