#include "qzImageDeflate.h"

#include "qzPngPrediction.h"
#include "qzSmallestDeflate.h"

#include <algorithm>

namespace qz {

namespace {

// Lazy matching. On the packed bits of black-and-white scans it comes out 5-15% smaller than the
// near-optimal parser of the levels above, in a fiftieth of the time (measured on 300 dpi pages).
constexpr int32_t kLazyLevel = 9;
// The near-optimal parser at its fastest: on continuous-tone samples 3-6% smaller than lazy
// matching, and a quarter of the strongest level's time for 3% more bytes.
constexpr int32_t kNearOptimalLevel = 10;
constexpr int32_t kStrongestLevel = 12;
// Rows up to this size are deflated whole at the lazy and the strongest level, the smaller kept:
// both take well under a second.
constexpr size_t kWholeTrialBytes = size_t{1} << 20;
// A larger image is judged on bands of rows spread over its height (pages of text are dense in
// some parts and blank in others), about this many bytes in all.
constexpr size_t kBands = 8;
constexpr size_t kSampleBytes = size_t{256} << 10;
// What the bands must promise to save on the data as read for the image to be deflated again:
// photos a PNG encoder deflated well already come out within a few percent of what was read.
constexpr uint64_t kPayingPercent = 97;
// Bands stand for the whole only where the image is alike throughout, as photos are: bands that
// deflate to less than this share of their bytes (pages of text, blank in parts and dense in
// others) say too little, and such rows deflate whole in little time.
constexpr uint64_t kAlikeDivisor = 10;

// Rows as Deflate is to see them: through the predictors, or as they are.
class PreparedRows {
public:
    PreparedRows(std::string_view rows, size_t rowBytes, size_t bytesPerPixel, bool predicted)
    {
        if (predicted) {
            FPredicted = PredictPngRows(rows, rowBytes, bytesPerPixel);
            FView = FPredicted;
        } else {
            FView = rows;
        }
    }
    std::string_view View() const { return FView; }

private:
    std::string FPredicted;
    std::string_view FView;
};

// Whole rows from bands spread evenly over the image, one after the other.
std::string sampleRows(std::string_view rows, size_t rowBytes)
{
    std::string sample;
    for (const auto& [first, count] : SampleBands(rows.size() / rowBytes, rowBytes))
        sample.append(rows.substr(first * rowBytes, count * rowBytes));
    return sample;
}

TDeflatedRows deflated(std::string_view data, int32_t level)
{
    return {DeflateWithLibdeflate(data, level), level};
}

}  // namespace

std::optional<TDeflatedRows> DeflateImageRows(std::string_view rows, size_t rowBytes, size_t bytesPerPixel,
                                              bool predicted, size_t encoded)
{
    if (rowBytes == 0 || rows.size() < rowBytes)
        return std::nullopt;
    if (rows.size() <= kWholeTrialBytes) {
        const PreparedRows data(rows, rowBytes, bytesPerPixel, predicted);
        TDeflatedRows lazy = deflated(data.View(), kLazyLevel);
        TDeflatedRows strongest = deflated(data.View(), kStrongestLevel);
        return lazy.Data.size() <= strongest.Data.size() ? std::move(lazy) : std::move(strongest);
    }
    const std::optional<int32_t> level =
        DeflateLevelForRows(sampleRows(rows, rowBytes), rowBytes, bytesPerPixel, predicted, rows.size(), encoded);
    if (!level)
        return std::nullopt;
    const PreparedRows data(rows, rowBytes, bytesPerPixel, predicted);
    return deflated(data.View(), *level);
}

std::optional<int32_t> DeflateLevelForRows(std::string_view sample, size_t rowBytes, size_t bytesPerPixel,
                                           bool predicted, size_t totalBytes, size_t encoded)
{
    if (sample.empty())
        return kNearOptimalLevel;
    const PreparedRows band(sample, rowBytes, bytesPerPixel, predicted);
    const size_t lazyBand = DeflateWithLibdeflate(band.View(), kLazyLevel).size();
    const size_t nearOptimalBand = DeflateWithLibdeflate(band.View(), kNearOptimalLevel).size();
    const uint64_t bandBest = std::min(lazyBand, nearOptimalBand);
    const bool alike = bandBest * kAlikeDivisor >= sample.size();
    if (alike && bandBest * totalBytes / sample.size() >= encoded / 100 * kPayingPercent)
        return std::nullopt;
    return lazyBand <= nearOptimalBand ? kLazyLevel : kNearOptimalLevel;
}

std::vector<std::pair<size_t, size_t>> SampleBands(size_t rowCount, size_t rowBytes)
{
    const size_t bandRows = std::max<size_t>(1, std::min(kSampleBytes / kBands / rowBytes, rowCount / kBands));
    std::vector<std::pair<size_t, size_t>> bands;
    for (size_t band = 0; band < kBands; ++band)
        bands.emplace_back(rowCount * band / kBands, bandRows);
    return bands;
}

}  // namespace qz
