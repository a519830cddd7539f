// CCITT G4 data through libtiff, judged by how poppler renders it.

#include "Exception.h"
#include "ImageTestSupport.h"
#include "qzBilevelCodec.h"

#include <gtest/gtest.h>

namespace qz::test {
namespace {

// Text-like marks: a frame, diagonal strokes and a checker patch, on white (0).
TPixels scanLike(int32_t width, int32_t height)
{
    TPixels pixels{width, height, 1, std::vector<uint8_t>(static_cast<size_t>(width * height), 0)};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const bool black = x < 2 || y < 2 || x >= width - 2 || y >= height - 2 || (x + y) % 17 < 3 ||
                               (x > 40 && x < 60 && y > 10 && y < 30 && (x / 2 + y / 2) % 2 == 0);
            pixels.Samples[static_cast<size_t>(y * width + x)] = black ? 255 : 0;
        }
    return pixels;
}

TEST(BilevelCodec, G4RendersPixelForPixelWithBlackIs1)
{
    const int32_t width = 75, height = 40;  // a width that is not a whole number of bytes
    const TPixels marks = scanLike(width, height);
    const std::string g4 = EncodeG4(PackBilevel(marks), width, height);
    EXPECT_LT(g4.size(), PackedRowBytes(width, 1, 1) * height);
    const std::string pdf = OneImagePdf("/Width 75 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                                        "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 75 /Rows 40 "
                                        "/BlackIs1 true >>",
                                        g4, width, height);
    // Four device pixels to an image pixel; the middle of each shows the image pixel clear of
    // the smoothing at its edges. Sample 1 is white in DeviceGray: a mark (1 bit) shows as 255.
    const TPixels page = RenderGray(pdf, 288);
    ASSERT_EQ(page.Width, width * 4);
    ASSERT_EQ(page.Height, height * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            ASSERT_EQ(page.Samples[static_cast<size_t>((4 * y + 2) * page.Width + 4 * x + 2)],
                      marks.Samples[static_cast<size_t>(y * width + x)])
                << x << ", " << y;
}

TEST(BilevelCodec, RefusesRowsThatDoNotFillTheImage)
{
    EXPECT_THROW(EncodeG4(std::string(3, '\0'), 16, 2), Exception);
}

}  // namespace
}  // namespace qz::test
