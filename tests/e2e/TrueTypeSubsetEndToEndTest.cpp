// A whole TrueType font (DejaVu Sans) embedded in each way a page may address its glyphs, through
// brevlet-cli at the smallest level: where every code's glyph is certain the program keeps only
// the glyphs drawn, and where it is not the program stays whole; either way the pages render
// pixel for pixel as the input's, give the same text, and pass qpdf --check.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "OracleTools.h"
#include "PdfBuilder.h"

namespace fs = std::filesystem;

using qz::test::renderPages;
using qz::test::run;
using qz::test::RunResult;

namespace {

const std::string kCli = BREVLET_CLI_PATH;
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct TrueTypeCase {
    const char* Name;
    std::string Font;         // object 5, the page's font /F1
    std::string Descriptor;   // more entries of the font descriptor, object 6
    std::string Content;      // drawn in /F1
    std::string Catalog = "";  // more entries of the catalog
    bool Subset = true;       // whether the program keeps only the glyphs drawn
};

// The descendant of a composite font, its glyphs addressed as map says.
std::string descendant(const std::string& map)
{
    return "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
           "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 600 /CIDToGIDMap " + map + " >>";
}

const std::string kSimple = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 255 "
                            "/Widths 9 0 R /FontDescriptor 6 0 R ";
const std::string kComposite = "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                               "/DescendantFonts [8 0 R] >>";
const std::string kText = "BT /F1 24 Tf 72 700 Td (Hello, caf\\351 \\200) Tj ET";
// Glyph IDs 43, 72, 79 and 82 of DejaVu Sans: "Hello".
const std::string kGlyphText = "BT /F1 24 Tf 72 700 Td <002B0048004F004F0052> Tj ET";
// CIDs 1 to 3 drawn through a map to those glyphs.
const std::string kCidText = "BT /F1 24 Tf 72 700 Td <000100020003> Tj ET";

const TrueTypeCase kCases[] = {
    {"WinAnsi", kSimple + "/Encoding /WinAnsiEncoding >>", "/Flags 32", kText},
    {"Symbolic", kSimple + ">>", "/Flags 4", "BT /F1 24 Tf 72 700 Td (Symbols 123) Tj ET"},
    {"CompositeIdentity", kComposite, "/Flags 4", kGlyphText},
    {"CompositeMapped", kComposite, "/Flags 4", kCidText},
    {"NamedByAForm", kSimple + "/Encoding /WinAnsiEncoding >>", "/Flags 32", kText,
     "/AcroForm << /Fields [] /DR << /Font << /F1 5 0 R >> >> /DA (/F1 0 Tf 0 g) >>", false},
    {"GlyphNameOfUnknownCharacter", kSimple + "/Encoding << /Differences [72 /H.swash] >> >>", "/Flags 32", kText,
     "", false},
};

std::string documentWith(const TrueTypeCase& c, const std::string& font)
{
    qz::test::PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R " + c.Catalog + " >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R "
                   "/Resources << /Font << /F1 5 0 R >> >> >>")
        .Stream(4, "", c.Content)
        .Object(5, c.Font)
        .Object(6, "<< /Type /FontDescriptor /FontName /DejaVuSans /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
                   "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R " + c.Descriptor + " >>")
        .Stream(7, "/Length " + std::to_string(font.size()) + " /Length1 " + std::to_string(font.size()), font)
        .Object(8, descendant(c.Font == kComposite && c.Content == kCidText ? "10 0 R" : "/Identity"))
        .Object(9, "[" + [] {
            std::string widths;
            for (int code = 32; code <= 255; ++code)
                widths += "600 ";
            return widths;
        }() + "]")
        .Stream(10, "", std::string("\0\0\0\x2b\0\x48\0\x4f", 8));
    return pdf.Trailer("/Root 1 0 R").Build();
}

void PrintTo(const TrueTypeCase& c, std::ostream* os)
{
    *os << c.Name;
}

class TrueTypeSubset : public testing::TestWithParam<TrueTypeCase> {};

TEST_P(TrueTypeSubset, KeepsTheGlyphsDrawnWhereCertainAndDrawsTheSame)
{
    std::ifstream file(kDejaVuSans, std::ios::binary);
    const std::string font((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (font.empty())
        GTEST_SKIP() << "no DejaVu Sans installed";
    const TrueTypeCase& c = GetParam();
    const fs::path work = fs::temp_directory_path() / ("brevlet-truetype-" + std::string(c.Name) + "-"
                                                       + std::to_string(::getpid()));
    fs::create_directories(work);
    const fs::path input = work / "input.pdf";
    std::ofstream(input, std::ios::binary) << documentWith(c, font);
    const fs::path output = work / "output.pdf";

    const RunResult cli = run(kCli + " compress --level=smallest " + input.string() + " " + output.string());
    ASSERT_EQ(cli.status, 0) << cli.output;
    EXPECT_EQ(cli.output.find("fonts: 1 -> 1 programs, -") != std::string::npos, c.Subset) << cli.output;
    // The whole font compresses to about half its size; a subset to a few KB.
    if (c.Subset)
        EXPECT_LT(fs::file_size(output), font.size() / 20);
    else
        EXPECT_GT(fs::file_size(output), font.size() / 3);
    EXPECT_EQ(run("qpdf --check " + output.string()).status, 0);
    EXPECT_EQ(renderPages(output, work / "output"), renderPages(input, work / "input"));
    EXPECT_EQ(run("pdftotext " + output.string() + " -").output, run("pdftotext " + input.string() + " -").output);
    fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Addressings, TrueTypeSubset, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
