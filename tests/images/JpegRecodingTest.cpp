// JPEG data re-coded losslessly: made by cjpeg and ImageMagick at test time, decoded by libjpeg
// before and after to the same pixels, with the markers that steer a decoder kept.

#include "qzJpegRecoding.h"

#include "qzJpegCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace fs = std::filesystem;

namespace qz {
namespace {

struct Decoded {
    std::vector<unsigned char> Pixels;
    int Components = 0;
    bool Progressive = false;
    bool SawJfif = false;
    bool SawAdobe = false;
    int AdobeTransform = -1;
};

// Pixels as libjpeg decodes them, in the JPEG's own colour space (no conversion to RGB).
Decoded decode(const std::string& jpeg)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    Decoded decoded;
    decoded.SawJfif = info.saw_JFIF_marker;
    decoded.SawAdobe = info.saw_Adobe_marker;
    decoded.AdobeTransform = info.saw_Adobe_marker ? info.Adobe_transform : -1;
    decoded.Progressive = info.progressive_mode;
    info.out_color_space = info.jpeg_color_space;
    jpeg_start_decompress(&info);
    decoded.Components = info.output_components;
    const size_t rowBytes = static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components);
    decoded.Pixels.resize(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = decoded.Pixels.data() + rowBytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return decoded;
}

class JpegRecoding : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("brevlet-jpeg-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Photo-like pixels: a fractal with grain.
        ASSERT_EQ(system("convert -size 320x200 -seed 4 plasma:fractal -attenuate 0.3 +noise Gaussian -depth 8 " +
                         path("photo.ppm")),
                  0);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static int system(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }
    std::string read(const std::string& name) const
    {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

TEST_F(JpegRecoding, EveryProducersJpegDecodesToTheSamePixelsAndTheSameMarkers)
{
    struct Case {
        const char* Name;
        const char* Command;  // makes the file from photo.ppm
    };
    const Case cases[] = {
        {"baseline.jpg", "cjpeg -quality 90 photo.ppm > baseline.jpg"},
        {"gray.jpg", "cjpeg -grayscale -quality 75 photo.ppm > gray.jpg"},
        {"optimised.jpg", "cjpeg -optimize -quality 70 photo.ppm > optimised.jpg"},
        {"restarts.jpg", "cjpeg -restart 2 -sample 1x1 photo.ppm > restarts.jpg"},
        {"rgb.jpg", "cjpeg -rgb photo.ppm > rgb.jpg"},
        {"cmyk.jpg", "convert photo.ppm -colorspace CMYK -quality 85 cmyk.jpg"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(system("cd " + dir_.string() + " && " + c.Command), 0) << c.Command;
        const std::string jpeg = read(c.Name);
        const std::optional<std::string> recoded = RecodeJpegLosslessly(jpeg);
        ASSERT_TRUE(recoded) << c.Name;
        EXPECT_LT(recoded->size(), jpeg.size()) << c.Name;
        const Decoded before = decode(jpeg);
        const Decoded after = decode(*recoded);
        EXPECT_EQ(after.Components, before.Components) << c.Name;
        EXPECT_EQ(after.SawJfif, before.SawJfif) << c.Name;
        EXPECT_EQ(after.SawAdobe, before.SawAdobe) << c.Name;
        EXPECT_EQ(after.AdobeTransform, before.AdobeTransform) << c.Name;
        EXPECT_TRUE(after.Pixels == before.Pixels) << c.Name << ": the pixels changed";
    }
}

// jpeg with the frame header's height and width set to their largest.
std::string hugeFrame(std::string jpeg)
{
    const size_t frame = jpeg.find("\xFF\xC0");
    jpeg.replace(frame + 5, 4, "\xFF\xFF\xFF\xFF");
    return jpeg;
}

TEST_F(JpegRecoding, DataLibjpegCannotReadCleanlyIsLeftAlone)
{
    ASSERT_EQ(system("cjpeg -quality 90 " + path("photo.ppm") + " > " + path("whole.jpg")), 0);
    const std::string whole = read("whole.jpg");
    const std::string cases[] = {
        "",
        "not a JPEG at all",
        whole.substr(0, 200),                // the headers alone
        whole.substr(0, whole.size() / 2),   // the scan cut short: libjpeg warns and pads
        hugeFrame(whole),                    // 65535 x 65535 pixels claimed: not held in memory
    };
    for (const std::string& data : cases)
        EXPECT_FALSE(RecodeJpegLosslessly(data)) << data.size() << " bytes";
}

TEST_F(JpegRecoding, DataAsSmallAsItGetsIsLeftAlone)
{
    ASSERT_EQ(system("cjpeg -quality 90 " + path("photo.ppm") + " > " + path("once.jpg")), 0);
    // Stock tables give way to tables made for the image, and those to progressive scans, after
    // which nothing is smaller.
    const std::optional<std::string> once = RecodeJpegLosslessly(read("once.jpg"));
    ASSERT_TRUE(once);
    const std::optional<std::string> twice = RecodeJpegLosslessly(*once);
    ASSERT_TRUE(twice);
    EXPECT_FALSE(RecodeJpegLosslessly(*twice));
}

// The coefficients re-coding holds: each component's blocks of 64 two-byte values, rounded up to
// whole units of its sampling factors (RGB is coded with its colour at half resolution).
TEST(JpegCoefficients, CountEachComponentsBlocksAsLibjpegHoldsThem)
{
    const struct {
        int32_t Width;
        int32_t Height;
        int32_t Components;
        size_t Blocks;
    } cases[] = {
        {64, 48, 1, 8 * 6},
        {64, 48, 3, 8 * 6 + 2 * 4 * 3},
        {70, 50, 3, 10 * 8 + 2 * 5 * 4},
    };
    for (const auto& c : cases) {
        const TPixels pixels{c.Width, c.Height, c.Components,
                             std::vector<uint8_t>(static_cast<size_t>(c.Width * c.Height * c.Components), 128)};
        EXPECT_EQ(JpegCoefficientBytes(EncodeJpeg(pixels, 75)), c.Blocks * 64 * 2) << c.Width << "x" << c.Height;
    }
    EXPECT_FALSE(JpegCoefficientBytes("not a JPEG"));
}

}  // namespace
}  // namespace qz
