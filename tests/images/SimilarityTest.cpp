// The structural similarity of two images: 1 when alike, falling as they part.

#include "Exception.h"
#include "qzSimilarity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace qz::test {
namespace {

// Smooth shapes in each component, as a photo has.
TPixels smoothPicture(int32_t width, int32_t height, int32_t components)
{
    TPixels pixels{width, height, components, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < components; ++c)
                pixels.Samples.push_back(
                    static_cast<uint8_t>(128 + 100 * std::sin((x + 15 * c) / 13.0) * std::cos(y / 9.0)));
    return pixels;
}

// The pixels with noise of up to +-amount added to the given component, or to all when -1.
TPixels withNoise(TPixels pixels, int amount, int32_t component = -1)
{
    std::mt19937 random(3);
    for (size_t i = 0; i < pixels.Samples.size(); ++i) {
        const int offset = static_cast<int>(random() % static_cast<unsigned>(2 * amount + 1)) - amount;
        if (component < 0 || static_cast<int32_t>(i % static_cast<size_t>(pixels.Components)) == component)
            pixels.Samples[i] = static_cast<uint8_t>(std::clamp(pixels.Samples[i] + offset, 0, 255));
    }
    return pixels;
}

TEST(Similarity, IsOneForTheSameImageAndFallsWithNoise)
{
    const TPixels picture = smoothPicture(120, 90, 3);
    EXPECT_DOUBLE_EQ(StructuralSimilarity(picture, picture), 1.0);
    double before = 1.0;
    for (int amount : {4, 16, 48}) {
        const double similarity = StructuralSimilarity(picture, withNoise(picture, amount));
        EXPECT_LT(similarity, before) << amount;
        before = similarity;
    }
    EXPECT_LT(before, 0.8);
}

TEST(Similarity, WeighsBrightnessOverColourAndElseTakesTheWorstComponent)
{
    // Green carries most of an RGB image's brightness, blue little of it.
    const TPixels rgb = smoothPicture(64, 64, 3);
    const double blueNoise = StructuralSimilarity(rgb, withNoise(rgb, 32, 2));
    const double greenNoise = StructuralSimilarity(rgb, withNoise(rgb, 32, 1));
    EXPECT_GT(blueNoise, greenNoise + 0.05) << blueNoise << " " << greenNoise;
    // Four components (CMYK) have no such weights: noise in one counts as noise in all.
    const TPixels cmyk = smoothPicture(64, 64, 4);
    EXPECT_NEAR(StructuralSimilarity(cmyk, withNoise(cmyk, 32, 3)), StructuralSimilarity(cmyk, withNoise(cmyk, 32)),
                0.02);
}

TEST(Similarity, MeasuresImagesSmallerThanAWindowAndRefusesDifferentSizes)
{
    const TPixels tiny = smoothPicture(3, 5, 1);
    EXPECT_DOUBLE_EQ(StructuralSimilarity(tiny, tiny), 1.0);
    EXPECT_THROW(StructuralSimilarity(tiny, smoothPicture(5, 3, 1)), Exception);
    EXPECT_THROW(StructuralSimilarity(tiny, smoothPicture(3, 5, 3)), Exception);
    EXPECT_THROW(StructuralSimilarity(TPixels{}, TPixels{}), Exception);
}

}  // namespace
}  // namespace qz::test
