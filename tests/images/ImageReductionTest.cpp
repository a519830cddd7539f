// Reducing one image: which images change, to what size and coding, and which stay as read.

#include "Exception.h"
#include "ImageTestSupport.h"
#include "StreamEncoders.h"
#include "qzImageReduction.h"
#include "qzJpegCodec.h"
#include "qzPDFObjects.h"
#include "qzPDFParsers.h"
#include "qzPDFTypes.h"
#include "qzResample.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace qz::test {
namespace {

// An image stream from the text of its dictionary and its data.
std::unique_ptr<TqzPDFStreamObject> imageStream(const std::string& dictionary, const std::string& data)
{
    // The text is parsed by the library's own object reader, so a test states its image in plain
    // PDF syntax. Data goes into a stream of its own and is taken as it stands: a test that names
    // a /Filter must pass bytes already coded to match.
    TMemoryStream source(dictionary);
    TqzPDFStreamReader reader(0, &source);
    // The cast is unchecked, so the text has to parse as a dictionary. Ownership passes from the
    // reader's result to dict and then into the stream object.
    auto dict = std::unique_ptr<TqzPDFDictObject>(static_cast<TqzPDFDictObject*>(reader.ReadObject().release()));
    return std::make_unique<TqzPDFStreamObject>(std::move(dict), std::make_unique<TMemoryStream>(data));
}

// A photo-like picture: smooth shapes with a little noise, which JPEG codes far smaller than Flate.
std::string photo(int32_t width, int32_t height, int32_t components, unsigned seed = 1)
{
    // A given seed yields the same picture on each run, since the standard fixes the sequence of
    // mt19937. The wave spans 68 to 188 and the noise adds -4 to 4, so samples stay within 64 to
    // 192 and the clamp is only a guard.
    std::mt19937 random(seed);
    std::string samples;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < components; ++c)
                samples += static_cast<char>(std::clamp<int>(
                    static_cast<int>(128 + 60 * std::sin((x + 20 * c) / 23.0) * std::cos(y / 17.0)) +
                        static_cast<int>(random() % 9) - 4,
                    0, 255));
    return samples;
}

// Sets the two resolutions and the mask flag; the other fields keep their defaults. A test that
// needs one of those, as the UseUnknown case does, sets it on the returned value.
TDrawnResolution drawnAt(double dpiX, double dpiY, bool asMask = false)
{
    TDrawnResolution resolution;
    resolution.X = dpiX;
    resolution.Y = dpiY;
    resolution.AsMask = asMask;
    return resolution;
}

// Flattens a dictionary value to text so that one EXPECT_EQ can check integers, names and booleans
// alike. A missing key gives "none". An array or another kind gives "other", which shows that the
// entry is there but says nothing of its contents.
std::string entry(const TqzPDFDictObject& dict, const std::string& key)
{
    const TqzPDFObject* value = dict.Lookup(key);
    if (value == nullptr)
        return "none";
    if (const auto* integer = KindCast<TqzPDFIntegerObject>(value))
        return std::to_string(integer->Value);
    if (const auto* name = KindCast<TqzPDFNameObject>(value))
        return name->Name;
    if (const auto* boolean = KindCast<TqzPDFBooleanObject>(value))
        return boolean->Value ? "true" : "false";
    return "other";
}

// An empty store is enough because the dictionaries in these tests hold their values directly,
// with no indirect references to look up.
const TqzPDFObjectStore kNoObjects;
const TImageOptions kDefaults{TImageMode::Reduce, 150, 80};
// Differs from kDefaults in the last field alone, DpiIsCeiling. With it set, 150 dpi is a limit in
// itself; without it, an image is resampled only when drawn at more than 1.5 times that.
const TImageOptions kCeiling150{TImageMode::Reduce, 150, 80, true};

TEST(ImageReduction, ResamplesAPhotoDrawnFinerThanAskedAndWritesItAsJpeg)
{
    // The first red sample is 128 plus noise of at most 4, because the sine is zero at x = 0. Its
    // neighbours are close to it, so the wide tolerance at the end has to absorb only noise and
    // JPEG loss.
    const std::string samples = photo(600, 300, 3);
    auto image = imageStream("<< /Type /XObject /Subtype /Image /Width 600 /Height 300 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 1 >> /Interpolate true >>",
                             EncodeFlate(samples));
    // 300 dpi across, 240 dpi down: each direction comes down to 150 dpi on its own.
    const auto reduced = ReduceImage(kNoObjects, *image, drawnAt(300, 240), kDefaults);
    ASSERT_TRUE(reduced);
    EXPECT_TRUE(reduced->Resampled);
    const TqzPDFDictObject& dict = *reduced->Dictionary;
    // Across, 600 * 150 / 300 = 300 pixels; down, 300 * 150 / 240 = 187.5, which rounds up to 188.
    EXPECT_EQ(entry(dict, "/Width"), "300");
    EXPECT_EQ(entry(dict, "/Height"), "188");
    EXPECT_EQ(entry(dict, "/Filter"), "/DCTDecode");
    // /DecodeParms described the Flate data, so it has to go along with the old filter.
    // /Interpolate concerns how the image is drawn and has to survive.
    EXPECT_EQ(entry(dict, "/DecodeParms"), "none");
    EXPECT_EQ(entry(dict, "/BitsPerComponent"), "8");
    EXPECT_EQ(entry(dict, "/Interpolate"), "true");
    EXPECT_EQ(entry(dict, "/Length"), "none");
    const TJpegImage decoded = DecodeJpeg(reduced->Data, -1, int64_t{1} << 30);
    EXPECT_EQ(decoded.Pixels.Width, 300);
    EXPECT_EQ(decoded.Pixels.Height, 188);
    // The first pixel of the result stands for the old 2 x 1.6 block at the corner.
    EXPECT_NEAR(decoded.Pixels.Samples[0], static_cast<uint8_t>(samples[0]), 12);
}

TEST(ImageReduction, NeverEnlargesAnImageDrawnCoarserThanAsked)
{
    auto image = imageStream("<< /Subtype /Image /Width 120 /Height 80 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                             photo(120, 80, 1));
    const auto reduced = ReduceImage(kNoObjects, *image, drawnAt(100, 100), kDefaults);
    ASSERT_TRUE(reduced);  // JPEG is still smaller than the raw samples
    // An empty result and a result that was not resampled are different outcomes: the first leaves
    // the image as read, the second changes only its coding and keeps the pixel count.
    EXPECT_FALSE(reduced->Resampled);
    EXPECT_EQ(entry(*reduced->Dictionary, "/Width"), "120");
    EXPECT_EQ(entry(*reduced->Dictionary, "/Height"), "80");
}

TEST(ImageReduction, LeavesFinePatternsDrawnUnderTheThresholdUnlessTheUserNamesTheResolution)
{
    // Stripes one pixel wide: resampled by 4/3 they would beat into a coarse moire.
    std::string stripes;
    // Dark and light alternate both across and down, so the pattern is as fine as the pixel grid
    // allows. The three components of a pixel are equal.
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 400; ++x)
            stripes += std::string(3, (x + y) % 2 == 0 ? '\x10' : '\xF0');
    auto image = imageStream("<< /Subtype /Image /Width 400 /Height 200 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                             stripes);
    // Past the threshold the width follows from the ratio of the resolutions: 400 * 150 / 240 =
    // 250, and under the ceiling 400 * 150 / 200 = 300. Both limits are exclusive, so an image
    // drawn exactly at 225 or at 150 dpi keeps its 400 pixels.
    const struct {
        double DrawnDpi;
        TImageOptions Options;
        int32_t Width;
    } cases[] = {
        {200, kDefaults, 400},    // under 1.5 x 150: kept
        {225, kDefaults, 400},    // at the threshold: kept
        {240, kDefaults, 250},    // past it: down to 150 dpi
        {200, kCeiling150, 300},  // the user's 150 is a ceiling
        {150, kCeiling150, 400},  // at the ceiling: nothing to do
    };
    for (const auto& c : cases) {
        const auto reduced = ReduceImage(kNoObjects, *image, drawnAt(c.DrawnDpi, c.DrawnDpi), c.Options);
        // An image left as read has no new dictionary, so it counts as its old width of 400.
        // Whether a kept image was re-coded is not of interest here, only whether its pixels
        // changed.
        const std::string width = reduced ? entry(*reduced->Dictionary, "/Width") : "400";
        EXPECT_EQ(width, std::to_string(c.Width)) << c.DrawnDpi << " " << c.Options.DpiIsCeiling;
        EXPECT_EQ(reduced && reduced->Resampled, c.Width != 400) << c.DrawnDpi;
    }
}

// A colour scan of a text page: dark bars on paper of the colour given, each component with its
// own scanner noise of up to +-noise.
std::string colourScan(int32_t width, int32_t height, const std::array<int, 3>& paper, int noise)
{
    std::mt19937 random(5);
    std::string samples;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Bars are 4 rows high in every 12 and 30 pixels wide in every 40. The last row of a
            // 240-row scan is 239, with 239 % 12 = 11, so the last pixel is paper; the colour test
            // below relies on that when it reads the final sample.
            const bool ink = y % 12 < 4 && x % 40 < 30;
            for (int c = 0; c < 3; ++c) {
                // The remainder runs from 0 to 2 * noise, so taking noise off centres it: for 8 it
                // is 0 to 16, then -8 to 8. Each component draws its own number, which gives
                // neutral paper slight false colour. Paper of 250 can reach 258, hence the clamp.
                const int value = (ink ? 20 : paper[static_cast<size_t>(c)]) +
                                  static_cast<int>(random() % static_cast<unsigned>(2 * noise + 1)) - noise;
                samples += static_cast<char>(std::clamp(value, 0, 255));
            }
        }
    return samples;
}

TEST(ImageReduction, StoresAColourImageWithoutColourAsGray)
{
    // Noise of 8 lets the components of one pixel differ by up to 16, and the scan still has to
    // count as gray. Cream paper differs by 33 between red and blue throughout, and the red dot is
    // strong colour in only 64 pixels; both must stay RGB. The /Decode case has neutral samples,
    // but its array holds three pairs, one for each component, which would not fit a single gray
    // one.
    const struct {
        const char* Name;
        std::string Samples;
        std::string Extra;
        bool Gray;
    } cases[] = {
        {"white paper, noisy", colourScan(300, 240, {250, 250, 250}, 8), "", true},
        {"cream paper", colourScan(300, 240, {243, 233, 210}, 2), "", false},
        {"a red dot", [] {
             std::string samples = colourScan(300, 240, {250, 250, 250}, 2);
             for (int y = 100; y < 108; ++y)
                 for (int x = 100; x < 108; ++x)
                     samples.replace(static_cast<size_t>(3 * (300 * y + x)), 3, "\xF0\x20\x20");
             return samples;
         }(), "", false},
        {"with /Decode", colourScan(300, 240, {250, 250, 250}, 2), "/Decode [0 1 0 1 0 1] ", false},
    };
    for (const auto& c : cases) {
        auto image = imageStream("<< /Subtype /Image /Width 300 /Height 240 /ColorSpace /DeviceRGB "
                                 "/BitsPerComponent 8 " + c.Extra + ">>",
                                 c.Samples);
        const auto reduced = ReduceImage(kNoObjects, *image, drawnAt(300, 300), kDefaults);
        ASSERT_TRUE(reduced) << c.Name;
        EXPECT_EQ(entry(*reduced->Dictionary, "/ColorSpace"), c.Gray ? "/DeviceGray" : "/DeviceRGB") << c.Name;
        ASSERT_EQ(entry(*reduced->Dictionary, "/Filter"), "/DCTDecode") << c.Name;
        // The component count is read from the JPEG data itself, because it has to agree with the
        // /ColorSpace written in the dictionary.
        const TJpegImage decoded = DecodeJpeg(reduced->Data, -1, int64_t{1} << 30);
        EXPECT_EQ(decoded.Pixels.Components, c.Gray ? 1 : 3) << c.Name;
        // The paper stays as light as it was, the ink as dark.
        EXPECT_NEAR(decoded.Pixels.Samples.back(), c.Gray ? 250 : static_cast<uint8_t>(c.Samples.back()), 24)
            << c.Name;
    }
}

TEST(ImageReduction, KeepsBilevelImagesLosslessAtTwiceTheResolution)
{
    // Alternate black and white columns two pixels wide, at 600 dpi: halved, every new pixel
    // covers one column pair's worth and keeps the stripes.
    std::string rows;
    // 0xCC is 11001100, so the 32 bytes of a row make 256 pixels in runs of two. Bilevel images
    // are brought down to 300 dpi, twice the 150 asked for, which halves 600 dpi to 128 x 32.
    for (int y = 0; y < 64; ++y)
        rows += std::string(32, '\xCC');
    auto image = imageStream("<< /Subtype /Image /Width 256 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                             "/Decode [1 0] >>",
                             rows);
    const auto reduced = ReduceImage(kNoObjects, *image, drawnAt(600, 600), kDefaults);
    ASSERT_TRUE(reduced);
    const TqzPDFDictObject& dict = *reduced->Dictionary;
    EXPECT_EQ(entry(dict, "/Width"), "128");
    EXPECT_EQ(entry(dict, "/Height"), "32");
    EXPECT_EQ(entry(dict, "/BitsPerComponent"), "1");
    EXPECT_EQ(entry(dict, "/Decode"), "other");  // kept: the samples mean what they meant
    const std::string filter = entry(dict, "/Filter");
    ASSERT_TRUE(filter == "/CCITTFaxDecode" || filter == "/FlateDecode") << filter;
    // What poppler shows: the stripes, one pixel wide now.
    std::string pdfDict = "/Width 128 /Height 32 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0] /Filter " +
                          filter;
    // These parameters are written out here, not copied from the result, so the G4 data has to
    // suit them. /Columns cannot be left out, as its default is 1728.
    if (filter == "/CCITTFaxDecode")
        pdfDict += " /DecodeParms << /K -1 /Columns 128 /Rows 32 /BlackIs1 true >>";
    // At 288 dpi a point is 4 pixels, and the page has one point for each sample. The index below
    // picks the third row and the third pixel of each group of four, inside a sample and away from
    // its edges. The first sample is 1, which /Decode [1 0] turns into black, so even columns are
    // 0.
    const TPixels page = RenderGray(OneImagePdf(pdfDict, reduced->Data, 128, 32), 288);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(page.Samples[static_cast<size_t>(2 * page.Width + 4 * x + 2)], x % 2 == 0 ? 0 : 255) << x;
}

TEST(ImageReduction, LeavesBilevelImagesKeptAtTheirSizeToLosslessRecoding)
{
    // Bilevel detail is kept up to twice the resolution: at 300 dpi the scan keeps its pixels,
    // and re-coding its packed rows losslessly gives what reduction would.
    const std::string rows(32 * 64, '\xCC');
    // A one-bit gray image and a stencil mask follow the same rule. Both hold unfiltered rows
    // here, and still no result is given, unlike the 8-bit image drawn at 100 dpi above, which is
    // re-coded at its own size.
    for (const char* kind : {"/ColorSpace /DeviceGray /BitsPerComponent 1", "/ImageMask true"}) {
        auto image = imageStream(std::string("<< /Subtype /Image /Width 256 /Height 64 ") + kind + " >>", rows);
        EXPECT_FALSE(ReduceImage(kNoObjects, *image, drawnAt(300, 300), kDefaults)) << kind;
    }
}

TEST(ImageReduction, KeepsAStencilMaskLosslessAndItsDecode)
{
    std::string rows(16 * 400, '\0');
    // Every third byte holds a run of four set bits. A row is 16 bytes, not a multiple of three,
    // so the pattern shifts from row to row and repeats after three rows. Drawn at 1200 dpi and
    // brought to 300, each new pixel covers 4 x 4 old ones, and the width goes from 128 to 32.
    for (size_t i = 0; i < rows.size(); i += 3)
        rows[i] = '\xF0';
    auto image = imageStream("<< /Subtype /Image /Width 128 /Height 400 /ImageMask true /Decode [1 0] >>", rows);
    const auto reduced = ReduceImage(kNoObjects, *image, drawnAt(1200, 1200), kDefaults);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(entry(*reduced->Dictionary, "/Width"), "32");
    EXPECT_EQ(entry(*reduced->Dictionary, "/ImageMask"), "true");
    // Baseline JPEG codes 8-bit samples, and a stencil mask has to stay at one bit.
    EXPECT_NE(entry(*reduced->Dictionary, "/Filter"), "/DCTDecode");
}

TEST(ImageReduction, ResamplesASoftMaskButKeepsItLossless)
{
    auto image = imageStream("<< /Subtype /Image /Width 400 /Height 400 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                             photo(400, 400, 1));
    // The mask flag makes the difference: without it, 250 dpi is past the 225 dpi threshold and
    // the image would be resampled. As a mask it is left alone, and it is not turned into JPEG at
    // its own size either.
    EXPECT_FALSE(ReduceImage(kNoObjects, *image, drawnAt(250, 250, true), kDefaults));  // under 300 dpi
    const auto reduced = ReduceImage(kNoObjects, *image, drawnAt(600, 600, true), kDefaults);
    ASSERT_TRUE(reduced);
    // From 600 dpi a mask comes down to 300, not 150, so 400 pixels become 200.
    EXPECT_EQ(entry(*reduced->Dictionary, "/Width"), "200");
    EXPECT_EQ(entry(*reduced->Dictionary, "/Filter"), "/FlateDecode");
}

TEST(ImageReduction, RecodesJpegCmykKeepingItsDecodeArray)
{
    // Inverted CMYK as some producers store it, with the /Decode that turns it back.
    TPixels pixels{200, 100, 4, {}};
    const std::string samples = photo(200, 100, 4, 3);
    // Assigning char to unsigned samples keeps the byte values, including those of 128 and more.
    pixels.Samples.assign(samples.begin(), samples.end());
    auto image = imageStream("<< /Subtype /Image /Width 200 /Height 100 /ColorSpace /DeviceCMYK /BitsPerComponent 8 "
                             "/Decode [1 0 1 0 1 0 1 0] /Filter /DCTDecode >>",
                             EncodeJpeg(pixels, 95));
    const auto reduced = ReduceImage(kNoObjects, *image, drawnAt(300, 300), kDefaults);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(entry(*reduced->Dictionary, "/Decode"), "other");
    const TJpegImage decoded = DecodeJpeg(reduced->Data, -1, int64_t{1} << 30);
    ASSERT_EQ(decoded.Pixels.Components, 4);
    // Halved, the image is 100 x 50. Pixel 50 of the first row comes from around old pixel 100,
    // and the second component is compared. The tolerance covers the averaging and two rounds of
    // JPEG loss. The stored values are compared without applying /Decode, so samples inverted on
    // the way would show.
    EXPECT_NEAR(decoded.Pixels.Samples[4 * 50 + 1], static_cast<uint8_t>(samples[4 * (2 * 50) + 1]), 16);
}

TEST(ImageReduction, BringsSixteenAndFourBitSamplesToEightBits)
{
    // PDF stores 16-bit samples high byte first, so each photo sample becomes the high byte and
    // 0x80 the low one.
    std::string wide;
    for (char sample : photo(64, 64, 1)) {
        wide += sample;
        wide += '\x80';
    }
    auto sixteen = imageStream("<< /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 16 >>",
                               wide);
    const auto reduced = ReduceImage(kNoObjects, *sixteen, drawnAt(300, 300), kDefaults);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(entry(*reduced->Dictionary, "/BitsPerComponent"), "8");
    EXPECT_EQ(entry(*reduced->Dictionary, "/Width"), "32");

    // Two pixels share a byte, so 0xF0 gives columns of 15 and 0 in turn, and a row of 64 pixels
    // takes 32 bytes.
    auto four = imageStream("<< /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 4 >>",
                            std::string(32 * 64, '\xF0'));
    const auto fromFour = ReduceImage(kNoObjects, *four, drawnAt(300, 300), kDefaults);
    ASSERT_TRUE(fromFour);
    EXPECT_EQ(entry(*fromFour->Dictionary, "/BitsPerComponent"), "8");
}

// Name also becomes the last part of the test's name, so it must be unique in the list and made of
// letters, digits and underscores.
struct KeptCase {
    const char* Name;
    std::string Dictionary;
    std::string Data;
    TDrawnResolution Resolution;
};

class KeptImage : public ::testing::TestWithParam<KeptCase> {};

// No result is expected for data that cannot be decoded either: an exception escaping from
// ReduceImage would fail the test too.
TEST_P(KeptImage, IsWrittenAsItWasRead)
{
    auto image = imageStream(GetParam().Dictionary, GetParam().Data);
    EXPECT_FALSE(ReduceImage(kNoObjects, *image, GetParam().Resolution, kDefaults));
}

// The colour space is left out, and each case adds its own. A full image is 64 * 64 = 4096 bytes.
const std::string kGray = "/Subtype /Image /Width 64 /Height 64 /BitsPerComponent 8 ";

// Most cases are drawn at 600 dpi, where resampling to 150 would otherwise apply, so the one odd
// entry or the data has to be what keeps the image. Averaging palette indices would give unrelated
// colours, and averaging samples would upset a colour key that matches exact values. ShortData has
// 5 bytes where 4096 are needed. NothingSmaller is drawn at 100 dpi, so only re-coding could
// change it, and its 4096 equal bytes are already tiny under Flate.
INSTANTIATE_TEST_SUITE_P(
    ImageReduction, KeptImage,
    ::testing::Values(
        KeptCase{"UseUnknown", "<< " + kGray + "/ColorSpace /DeviceGray >>", photo(64, 64, 1),
                 [] {
                     TDrawnResolution unknown = drawnAt(600, 600);
                     // The 600 dpi set just before must not be acted on once the use of the image
                     // is unknown.
                     unknown.Unknown = true;
                     return unknown;
                 }()},
        KeptCase{"Indexed", "<< " + kGray + "/ColorSpace [/Indexed /DeviceRGB 255 <00>] >>", photo(64, 64, 1),
                 drawnAt(600, 600)},
        KeptCase{"Separation", "<< " + kGray + "/ColorSpace [/Separation /Spot /DeviceCMYK null] >>",
                 photo(64, 64, 1), drawnAt(600, 600)},
        KeptCase{"ColourKeyMask", "<< " + kGray + "/ColorSpace /DeviceGray /Mask [0 10] >>", photo(64, 64, 1),
                 drawnAt(600, 600)},
        KeptCase{"Alternates", "<< " + kGray + "/ColorSpace /DeviceGray /Alternates [] >>", photo(64, 64, 1),
                 drawnAt(600, 600)},
        KeptCase{"Jpeg2000", "<< " + kGray + "/ColorSpace /DeviceGray /Filter /JPXDecode >>", "jpx", drawnAt(600, 600)},
        KeptCase{"Jbig2", "<< /Subtype /Image /Width 64 /Height 64 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                          "/Filter /JBIG2Decode >>",
                 "jbig2", drawnAt(1200, 1200)},
        KeptCase{"DamagedData", "<< " + kGray + "/ColorSpace /DeviceGray /Filter /FlateDecode >>", "not flate",
                 drawnAt(600, 600)},
        KeptCase{"ShortData", "<< " + kGray + "/ColorSpace /DeviceGray >>", "short", drawnAt(600, 600)},
        // Noise does not code smaller as JPEG; at its size nothing is gained.
        KeptCase{"NothingSmaller", "<< " + kGray + "/ColorSpace /DeviceGray /Filter /FlateDecode >>",
                 EncodeFlate(std::string(64 * 64, '\x7F')), drawnAt(100, 100)}),
    [](const auto& info) { return std::string(info.param.Name); });

// Decoding row by row into the reduced size makes the pixels that resampling the whole decoded
// image makes, for rows under Flate, and for JPEG data decoded scaled down on the way.
TEST(ImageReduction, DecodesRowByRowToThePixelsOfTheWholeImageResampled)
{
    // With odd sides, the reduced sizes do not divide the image evenly, so new pixels cover
    // fractions of old ones and the weights at their edges matter.
    const std::string rgb = photo(301, 203, 3);
    TPixels source{301, 203, 3, {}};
    source.Samples.assign(rgb.begin(), rgb.end());
    const std::string jpeg = EncodeJpeg(source, 90);
    const std::string common = "<< /Width 301 /Height 203 /ColorSpace /DeviceRGB /BitsPerComponent 8 ";
    const struct {
        const char* Name;
        std::unique_ptr<TqzPDFStreamObject> Image;
    } cases[] = {
        {"flate", imageStream(common + "/Filter /FlateDecode >>", EncodeFlate(rgb))},
        {"jpeg", imageStream(common + "/Filter /DCTDecode >>", jpeg)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TReducibleImage described = DescribeReducible(kNoObjects, *c.Image->Dictionary);
        // The sizes are the image's own, about half, and an uneven one: roughly eightfold across
        // but hardly reduced down (203 to 200), which tests that the two directions are handled
        // separately.
        for (const auto& [width, height] : {std::pair{301, 203}, std::pair{150, 101}, std::pair{37, 200}}) {
            bool wholeWasJpeg = false;
            bool rowsWereJpeg = false;
            // The target size is passed to the whole-image decoder as well, since JPEG data may
            // come back already scaled down. ResampleByArea then covers what is left, so both
            // routes start from the same decoded pixels.
            const TPixels decoded = DecodeReducible(kNoObjects, *c.Image, described, width, height, wholeWasJpeg);
            const TPixels whole = ResampleByArea(decoded, width, height);
            // The budget is 1 MiB and is made anew for each size, so one pass cannot use up what
            // the next one needs.
            TMemoryBudget work(int64_t{1} << 20);
            const TPixels rows = DecodeReduced(kNoObjects, *c.Image, described, width, height, &work, rowsWereJpeg);
            EXPECT_EQ(rowsWereJpeg, wholeWasJpeg);
            EXPECT_EQ(rows.Width, width);
            EXPECT_EQ(rows.Height, height);
            // The match is exact, with no tolerance, so both routes have to weight and round
            // alike.
            EXPECT_TRUE(rows.Samples == whole.Samples);
        }
    }
}

}  // namespace
}  // namespace qz::test
