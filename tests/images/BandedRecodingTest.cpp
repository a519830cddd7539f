// Images re-coded band by band decode to the same samples as the whole-image re-coding makes,
// with the same exact reductions, across band edges and at every depth.

#include <gtest/gtest.h>

#include "qzBandedRecoding.h"
#include "qzFilters.h"
#include "qzImageRecoding.h"
#include "qzPredictors.h"

#include <string>

namespace {

using qz::TColorFamily;
using qz::TImageDescription;
using qz::TRecodedImage;

// The rows of samples a recoded image decodes to.
std::string decodedRows(const TRecodedImage& image)
{
    std::string rows = TqzFlateFilter().DecodeString(image.Data);
    if (image.Encoding != TRecodedImage::TEncoding::FlatePredicted)
        return rows;
    const qz::PredictorParams predictor{15, image.Layout.Components, image.Layout.BitsPerComponent,
                                        image.Layout.Width};
    return qz::DecodePredictor(rows, predictor);
}

// Rows of width x height whose samples come from sample(x, y, component).
template <typename TSample>
std::string rowsOf(const qz::TSampleLayout& layout, TSample sample)
{
    qz::TSamples samples{layout, {}};
    for (int32_t y = 0; y < layout.Height; ++y)
        for (int32_t x = 0; x < layout.Width; ++x)
            for (int32_t c = 0; c < layout.Components; ++c)
                samples.Values.push_back(static_cast<uint16_t>(sample(x, y, c)));
    return qz::PackSamples(samples);
}

TEST(BandedRecoding, DecodesToTheSamplesOfTheWholeImageRecoding)
{
    // Rows of 3 x 700 bytes: bands of some 500 rows, so that each image spans several.
    // Far more than 256 colours: no palette, which the banded path never makes.
    const auto grainy = [](int32_t x, int32_t y, int32_t c) { return (c == 0 ? x : c == 1 ? y : x * y + c) & 0xFF; };
    const auto gray = [](int32_t x, int32_t y, int32_t) { return (x + 3 * y) & 0xFF; };
    const auto twoLevels = [](int32_t x, int32_t y, int32_t) { return ((x / 5 + y / 7) % 2) * 255; };
    const struct {
        const char* Name;
        TColorFamily Family;
        qz::TSampleLayout Layout;
        std::function<int(int32_t, int32_t, int32_t)> Sample;
    } cases[] = {
        {"rgb", TColorFamily::RGB, {700, 1500, 3, 8}, grainy},
        {"rgb-all-gray", TColorFamily::RGB, {700, 1500, 3, 8}, gray},
        {"gray-two-levels", TColorFamily::Gray, {2100, 1200, 1, 8}, twoLevels},
        {"indexed", TColorFamily::Indexed, {2100, 1200, 1, 8}, [](int32_t x, int32_t y, int32_t) { return (x + y) % 3; }},
        {"sixteen-bits", TColorFamily::Gray, {1000, 1100, 1, 16}, [](int32_t x, int32_t y, int32_t) { return x * 61 + y; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TImageDescription image;
        image.Layout = c.Layout;
        image.Family = c.Family;
        const std::string rows = rowsOf(c.Layout, c.Sample);
        const std::optional<TRecodedImage> whole = qz::RecodeImage(image, rows, rows.size(), 2);
        const qz::TRowReader reader = [&](size_t offset, size_t size) { return std::string_view(rows).substr(offset, size); };
        const std::optional<TRecodedImage> banded = qz::RecodeImageInBands(image, reader, rows.size(), 2, nullptr);
        ASSERT_TRUE(whole && banded);
        ASSERT_TRUE(whole->Palette.empty());
        EXPECT_EQ(banded->ToGray, whole->ToGray);
        EXPECT_EQ(banded->Layout.Components, whole->Layout.Components);
        EXPECT_EQ(banded->Layout.BitsPerComponent, whole->Layout.BitsPerComponent);
        EXPECT_EQ(banded->Encoding, whole->Encoding);
        EXPECT_TRUE(decodedRows(*banded) == decodedRows(*whole));
    }
}

TEST(BandedRecoding, RowsShorterThanTheImageAreLeftAsRead)
{
    TImageDescription image;
    image.Layout = {100, 100, 1, 8};
    image.Family = TColorFamily::Gray;
    const std::string rows(100 * 99, '\x40');
    const qz::TRowReader reader = [&](size_t offset, size_t size) { return std::string_view(rows).substr(std::min(offset, rows.size()), size); };
    EXPECT_FALSE(qz::RecodeImageInBands(image, reader, 1 << 20, 2, nullptr));
}

}  // namespace
