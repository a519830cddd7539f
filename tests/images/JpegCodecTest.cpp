// Encoding and decoding JPEG data through libjpeg.

#include "Exception.h"
#include "qzJpegCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace qz::test {
namespace {

// A smooth picture: JPEG at a good quality keeps it close.
TPixels gradient(int32_t components)
{
    // Sample counts are left to the loops below, which append in row, pixel, component order.
    TPixels pixels{64, 48, components, {}};
    // The largest sample is 30 + 63 + 47 + 3 * 20 = 200, in the fourth component, so the cast to
    // eight bits never wraps into a sharp edge that JPEG would blur.
    for (int32_t y = 0; y < pixels.Height; ++y)
        for (int32_t x = 0; x < pixels.Width; ++x)
            for (int32_t c = 0; c < components; ++c)
                pixels.Samples.push_back(static_cast<uint8_t>(30 + x + y + c * 20));
    return pixels;
}

// Only a's count bounds the loop, so b must hold at least as many samples, and a must not be empty
// or the division has no meaning.
double meanError(const TPixels& a, const TPixels& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.Samples.size(); ++i)
        sum += std::abs(a.Samples[i] - b.Samples[i]);
    return sum / static_cast<double>(a.Samples.size());
}

TEST(JpegCodec, RoundTripsGrayRgbAndCmykCloseToTheSamples)
{
    for (int32_t components : {1, 3, 4}) {
        const TPixels pixels = gradient(components);
        const std::string data = EncodeJpeg(pixels, 90);
        // With -1 the colours come back as they went in; the limit of 2^30 samples is far above
        // the 64 * 48 * 4 = 12288 of the largest case.
        const TJpegImage decoded = DecodeJpeg(data, -1, int64_t{1} << 30);
        // These stop the test on a wrong shape, before meanError indexes both sample lists by one
        // count.
        ASSERT_EQ(decoded.Pixels.Width, 64);
        ASSERT_EQ(decoded.Pixels.Height, 48);
        ASSERT_EQ(decoded.Pixels.Components, components);
        EXPECT_LT(meanError(pixels, decoded.Pixels), 3.0) << components;
        // CMYK goes out with an Adobe marker, stored as it is, not inverted.
        EXPECT_EQ(decoded.AdobeMarker, components == 4);
    }
}

TEST(JpegCodec, DecodesScaledDownToTheFewestEighthsThatGiveTheSizeAsked)
{
    const std::string data = EncodeJpeg(gradient(3), 95);  // 64 x 48
    // One eighth of 64 is 8 pixels: 30 needs four eighths (32), while 33 needs five (40). The
    // least height of 1 never decides.
    for (auto [atLeast, expected] : {std::pair{32, 32}, std::pair{30, 32}, std::pair{33, 40}, std::pair{64, 64}}) {
        const TJpegImage decoded = DecodeJpeg(data, -1, int64_t{1} << 30, atLeast, 1);
        EXPECT_EQ(decoded.Pixels.Width, expected) << atLeast;
        EXPECT_EQ(decoded.StoredWidth, 64);
        EXPECT_EQ(decoded.Pixels.Samples.size(), static_cast<size_t>(decoded.Pixels.Width * decoded.Pixels.Height * 3));
    }
}

TEST(JpegCodec, LowerQualityIsSmaller)
{
    const TPixels pixels = gradient(3);
    EXPECT_LT(EncodeJpeg(pixels, 30).size(), EncodeJpeg(pixels, 95).size());
}

// The order of the scans changes how coefficients are stored, not their values, so both forms
// decode to identical samples.
TEST(JpegCodec, TakesTheSmallerOfSequentialAndProgressiveScansOfTheSamePixels)
{
    for (int32_t components : {1, 3}) {
        const TPixels pixels = gradient(components);
        const std::string sequential = EncodeJpeg(pixels, 75);
        const std::string progressive = EncodeJpeg(pixels, 75, TJpegScans::Progressive);
        // Equal data would make the size comparison below prove nothing.
        ASSERT_NE(sequential, progressive);
        const std::string smaller = WithSmallerScans(pixels, 75, sequential);
        EXPECT_EQ(smaller.size(), std::min(sequential.size(), progressive.size())) << components;
        EXPECT_EQ(DecodeJpeg(smaller, -1, int64_t{1} << 30).Pixels.Samples,
                  DecodeJpeg(sequential, -1, int64_t{1} << 30).Pixels.Samples)
            << components;
    }
}

TEST(JpegCodec, BadDataRaisesAnErrorInsteadOfEndingTheProgram)
{
    const std::string good = EncodeJpeg(gradient(3), 80);
    EXPECT_THROW(DecodeJpeg("not a jpeg at all", -1, int64_t{1} << 30), Exception);
    // Twenty bytes end before any frame header, so there is no image size to read.
    EXPECT_THROW(DecodeJpeg(good.substr(0, 20), -1, int64_t{1} << 30), Exception);
    // Too many samples for the limit: refused after the header, before decoding.
    EXPECT_THROW(DecodeJpeg(good, -1, 100), Exception);
}

TEST(JpegCodec, ColorTransformZeroReadsThreeComponentsAsRgb)
{
    // The first pixel, 30, 50, 70, is stored as about 46, 141, 116, so even a perfect decode
    // differs by about 16, 91 and 46.
    const TPixels pixels = gradient(3);
    const std::string data = EncodeJpeg(pixels, 95);  // stored as YCbCr
    const TJpegImage asStored = DecodeJpeg(data, 0, int64_t{1} << 30);
    // Read without the colour transform, the YCbCr values come out as they are: far from the RGB.
    EXPECT_GT(meanError(pixels, asStored.Pixels), 20.0);
}

}  // namespace
}  // namespace qz::test
