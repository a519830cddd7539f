/*
 * Tests the undoing of PNG and TIFF prediction by running it against encoders kept in this file. A
 * raw image is made from random bytes, predicted by pngPredict or tiffPredict, and must come back
 * unchanged from DecodePredictor under the same parameters. A small stream written by hand guards
 * against encoder and decoder sharing a mistake. The other tests fix the exact error messages for
 * bad parameters and data that does not fit, and the way parameters are read from a dictionary,
 * directly or through a reference.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "FilterTestData.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzPDFUtils.h"
#include "qzPredictors.h"

namespace {

using qz::DecodePredictor;
using qz::EPredictorError;
using qz::PredictorParams;
using qz::test::FromHex;

size_t rowBytesOf(const PredictorParams& p)
{
    // Rounds up to whole bytes: 13 columns of one 1-bit color are 13 bits and take 2 bytes. The
    // cast on the first factor makes the whole product size_t.
    return (static_cast<size_t>(p.Colors) * p.BitsPerComponent * p.Columns + 7) / 8;
}

// An encoder written from the published PNG filter definitions, kept apart from the
// decoder: it works on whole-row copies and names every neighbour explicitly.
std::string pngPredict(const std::string& raw, const PredictorParams& p, const std::vector<int>& rowTypes)
{
    const size_t rowBytes = rowBytesOf(p);
    // Distance in bytes to the left neighbour, at least 1 because PNG filters work on bytes even
    // when pixels are smaller. Three colors of 16 bits give 6; one color of 2 bits gives 0, raised
    // to 1.
    const size_t bpp = std::max<size_t>(1, static_cast<size_t>(p.Colors) * p.BitsPerComponent / 8);
    std::string out;
    // The row above the first one counts as zeros.
    std::string above(rowBytes, '\0');
    for (size_t r = 0; r * rowBytes < raw.size(); ++r) {
        const std::string row = raw.substr(r * rowBytes, rowBytes);
        const int type = rowTypes[r % rowTypes.size()];
        out.push_back(static_cast<char>(type));
        for (size_t i = 0; i < rowBytes; ++i) {
            const int x = static_cast<unsigned char>(row[i]);
            // The neighbours come from the raw row and not from the predicted output, since the
            // decoder has only restored bytes to predict from.
            const int a = i >= bpp ? static_cast<unsigned char>(row[i - bpp]) : 0;
            const int b = static_cast<unsigned char>(above[i]);
            const int c = i >= bpp ? static_cast<unsigned char>(above[i - bpp]) : 0;
            int predicted = 0;
            switch (type) {
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            // The sum is taken as int and must not wrap at 256: 200 and 100 give 150, where an
            // 8-bit sum would give 22.
            case 3: predicted = (a + b) / 2; break;
            case 4: {
                // These are the distances of a + b - c from a, b and c, with the common terms
                // cancelled. Ties go to a, then b, then c. For a = 10, b = 20, c = 12 they are 8,
                // 2 and 6, so b is chosen.
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default: break;
            }
            // The cast keeps the difference modulo 256: 5 predicted as 250 gives -245, stored as
            // 11, and adding 250 again returns to 5.
            out.push_back(static_cast<char>(x - predicted));
        }
        above = row;
    }
    return out;
}

// TIFF predictor 2 written sample by sample over an unpacked copy of each row.
std::string tiffPredict(const std::string& raw, const PredictorParams& p)
{
    const size_t rowBytes = rowBytesOf(p);
    const int bits = p.BitsPerComponent;
    const size_t samples = static_cast<size_t>(p.Colors) * p.Columns;
    std::string out;
    for (size_t offset = 0; offset < raw.size(); offset += rowBytes) {
        // Samples are unpacked first so that one loop serves every width. The predictor works on
        // whole samples, which may be parts of a byte or two bytes.
        std::vector<unsigned> values(samples);
        for (size_t s = 0; s < samples; ++s) {
            unsigned v = 0;
            for (int bit = 0; bit < bits; ++bit) {
                // Bits are counted from the highest of each byte. With 2-bit samples, sample 5
                // starts at bit 10, which is byte 1 shifted right by 5. For 16-bit samples this
                // puts the high byte first.
                const size_t pos = s * bits + bit;
                v = v << 1 | ((static_cast<unsigned char>(raw[offset + pos / 8]) >> (7 - pos % 8)) & 1);
            }
            values[s] = v;
        }
        std::string row(rowBytes, '\0');
        const unsigned mask = (1u << bits) - 1;
        for (size_t s = 0; s < samples; ++s) {
            // The left neighbour is the same color of the previous pixel, so with 3 colors sample
            // 4 subtracts sample 1. The first pixel of each row has none and is stored as it is.
            const unsigned left = s >= static_cast<size_t>(p.Colors) ? values[s - p.Colors] : 0;
            // The difference wraps at the sample width: with 2 bits, 1 after 3 gives -2, stored as
            // 2, and 2 + 3 masked to 2 bits is 1 again.
            const unsigned diff = (values[s] - left) & mask;
            for (int bit = 0; bit < bits; ++bit) {
                const size_t pos = s * bits + bit;
                // The row starts out as zeros, so setting the one bits is enough and the padding
                // after the last sample stays zero.
                if (diff >> (bits - 1 - bit) & 1)
                    row[pos / 8] = static_cast<char>(row[pos / 8] | 0x80 >> (pos % 8));
            }
        }
        out += row;
    }
    return out;
}

// Raw samples with the unused low bits of each row's last byte clear, as an image has them.
std::string rawImage(const PredictorParams& p, size_t rows, uint32_t seed)
{
    const size_t rowBytes = rowBytesOf(p);
    std::string raw = qz::test::RandomBytes(rowBytes * rows, seed);
    // tiffPredict writes zeros into the padding, so random bits left there would be lost and the
    // comparison would fail. With 13 one-bit samples, 5 bits of the last byte are used and the
    // mask is 0xF8.
    const size_t usedBits = static_cast<size_t>(p.Colors) * p.BitsPerComponent * p.Columns % 8;
    if (usedBits != 0)
        for (size_t r = 0; r < rows; ++r)
            raw[r * rowBytes + rowBytes - 1] &= static_cast<char>(0xFF << (8 - usedBits));
    return raw;
}

// The layouts cover pixels smaller than a byte, pixels of several bytes, rows that end inside a
// byte and rows of a single pixel. The TIFF test replaces the predictor number.
const PredictorParams kLayouts[] = {
    // Predictor, Colors, BitsPerComponent, Columns
    {12, 1, 8, 5}, {15, 3, 8, 7}, {10, 4, 8, 3}, {11, 1, 1, 13}, {13, 1, 2, 9},
    {14, 2, 4, 5}, {12, 3, 16, 4}, {15, 1, 16, 1}, {12, 1, 8, 1},
};

TEST(PredictorsTest, UndoesEveryPngRowType)
{
    for (PredictorParams p : kLayouts) {
        SCOPED_TRACE(std::to_string(p.Colors) + " colors, " + std::to_string(p.BitsPerComponent) + " bits, " +
                     std::to_string(p.Columns) + " columns");
        const std::string raw = rawImage(p, 12, static_cast<uint32_t>(p.Columns * 31 + p.Colors));
        // Nine tags over 12 rows, so the list starts again at the tenth row. Going up and then
        // down, it puts different types above one another.
        const std::string predicted = pngPredict(raw, p, {0, 1, 2, 3, 4, 4, 3, 2, 1});
        EXPECT_EQ(DecodePredictor(predicted, p), raw);
        // The predictor number 10..15 only announces PNG; the row tags decide.
        p.Predictor = 10;
        EXPECT_EQ(DecodePredictor(predicted, p), raw);
    }
}

TEST(PredictorsTest, UndoesTiffPredictor)
{
    for (PredictorParams p : kLayouts) {
        p.Predictor = 2;
        SCOPED_TRACE(std::to_string(p.Colors) + " colors, " + std::to_string(p.BitsPerComponent) + " bits");
        const std::string raw = rawImage(p, 6, static_cast<uint32_t>(p.Columns));
        EXPECT_EQ(DecodePredictor(tiffPredict(raw, p), p), raw);
    }
}

// A cross-reference stream as producers write it: three-byte entries under PNG Up.
TEST(PredictorsTest, DecodesAHandMadeUpStream)
{
    // Each row is a tag and three bytes, and tag 02 adds the restored row above: in the last
    // column 10, then 10 + 05 = 15, then 15 + 00 = 15, all in hex.
    const PredictorParams p{12, 1, 8, 3};
    EXPECT_EQ(DecodePredictor(FromHex("02 01 00 10  02 00 00 05  02 00 01 00"), p),
              FromHex("01 00 10  01 00 15  01 01 15"));
}

TEST(PredictorsTest, NoPredictorAndEmptyData)
{
    EXPECT_EQ(DecodePredictor("abc", PredictorParams{}), "abc");
    // Predictor 1 returns the data before the other values are checked, so even 0 colors and -5
    // columns raise nothing.
    EXPECT_EQ(DecodePredictor("abc", PredictorParams{1, 0, 3, -5}), "abc");  // parameters unused
    EXPECT_EQ(DecodePredictor("", PredictorParams{12, 1, 8, 4}), "");
    EXPECT_EQ(DecodePredictor("", PredictorParams{2, 1, 8, 4}), "");
    // Huge rows with no data allocate nothing.
    EXPECT_EQ(DecodePredictor("", PredictorParams{15, 1 << 20, 16, 1 << 30}), "");
}

TEST(PredictorsTest, RejectsNonsenseParametersAndMisfittingData)
{
    // Each entry breaks one rule and leaves the rest valid, so that its message is the one raised.
    // The overflow entry asks for 2^30 * 16 * 2^30 = 2^64 bits, one more than 64 bits can hold. A
    // row of 3 columns counts as 4 bytes under PNG because of its tag, but as 3 under TIFF.
    const struct { PredictorParams params; std::string data; const char* message; } cases[] = {
        {{3, 1, 8, 1}, "ab", "Unsupported predictor (3)"},
        {{16, 1, 8, 1}, "ab", "Unsupported predictor (16)"},
        {{0, 1, 8, 1}, "ab", "Unsupported predictor (0)"},
        {{12, 0, 8, 1}, "ab", "Invalid predictor colors (0)"},
        {{12, 1, 8, 0}, "ab", "Invalid predictor columns (0)"},
        {{2, 1, 8, -4}, "ab", "Invalid predictor columns (-4)"},
        {{12, 1, 3, 1}, "ab", "Invalid predictor bits per component (3)"},
        {{2, 1, 32, 1}, "ab", "Invalid predictor bits per component (32)"},
        {{12, 1 << 30, 16, 1 << 30}, "ab", "Predictor row size overflows"},
        {{12, 1, 8, 3}, FromHex("02 01 02 03 02 01"), "Predicted data of 6 bytes is not a whole number of 4-byte rows"},
        {{2, 3, 8, 1}, "abcd", "Predicted data of 4 bytes is not a whole number of 3-byte rows"},
        {{12, 1, 8, 2}, FromHex("05 01 02"), "Invalid PNG predictor row type (5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            DecodePredictor(c.data, c.params);
            ADD_FAILURE() << "no exception";
        } catch (const EPredictorError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(PredictorsTest, ReadsParametersFromADictionary)
{
    // A null dictionary is valid input and gives the defaults, which mean no prediction.
    const PredictorParams defaults = PredictorParamsOfDict(nullptr);
    EXPECT_EQ(defaults.Predictor, 1);
    EXPECT_EQ(defaults.Colors, 1);
    EXPECT_EQ(defaults.BitsPerComponent, 8);
    EXPECT_EQ(defaults.Columns, 1);
    EXPECT_FALSE(qz::HasPredictor(defaults));

    TqzPDFDictObject parms;
    parms.AddInteger("/Predictor", 15);
    parms.AddInteger("/Columns", 640);
    parms.AddInteger("/Colors", 3);
    PredictorParams read = PredictorParamsOfDict(&parms);
    EXPECT_EQ(read.Predictor, 15);
    EXPECT_EQ(read.Colors, 3);
    // The dictionary has no such key yet, so the default of 8 remains beside the values that were
    // read.
    EXPECT_EQ(read.BitsPerComponent, 8);
    EXPECT_EQ(read.Columns, 640);
    EXPECT_TRUE(qz::HasPredictor(read));

    // A value given by reference is followed when a store is at hand, refused otherwise.
    TqzPDFObjectStore store;
    store.Add(std::make_unique<TqzPDFIndirectObject>(1, 9, 0, std::make_unique<TqzPDFIntegerObject>(16)));
    // Built with the same 1, 9, 0 as the stored object, so that following it through the store
    // ends at the integer 16.
    parms.AddValue("/BitsPerComponent", std::make_unique<TqzPDFIndirectReference>(1, 9, 0));
    EXPECT_EQ(PredictorParamsOfDict(&parms, &store).BitsPerComponent, 16);
    // Without a store the reference is an error and does not fall back to the default of 8, which
    // would decode the rows with the wrong width.
    EXPECT_THROW(PredictorParamsOfDict(&parms), EPredictorError);

    TqzPDFDictObject realColumns;
    // A real is refused even when its value is whole; 4.0 is not converted to 4.
    realColumns.AddValue("/Columns", std::make_unique<TqzPDFRealObject>(4.0));
    try {
        PredictorParamsOfDict(&realColumns);
        ADD_FAILURE() << "no exception";
    } catch (const EPredictorError& e) {
        EXPECT_STREQ(e.what(), "Predictor parameter /Columns is not an integer");
    }
}

}  // namespace
