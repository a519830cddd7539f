// Image rows at the smallest level: the level each kind of image is deflated at, never more bytes
// than zlib at its strongest over the same rows, and nothing where deflating again cannot pay.

#include "qzCompressionChoice.h"
#include "qzFilters.h"
#include "qzImageDeflate.h"
#include "qzPredictors.h"
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace qz {
namespace {

// A small generator of our own, so that the images are the same wherever the test runs.
class Noise {
public:
    explicit Noise(uint32_t seed) : FState(seed) {}
    uint32_t Next()
    {
        FState = FState * 1664525u + 1013904223u;
        return FState >> 8;
    }

private:
    uint32_t FState;
};

// Continuous tone in gray, one byte a pixel: smooth shading with a little grain, as in a photo.
std::string photoGray(int width, int height, int grain)
{
    Noise noise(11);
    std::string rows;
    rows.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double shade = 128 + 60 * std::sin(x / 97.0) * std::cos(y / 53.0) + 40 * std::sin((x + y) / 211.0);
            rows += static_cast<char>(static_cast<int>(shade) + static_cast<int>(noise.Next() % (grain + 1)));
        }
    return rows;
}

std::string zlibStrongest(std::string_view data)
{
    return TqzFlateFilter().EncodeString(data, static_cast<uint8_t>(TLevel::Maximum));
}

TEST(ImageDeflate, EachKindOfImageIsDeflatedAtTheLevelThatServesIt)
{
    struct Case {
        const char* Name;
        std::string Rows;
        size_t RowBytes;
        bool Predicted;
        int32_t Level;
    };
    const Case cases[] = {
        // Lazy matching beats the near-optimal parser on the packed bits of a page of text with
        // blank parts.
        {"black-and-white page", test::ScannedTextRows(8), 319, false, 9},
        // Continuous tone: the near-optimal parser, at its strongest where the image is small.
        {"large photo", photoGray(1600, 1200, 3), 1600, true, 10},
        {"small photo", photoGray(400, 300, 3), 400, true, 12},
    };
    for (const Case& c : cases) {
        const std::optional<TDeflatedRows> deflated = DeflateImageRows(c.Rows, c.RowBytes, 1, c.Predicted, c.Rows.size());
        ASSERT_TRUE(deflated) << c.Name;
        EXPECT_EQ(deflated->Level, c.Level) << c.Name;
        // Peers write such rows through zlib at its strongest, without predictors.
        EXPECT_LE(deflated->Data.size(), zlibStrongest(c.Rows).size()) << c.Name;
        const std::string inflated = TqzFlateFilter().DecodeString(deflated->Data);
        if (c.Predicted) {
            PredictorParams params;
            params.Predictor = kLastPngPredictor;
            params.Columns = static_cast<int32_t>(c.RowBytes);
            EXPECT_EQ(DecodePredictor(inflated, params), c.Rows) << c.Name;
        } else {
            EXPECT_EQ(inflated, c.Rows) << c.Name;
        }
    }
}

TEST(ImageDeflate, RowsDeflatedWellAlreadyAreLeftAlone)
{
    // A grainy photo that its encoder deflated about as well as Deflate can: no band promises a
    // saving worth the work. The same rows stored raw are deflated.
    const std::string rows = photoGray(1600, 1200, 255);
    const size_t asRead = DeflateImageRows(rows, 1600, 1, true, rows.size())->Data.size();
    EXPECT_FALSE(DeflateImageRows(rows, 1600, 1, true, asRead));
    EXPECT_TRUE(DeflateImageRows(rows, 1600, 1, true, rows.size()));
}

}  // namespace
}  // namespace qz
