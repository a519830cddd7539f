// Images re-coded losslessly by compress --level smallest: files from real producers (img2pdf,
// ImageMagick, Ghostscript, cjpeg) made at test time, and images whose dictionaries limit what
// may change, must render pixel for pixel as before, and come out smaller.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <unistd.h>

#include "OracleTools.h"
#include "PdfBuilder.h"

namespace fs = std::filesystem;

using qz::test::readFile;
using qz::test::renderPages;
using qz::test::run;
using qz::test::RunResult;

namespace {

const std::string kCli = BREVLET_CLI_PATH;

class ImageRecoding : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::temp_directory_path() / ("brevlet-images-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Photo-like pixels: a fractal with grain.
        ASSERT_EQ(shell("convert -size 240x160 -seed 9 plasma:fractal -attenuate 0.3 +noise Gaussian -depth 8 "
                        "photo.ppm")
                      .status,
                  0);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static RunResult shell(const std::string& command) { return run("cd " + dir_.string() + " && " + command); }

    // Compresses name at the smallest level and checks that every page renders as before; the
    // file written.
    static std::string recodeAndCompare(const std::string& name)
    {
        const fs::path input = dir_ / name;
        const fs::path output = dir_ / ("out-" + name);
        const RunResult cli =
            run(kCli + " compress --object-streams --level smallest " + input.string() + " " + output.string());
        EXPECT_EQ(cli.status, 0) << cli.output;
        EXPECT_NE(cli.output.find("images: "), std::string::npos) << cli.output;
        EXPECT_EQ(run("qpdf --check " + output.string()).status, run("qpdf --check " + input.string()).status)
            << name;
        const std::vector<std::string> before = renderPages(input, dir_ / ("before-" + name));
        const std::vector<std::string> after = renderPages(output, dir_ / ("after-" + name));
        EXPECT_FALSE(before.empty()) << name;
        EXPECT_TRUE(before == after) << name << ": the pages render differently";
        EXPECT_LE(fs::file_size(output), fs::file_size(input)) << name;
        return readFile(output);
    }

    static fs::path dir_;
};

fs::path ImageRecoding::dir_;

TEST_F(ImageRecoding, ProducersFilesRenderAsBefore)
{
    struct Case {
        const char* Name;
        const char* Command;       // makes Name from photo.ppm
        const char* Expected;      // a pattern the output must hold
    };
    const Case cases[] = {
        {"jpeg.pdf", "cjpeg -quality 90 photo.ppm > p1.jpg && img2pdf p1.jpg -o jpeg.pdf", "/DCTDecode"},
        {"png.pdf", "convert photo.ppm p2.png && img2pdf p2.png -o png.pdf", "/Predictor 15"},
        {"gray-in-rgb.pdf",
         "convert photo.ppm -colorspace Gray -type TrueColor png24:p3.png && img2pdf p3.png -o gray-in-rgb.pdf",
         "/ColorSpace /DeviceGray"},
        {"palette.pdf", "convert photo.ppm -colors 12 png8:p4.png && img2pdf p4.png -o palette.pdf", "/Indexed"},
        {"sixteen-bit.pdf",
         "convert -size 240x160 -seed 5 plasma:fractal -depth 16 png48:p5.png && img2pdf p5.png -o sixteen-bit.pdf",
         "/BitsPerComponent 16"},
        // 16-bit samples that say no more than 8 bits do.
        {"eight-in-sixteen.pdf", "convert photo.ppm -depth 16 png48:p11.png && img2pdf p11.png -o eight-in-sixteen.pdf",
         "/BitsPerComponent 8"},
        {"cmyk-jpeg.pdf", "convert photo.ppm -colorspace CMYK -quality 90 p6.jpg && img2pdf p6.jpg -o cmyk-jpeg.pdf",
         "/Decode"},
        {"bilevel-in-gray.pdf",
         "convert photo.ppm -colorspace Gray -threshold 50% -depth 8 -type Grayscale png:p7.png && "
         "img2pdf p7.png -o bilevel-in-gray.pdf",
         "/BitsPerComponent 1"},
        {"monochrome.pdf", "convert photo.ppm -monochrome p8.png && img2pdf p8.png -o monochrome.pdf",
         "/BitsPerComponent 1"},
        {"ghostscript.pdf",
         "convert photo.ppm p10.png && img2pdf p10.png -o p10.pdf && "
         "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -sOutputFile=ghostscript.pdf p10.pdf",
         "/Image"},
    };
    for (const Case& c : cases) {
        const RunResult made = shell(c.Command);
        ASSERT_EQ(made.status, 0) << c.Command << "\n" << made.output;
        const std::string output = recodeAndCompare(c.Name);
        EXPECT_TRUE(std::regex_search(output, std::regex(c.Expected))) << c.Name << " lacks " << c.Expected;
    }
}

// A page that draws image object 5 over its whole area; object 6 is its soft mask, when given.
std::string imagePage(const std::string& imageEntries, const std::string& samples,
                      const std::string& maskEntries = "", const std::string& maskSamples = "")
{
    qz::test::PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                   "/Resources << /XObject << /Im 5 0 R >> >> >>")
        .Stream(4, "", "q 200 0 0 200 0 0 cm /Im Do Q")
        .Stream(5, "/Type /XObject /Subtype /Image /Width 16 /Height 16 " + imageEntries, samples);
    if (!maskEntries.empty()) {
        builder.Stream(6, "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray " + maskEntries,
                       maskSamples);
    }
    return builder.Trailer("/Root 1 0 R").Build();
}

// 16 x 16 pixels, gray in three equal components, values with a coarse pattern.
std::string grayRgbSamples(bool blackAndWhite)
{
    std::string samples;
    for (int i = 0; i < 256; ++i) {
        const int value = blackAndWhite ? ((i / 16 + i % 16) % 3 == 0 ? 255 : 0) : (i * 37) % 256;
        samples.append(3, static_cast<char>(value));
    }
    return samples;
}

TEST_F(ImageRecoding, DictionariesThatNameSampleValuesKeepTheirMeaning)
{
    // A soft mask fading from left to right, at 8 bits.
    std::string fade;
    for (int i = 0; i < 256; ++i)
        fade += static_cast<char>(i % 16 * 17);
    const std::string softMask = "/BitsPerComponent 8";
    // Two levels that fewer bits cannot hold exactly, which a palette would.
    std::string twoLevels;
    for (int i = 0; i < 256; ++i)
        twoLevels += static_cast<char>(i % 3 == 0 ? 0x40 : 0xC0);
    struct Case {
        const char* Name;
        std::string Entries;
        std::string Samples;
        const char* Expected;  // a pattern the output must hold
        std::string MaskEntries = "";
        std::string MaskSamples = "";
    };
    const Case cases[] = {
        // An inverted /Decode pairs ranges with components: the image stays RGB.
        {"decode.pdf", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 1 0 1 0]", grayRgbSamples(false),
         "/DeviceRGB"},
        // A colour key names sample values: neither components nor bits change.
        {"color-key.pdf", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 40 0 40 0 40]",
         grayRgbSamples(true), "/BitsPerComponent 8"},
        // Black and white under /Decode: one bit, the same /Decode.
        {"decode-bits.pdf", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 1 0 1 0]",
         grayRgbSamples(true), "/BitsPerComponent 1"},
        // Gray pixels in RGB without anything that ties them: gray and one bit.
        {"plain.pdf", "/ColorSpace /DeviceRGB /BitsPerComponent 8", grayRgbSamples(true), "/DeviceGray"},
        // A soft mask is an image too: its 16 levels fit in 4 bits.
        {"soft-mask.pdf", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R", grayRgbSamples(false),
         "/BitsPerComponent 4", softMask, fade},
        // Readers take a soft mask only in DeviceGray: never a palette, however few its levels.
        {"soft-mask-levels.pdf", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R", grayRgbSamples(false),
         "/SMask", softMask, twoLevels},
        // Colours blended with a matte colour of the image's colour space: the image stays RGB.
        {"matte.pdf", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R", grayRgbSamples(false),
         "/DeviceRGB", softMask + " /Matte [0.5 0.5 0.5]", fade},
    };
    for (const Case& c : cases) {
        std::ofstream(dir_ / c.Name, std::ios::binary)
            << imagePage(c.Entries, c.Samples, c.MaskEntries, c.MaskSamples);
        const std::string output = recodeAndCompare(c.Name);
        EXPECT_TRUE(std::regex_search(output, std::regex(c.Expected))) << c.Name << " lacks " << c.Expected;
    }
}

// Cut short, JPEG data keeps its bytes: Flate over them at most.
TEST_F(ImageRecoding, JpegDataLibjpegCannotReadKeepsItsBytes)
{
    ASSERT_EQ(shell("cjpeg -quality 90 photo.ppm > whole.jpg").status, 0);
    std::string jpeg = readFile(dir_ / "whole.jpg");
    jpeg.resize(jpeg.size() * 2 / 3);
    std::ofstream(dir_ / "cut.pdf", std::ios::binary)
        << imagePage("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", jpeg);
    ASSERT_EQ(run(kCli + " compress --level smallest " + (dir_ / "cut.pdf").string() + " " +
                  (dir_ / "cut-smallest.pdf").string())
                  .status,
              0);
    EXPECT_TRUE(renderPages(dir_ / "cut-smallest.pdf", dir_ / "cut-after") ==
                renderPages(dir_ / "cut.pdf", dir_ / "cut-before"));
    ASSERT_EQ(run(kCli + " decompress " + (dir_ / "cut-smallest.pdf").string() + " " +
                  (dir_ / "cut-decoded.pdf").string())
                  .status,
              0);
    EXPECT_NE(readFile(dir_ / "cut-decoded.pdf").find(jpeg), std::string::npos) << "the JPEG data changed";
}

}  // namespace
