#include "qzSimilarity.h"

#include "Exception.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace qz {

namespace {

constexpr int32_t kWindow = 8;
constexpr int32_t kStep = 4;
// The stabilising constants of the index's definition for samples of 0..255: (0.01 * 255)^2 and
// (0.03 * 255)^2.
constexpr double kLuminanceConstant = 6.5025;
constexpr double kContrastConstant = 58.5225;
// How much brightness and the two colour differences count in a colour image's similarity: the
// eye sees detail in brightness far more than in colour, which JPEG codes at half resolution.
constexpr double kLumaWeight = 6.0 / 8;
constexpr double kChromaWeight = 1.0 / 8;

// The sums a window's SSIM is made of, over the samples a of one image and b of the other. They
// are whole numbers, so sums of parts add up to exactly the sum of the whole.
struct TWindowSums {
    int64_t A = 0, B = 0, AA = 0, BB = 0, AB = 0;

    TWindowSums& operator+=(const TWindowSums& other)
    {
        A += other.A;
        B += other.B;
        AA += other.AA;
        BB += other.BB;
        AB += other.AB;
        return *this;
    }
};

// The sums over the rectangle at (left, top) in one component.
TWindowSums sumsOver(const TPixels& first, const TPixels& second, int32_t component, int32_t left, int32_t top,
                     int32_t width, int32_t height)
{
    TWindowSums sums;
    for (int32_t y = top; y < top + height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(first.Width);
        for (int32_t x = left; x < left + width; ++x) {
            const size_t at = (row + static_cast<size_t>(x)) * static_cast<size_t>(first.Components) +
                              static_cast<size_t>(component);
            const int64_t a = first.Samples[at];
            const int64_t b = second.Samples[at];
            sums.A += a;
            sums.B += b;
            sums.AA += a * a;
            sums.BB += b * b;
            sums.AB += a * b;
        }
    }
    return sums;
}

// The SSIM of a window of count samples.
double similarityOf(const TWindowSums& sums, int32_t count)
{
    const double meanA = static_cast<double>(sums.A) / count;
    const double meanB = static_cast<double>(sums.B) / count;
    const double varianceA = static_cast<double>(sums.AA) / count - meanA * meanA;
    const double varianceB = static_cast<double>(sums.BB) / count - meanB * meanB;
    const double covariance = static_cast<double>(sums.AB) / count - meanA * meanB;
    return ((2 * meanA * meanB + kLuminanceConstant) * (2 * covariance + kContrastConstant)) /
           ((meanA * meanA + meanB * meanB + kLuminanceConstant) * (varianceA + varianceB + kContrastConstant));
}

// Window starts from 0 to the last that fits, the last one flush with the edge.
std::vector<int32_t> windowStarts(int32_t size, int32_t window)
{
    std::vector<int32_t> starts;
    for (int32_t start = 0; start + window < size; start += kStep)
        starts.push_back(start);
    starts.push_back(size - window);
    return starts;
}

// The sums of one row of blocks a step square, each sample read once.
void sumBlockRow(const TPixels& first, const TPixels& second, int32_t component, int32_t down,
                 std::vector<TWindowSums>& blocks)
{
    std::fill(blocks.begin(), blocks.end(), TWindowSums{});
    const auto stride = static_cast<size_t>(first.Components);
    for (int32_t y = down * kStep; y < (down + 1) * kStep; ++y) {
        const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(first.Width) * stride +
                                static_cast<size_t>(component);
        const uint8_t* a = first.Samples.data() + rowStart;
        const uint8_t* b = second.Samples.data() + rowStart;
        for (TWindowSums& sums : blocks) {
            for (int32_t x = 0; x < kStep; ++x, a += stride, b += stride) {
                sums.A += *a;
                sums.B += *b;
                sums.AA += int64_t{*a} * *a;
                sums.BB += int64_t{*b} * *b;
                sums.AB += int64_t{*a} * *b;
            }
        }
    }
}

// The mean SSIM of the windows of one component. Windows step by half their size, so the sums of
// blocks of a step square make up every window that starts on a block, from the two rows of
// blocks it covers, which move down with the windows; only the last window of a row or column,
// flush with the edge, is summed on its own.
double componentSimilarity(const TPixels& first, const TPixels& second, int32_t component)
{
    // An image smaller than a window is one window.
    const int32_t windowWidth = std::min(kWindow, first.Width);
    const int32_t windowHeight = std::min(kWindow, first.Height);
    const std::vector<int32_t> lefts = windowStarts(first.Width, windowWidth);
    const std::vector<int32_t> tops = windowStarts(first.Height, windowHeight);
    const bool whole = windowWidth == kWindow && windowHeight == kWindow;
    const auto blocksAcross = static_cast<size_t>(whole ? first.Width / kStep : 0);
    std::vector<TWindowSums> upper(blocksAcross);
    std::vector<TWindowSums> lower(blocksAcross);
    int32_t upperDown = -1;  // the row of blocks upper holds; lower holds the one below it

    double sum = 0;
    for (int32_t top : tops) {
        const bool onBlocks = whole && top % kStep == 0;
        if (onBlocks) {
            const int32_t down = top / kStep;
            if (upperDown >= 0 && down == upperDown + 1) {
                std::swap(upper, lower);
                sumBlockRow(first, second, component, down + 1, lower);
            } else if (down != upperDown) {
                sumBlockRow(first, second, component, down, upper);
                sumBlockRow(first, second, component, down + 1, lower);
            }
            upperDown = down;
        }
        for (int32_t left : lefts) {
            TWindowSums window;
            if (onBlocks && left % kStep == 0) {
                const auto across = static_cast<size_t>(left / kStep);
                window += upper[across];
                window += upper[across + 1];
                window += lower[across];
                window += lower[across + 1];
            } else {
                window = sumsOver(first, second, component, left, top, windowWidth, windowHeight);
            }
            sum += similarityOf(window, windowWidth * windowHeight);
        }
    }
    return sum / static_cast<double>(lefts.size() * tops.size());
}

// The mean SSIM of the windows of each component.
std::vector<double> componentSimilarities(const TPixels& first, const TPixels& second)
{
    std::vector<double> similarities;
    for (int32_t component = 0; component < first.Components; ++component)
        similarities.push_back(componentSimilarity(first, second, component));
    return similarities;
}

uint8_t clampedSample(double value)
{
    return static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
}

// RGB samples as brightness and two colour differences, as JPEG converts them, into converted
// (whose memory serves again).
void convertToLumaAndChroma(const TPixels& rgb, TPixels& converted)
{
    converted.Width = rgb.Width;
    converted.Height = rgb.Height;
    converted.Components = rgb.Components;
    converted.Samples.resize(rgb.Samples.size());
    for (size_t at = 0; at + 2 < converted.Samples.size(); at += 3) {
        const double r = rgb.Samples[at];
        const double g = rgb.Samples[at + 1];
        const double b = rgb.Samples[at + 2];
        converted.Samples[at] = clampedSample(0.299 * r + 0.587 * g + 0.114 * b);
        converted.Samples[at + 1] = clampedSample(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
        converted.Samples[at + 2] = clampedSample(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
    }
}

}  // namespace

TSimilarityMeter::TSimilarityMeter(const TPixels& reference) : FReference(reference)
{
    if (reference.Width < 1 || reference.Height < 1 || reference.Components < 1 ||
        reference.Samples.size() != static_cast<size_t>(reference.Width) * static_cast<size_t>(reference.Height) *
                                        static_cast<size_t>(reference.Components))
        throw Exception("An empty image cannot be compared");
    if (reference.Components == 3)
        convertToLumaAndChroma(reference, FConverted.emplace());
}

double TSimilarityMeter::Of(const TPixels& other)
{
    if (other.Width != FReference.Width || other.Height != FReference.Height ||
        other.Components != FReference.Components || other.Samples.size() != FReference.Samples.size())
        throw Exception("Images of different sizes cannot be compared");
    if (FConverted) {
        convertToLumaAndChroma(other, FOtherConverted);
        const std::vector<double> parts = componentSimilarities(*FConverted, FOtherConverted);
        return kLumaWeight * parts[0] + kChromaWeight * (parts[1] + parts[2]);
    }
    const std::vector<double> similarities = componentSimilarities(FReference, other);
    return *std::min_element(similarities.begin(), similarities.end());
}

double StructuralSimilarity(const TPixels& first, const TPixels& second)
{
    return TSimilarityMeter(first).Of(second);
}

}  // namespace qz
