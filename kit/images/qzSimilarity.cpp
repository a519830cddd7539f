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

// The SSIM of one window, its top left corner at (left, top), in one component.
double windowSimilarity(const TPixels& first, const TPixels& second, int32_t component, int32_t left, int32_t top,
                        int32_t width, int32_t height)
{
    double sumA = 0, sumB = 0, sumAA = 0, sumBB = 0, sumAB = 0;
    for (int32_t y = top; y < top + height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(first.Width);
        for (int32_t x = left; x < left + width; ++x) {
            const size_t at = (row + static_cast<size_t>(x)) * static_cast<size_t>(first.Components) +
                              static_cast<size_t>(component);
            const double a = first.Samples[at];
            const double b = second.Samples[at];
            sumA += a;
            sumB += b;
            sumAA += a * a;
            sumBB += b * b;
            sumAB += a * b;
        }
    }
    const double count = static_cast<double>(width) * height;
    const double meanA = sumA / count;
    const double meanB = sumB / count;
    const double varianceA = sumAA / count - meanA * meanA;
    const double varianceB = sumBB / count - meanB * meanB;
    const double covariance = sumAB / count - meanA * meanB;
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

// The mean SSIM of the windows of each component.
std::vector<double> componentSimilarities(const TPixels& first, const TPixels& second)
{
    // An image smaller than a window is one window.
    const int32_t windowWidth = std::min(kWindow, first.Width);
    const int32_t windowHeight = std::min(kWindow, first.Height);
    const std::vector<int32_t> lefts = windowStarts(first.Width, windowWidth);
    const std::vector<int32_t> tops = windowStarts(first.Height, windowHeight);
    std::vector<double> similarities;
    for (int32_t component = 0; component < first.Components; ++component) {
        double sum = 0;
        for (int32_t top : tops)
            for (int32_t left : lefts)
                sum += windowSimilarity(first, second, component, left, top, windowWidth, windowHeight);
        similarities.push_back(sum / static_cast<double>(lefts.size() * tops.size()));
    }
    return similarities;
}

uint8_t clampedSample(double value)
{
    return static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
}

// RGB samples as brightness and two colour differences, as JPEG converts them.
TPixels lumaAndChroma(const TPixels& rgb)
{
    TPixels converted = rgb;
    for (size_t at = 0; at + 2 < converted.Samples.size(); at += 3) {
        const double r = rgb.Samples[at];
        const double g = rgb.Samples[at + 1];
        const double b = rgb.Samples[at + 2];
        converted.Samples[at] = clampedSample(0.299 * r + 0.587 * g + 0.114 * b);
        converted.Samples[at + 1] = clampedSample(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
        converted.Samples[at + 2] = clampedSample(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
    }
    return converted;
}

}  // namespace

double StructuralSimilarity(const TPixels& first, const TPixels& second)
{
    if (first.Width != second.Width || first.Height != second.Height || first.Components != second.Components ||
        first.Width < 1 || first.Height < 1 || first.Components < 1 ||
        first.Samples.size() != second.Samples.size())
        throw Exception("Images of different sizes cannot be compared");
    if (first.Components == 3) {
        const std::vector<double> parts = componentSimilarities(lumaAndChroma(first), lumaAndChroma(second));
        return kLumaWeight * parts[0] + kChromaWeight * (parts[1] + parts[2]);
    }
    const std::vector<double> similarities = componentSimilarities(first, second);
    return *std::min_element(similarities.begin(), similarities.end());
}

}  // namespace qz
