// Unpacking image rows to eight bits and area averaging.

#include "Exception.h"
#include "qzPixels.h"
#include "qzResample.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace qz::test {
namespace {

// Does not check that the samples fill the given size, which lets a test pass an empty list and
// fill it later.
TPixels pixelsOf(int32_t width, int32_t height, int32_t components, std::vector<uint8_t> samples)
{
    return TPixels{width, height, components, std::move(samples)};
}

struct UnpackCase {
    const char* Name;
    // Bytes with the leftmost pixel in the highest bits. Data holding a zero byte needs the length
    // given, as a plain literal would end there.
    std::string Packed;
    int32_t Width;
    int32_t Bits;
    std::vector<uint8_t> Expected;
};

class Unpack : public ::testing::TestWithParam<UnpackCase> {};

TEST_P(Unpack, ScalesEveryDepthToTheWholeRange)
{
    const UnpackCase& c = GetParam();
    // Two bits scale by 85, so 0x1B (0, 1, 2, 3) gives 0, 85, 170, 255; four bits scale by 17, so
    // 7 gives 119. In sixteen bits 0x8000 is 127.502 and rounds up, while 0x0080 is 0.498 and
    // rounds down.
    EXPECT_EQ(UnpackToEightBits(c.Packed, c.Width, 1, 1, c.Bits).Samples, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, Unpack,
    ::testing::Values(UnpackCase{"OneBit", "\xA0", 3, 1, {255, 0, 255}},
                      UnpackCase{"TwoBits", "\x1B", 4, 2, {0, 85, 170, 255}},
                      UnpackCase{"FourBits", "\xF7", 2, 4, {255, 119}},
                      UnpackCase{"EightBits", "\x05\xFA", 2, 8, {5, 250}},
                      UnpackCase{"SixteenBitsRoundToNearest", std::string("\xFF\xFF\x80\x00\x00\x80", 6), 3, 16,
                                 {255, 128, 0}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Pixels, RefusesDataShorterThanTheImage)
{
    // Two rows of two samples need four bytes; three are given.
    EXPECT_THROW(UnpackToEightBits("\x01\x02\x03", 2, 2, 1, 8), Exception);
}

TEST(Pixels, PacksBilevelRowsOnByteBoundaries)
{
    // Ten pixels a row: two bytes each, the last six bits unused.
    TPixels pixels = pixelsOf(10, 2, 1, {255, 0, 0, 0, 0, 0, 0, 0, 200, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128});
    // The threshold lies between 127 and 128: in the first row 200 sets a bit and 127 does not,
    // and the 128 ending the second row sets bit 0x40 of its second byte.
    const std::string packed = PackBilevel(pixels);
    EXPECT_EQ(packed, std::string("\x80\x80\x00\x40", 4));
    // Packing keeps only black or white, so the sample that was 200 returns as 255.
    EXPECT_EQ(UnpackBilevel(packed, 10, 2).Samples[8], 255);
}

TEST(Resample, AveragesWholeBlocksExactly)
{
    // The left block sums to 510, and 510 / 4 = 127.5 rounds up to 128; the right one is 100 / 4 =
    // 25.
    const TPixels source = pixelsOf(4, 2, 1, {0, 255, 10, 20, 255, 0, 30, 40});
    const TPixels half = ResampleByArea(source, 2, 1);
    EXPECT_EQ(half.Samples, (std::vector<uint8_t>{128, 25}));
}

TEST(Resample, WeighsPixelsByThePartTheFootprintCovers)
{
    // Three pixels into two: each new one covers one and a half old ones.
    const TPixels source = pixelsOf(3, 1, 1, {0, 255, 90});
    // The middle pixel is split in half: (0 + 127.5) / 1.5 = 85 and (127.5 + 90) / 1.5 = 145.
    EXPECT_EQ(ResampleByArea(source, 2, 1).Samples, (std::vector<uint8_t>{85, 145}));
}

TEST(Resample, KeepsComponentsApart)
{
    // Two RGB pixels become one, and only the third component differs: (0 + 100) / 2 = 50.
    const TPixels source = pixelsOf(2, 1, 3, {255, 0, 0, 255, 0, 100});
    EXPECT_EQ(ResampleByArea(source, 1, 1).Samples, (std::vector<uint8_t>{255, 0, 50}));
}

TEST(Resample, KeepsTheMeanAtAnyRatio)
{
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    TPixels source = pixelsOf(97, 61, 4, {});
    source.Samples.resize(97 * 61 * 4);
    for (uint8_t& sample : source.Samples)
        sample = static_cast<uint8_t>(random());
    const auto mean = [](const TPixels& p) {
        return std::accumulate(p.Samples.begin(), p.Samples.end(), 0.0) / static_cast<double>(p.Samples.size());
    };
    for (auto [w, h] : {std::pair{40, 33}, std::pair{1, 1}, std::pair{96, 7}}) {
        const TPixels target = ResampleByArea(source, w, h);
        ASSERT_EQ(target.Samples.size(), static_cast<size_t>(w * h * 4));
        // Rounding moves a sample by at most 0.5, so the mean can move no further, even when the
        // target is a single pixel.
        EXPECT_NEAR(mean(target), mean(source), 0.5) << w << " x " << h;
    }
}

TEST(Resample, NeverEnlarges)
{
    const TPixels source = pixelsOf(2, 2, 1, {1, 2, 3, 4});
    // One side too large is enough to refuse, though the height of 2 fits.
    EXPECT_THROW(ResampleByArea(source, 3, 2), Exception);
    EXPECT_THROW(ResampleByArea(source, 0, 1), Exception);
}

}  // namespace
}  // namespace qz::test
