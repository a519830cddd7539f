// The exact sample transformations: PNG prediction that the reader's predictor undoes, fewer bits
// and palettes that give every pixel back.

#include "qzImageSamples.h"
#include "qzPngPrediction.h"
#include "qzPredictors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qz {
namespace {

// Rows of random samples at the layout's depth, with long runs so that every predictor wins some.
std::string sampleRows(const TSampleLayout& layout, uint32_t seed)
{
    std::mt19937 random(seed);
    TSamples samples{layout, std::vector<uint16_t>(layout.SampleCount())};
    // At 16 bits top is 65535, and top + 1 still fits in 32 bits, so the remainders below are
    // valid at every depth used.
    const uint32_t top = (1u << layout.BitsPerComponent) - 1;
    // Of every seven samples three are random; the others follow a value that rises by one every
    // five samples and wraps at the top of the range.
    for (size_t i = 0; i < samples.Values.size(); ++i)
        samples.Values[i] = static_cast<uint16_t>(i % 7 < 3 ? random() % (top + 1) : (i / 5) % (top + 1));
    return PackSamples(samples);
}

TEST(PngPrediction, ThePredictorOfAFlateReaderGivesTheRowsBack)
{
    // Fields are width, height, components and bits. The list includes rows that end inside a byte
    // (13 one-bit samples take 2 bytes), an image one pixel wide, which has no left neighbour, and
    // one of a single row, which has none above.
    const TSampleLayout layouts[] = {
        {37, 11, 3, 8}, {5, 9, 1, 16}, {13, 4, 1, 1}, {1, 6, 4, 8}, {9, 3, 3, 4}, {20, 1, 2, 16},
    };
    for (const TSampleLayout& layout : layouts) {
        const std::string rows = sampleRows(layout, static_cast<uint32_t>(layout.Width));
        const std::string predicted = PredictPngRows(rows, layout.RowBytes(), layout.BytesPerPixel());
        // Each row gains one byte in front that names its filter: 11 rows of 111 bytes become 1232
        // bytes.
        ASSERT_EQ(predicted.size(), rows.size() + static_cast<size_t>(layout.Height));
        PredictorParams params;
        // One predictor value serves all rows, because under PNG prediction the byte in front of
        // each row says which filter to undo.
        params.Predictor = kLastPngPredictor;
        params.Colors = layout.Components;
        params.BitsPerComponent = layout.BitsPerComponent;
        params.Columns = layout.Width;
        EXPECT_EQ(DecodePredictor(predicted, params), rows) << layout.Width << " x " << layout.Height;
    }
}

TEST(PngPrediction, AGradientIsStoredAsItsDifferences)
{
    std::string rows;
    for (int r = 0; r < 4; ++r) {
        for (int x = 0; x < 64; ++x)
            rows += static_cast<char>(x * 3 + r);
    }
    // The largest sample is 63 * 3 + 3 = 192, so nothing wraps. Neighbours differ by 3 across and
    // by 1 down, and filtered rows become small repeated numbers. A row takes 64 + 1 bytes, hence
    // the step of 65 to the next filter byte, where 0 means no filter.
    const std::string predicted = PredictPngRows(rows, 64, 1);
    for (int r = 0; r < 4; ++r)
        EXPECT_NE(predicted[static_cast<size_t>(r) * 65], 0) << "row " << r << " kept unfiltered";
}

TEST(ImageSamples, PackingGivesTheRowsBackAtEveryDepth)
{
    for (int32_t bits : {1, 2, 4, 8, 16}) {
        // 33 samples a row leave padding below 8 bits: at one bit a row is 5 bytes with 7 bits
        // unused, which have to come back the same as well.
        const TSampleLayout layout{11, 3, 3, bits};
        const std::string rows = sampleRows(layout, 5);
        EXPECT_EQ(PackSamples(UnpackSamples(rows, layout)), rows) << bits << " bits";
    }
}

TEST(ImageSamples, FewerBitsOnlyWhereEverySampleKeepsItsShareOfTheRange)
{
    struct Case {
        int32_t Bits;
        std::vector<uint16_t> Values;
        int32_t Fewest;
    };
    // A value fits fewer bits when it is a multiple of the ratio of the two ranges: 255 / 15 = 17
    // for 4 bits, 85 for 2, and only 0 or 255 for 1. So 17, 34 and 238 fit 4 bits, while 128 fits
    // none. From 16 to 8 bits the ratio is 257, which is why 256 stays at 16.
    const Case cases[] = {
        {8, {0, 255, 255, 0}, 1},
        {8, {0, 85, 170, 255}, 2},
        {8, {17, 34, 238, 0}, 4},
        {8, {0, 1, 255}, 8},
        {8, {128, 255}, 8},
        {16, {0, 257, 65535, 514}, 8},
        {16, {0, 65535}, 1},
        {16, {0, 256}, 16},
        {4, {0, 15}, 1},
        {4, {0, 5, 10, 15}, 2},
    };
    for (const Case& c : cases) {
        TSamples samples{{static_cast<int32_t>(c.Values.size()), 1, 1, c.Bits}, c.Values};
        const int32_t fewest = FewestScaledBits(samples);
        EXPECT_EQ(fewest, c.Fewest) << c.Bits << " bits, first value " << c.Values[0];
        // Each sample's share of the range is the same at the fewer bits.
        const TSamples scaled = ScaleToBits(samples, fewest);
        const double from = (1u << c.Bits) - 1;
        const double to = (1u << fewest) - 1;
        // For example, 34 of 255 becomes 2 of 15, which is the same share.
        for (size_t i = 0; i < c.Values.size(); ++i)
            EXPECT_DOUBLE_EQ(scaled.Values[i] / to, c.Values[i] / from);
    }
}

TEST(ImageSamples, GrayPixelsOfAColourImageAreFound)
{
    TSamples gray{{2, 1, 3, 8}, {7, 7, 7, 200, 200, 200}};
    EXPECT_TRUE(AllComponentsEqual(gray));
    EXPECT_EQ(FirstComponent(gray).Values, (std::vector<uint16_t>{7, 200}));
    // A difference of one in a single component is enough, as the test is exact. Only when it
    // holds does taking the first component lose nothing.
    TSamples colour{{2, 1, 3, 8}, {7, 7, 7, 200, 201, 200}};
    EXPECT_FALSE(AllComponentsEqual(colour));
}

TEST(ImageSamples, APaletteGivesEveryPixelItsColourBack)
{
    TSamples samples{{6, 1, 3, 8}, {}};
    // Six pixels but four distinct colours, so the palette takes 4 * 3 bytes and an index needs 2
    // bits.
    const std::vector<uint32_t> pixels = {0xFF0000, 0x00FF00, 0xFF0000, 0x0000FF, 0x123456, 0x00FF00};
    for (uint32_t pixel : pixels) {
        for (int shift : {16, 8, 0})
            samples.Values.push_back(static_cast<uint16_t>(pixel >> shift & 0xFF));
    }
    const std::optional<TPalette> palette = FindPalette(samples);
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->Colors.size(), 4u * 3u);
    EXPECT_EQ(palette->Indices.Layout.BitsPerComponent, 2);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // An index counts colours, and each takes three bytes. The order of the palette is left
        // open; what counts is the colour each index leads to.
        const size_t at = palette->Indices.Values[i] * 3u;
        uint32_t colour = 0;
        for (size_t c = 0; c < 3; ++c)
            colour = colour << 8 | static_cast<uint8_t>(palette->Colors[at + c]);
        EXPECT_EQ(colour, pixels[i]);
    }
}

TEST(ImageSamples, MoreThan256ColoursHaveNoPalette)
{
    TSamples samples{{257, 1, 3, 8}, {}};
    // The low byte goes to the first component and the high byte to the second, so pixel 256 is
    // (0, 1, 0) and differs from pixel 0. That makes 257 distinct colours, one more than an 8-bit
    // index can number.
    for (uint16_t i = 0; i < 257; ++i) {
        samples.Values.push_back(static_cast<uint16_t>(i & 0xFF));
        samples.Values.push_back(static_cast<uint16_t>(i >> 8));
        samples.Values.push_back(0);
    }
    EXPECT_FALSE(FindPalette(samples));
}

}  // namespace
}  // namespace qz
