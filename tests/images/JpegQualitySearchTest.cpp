// The JPEG quality chosen for each image: the lowest that keeps the similarity asked for.

#include "qzJpegCodec.h"
#include "qzJpegQualitySearch.h"
#include "qzSimilarity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace qz::test {
namespace {

// Smooth colour, with fine detail in brightness (the grain of a photo) when asked for.
TPixels picture(int32_t width, int32_t height, int32_t components, bool fineDetail)
{
    std::mt19937 random(9);
    TPixels pixels{width, height, components, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int detail = fineDetail ? static_cast<int>(random() % 41) - 20 : 0;
            for (int32_t c = 0; c < components; ++c) {
                const double smooth = 128 + 90 * std::sin((x + 25 * c) / 31.0) * std::cos(y / 23.0);
                pixels.Samples.push_back(static_cast<uint8_t>(std::clamp(static_cast<int>(smooth) + detail, 0, 255)));
            }
        }
    return pixels;
}

TPixels decoded(const std::string& jpeg)
{
    return DecodeJpeg(jpeg, -1, int64_t{1} << 30).Pixels;
}

TEST(JpegQualitySearch, KeepsTheTargetInTheFewestBytes)
{
    const struct {
        const char* Name;
        TPixels Pixels;
    } cases[] = {
        {"smooth colour", picture(256, 192, 3, false)},
        {"detailed colour", picture(256, 192, 3, true)},
        {"detailed gray", picture(256, 192, 1, true)},
    };
    for (const auto& c : cases) {
        const std::string chosen = EncodeJpegAsFaithfulAs(c.Pixels, kJpegSimilarityTarget);
        EXPECT_GE(StructuralSimilarity(c.Pixels, decoded(chosen)), kJpegSimilarityTarget) << c.Name;
        // Never more than the top of the range, and smaller than it where a lower quality will do.
        EXPECT_LE(chosen.size(), EncodeJpeg(c.Pixels, 95).size()) << c.Name;
    }
    // A smooth picture keeps the target at a far lower quality than fine detail needs.
    const std::string smooth = EncodeJpegAsFaithfulAs(cases[0].Pixels, kJpegSimilarityTarget);
    EXPECT_LT(smooth.size(), EncodeJpeg(cases[0].Pixels, 80).size());
}

TEST(JpegQualitySearch, FallsBackToTheHighestQualityWhenNoneKeepsTheTarget)
{
    const TPixels pixels = picture(64, 64, 3, true);
    EXPECT_EQ(EncodeJpegAsFaithfulAs(pixels, 1.01), EncodeJpeg(pixels, 95));
}

}  // namespace
}  // namespace qz::test
