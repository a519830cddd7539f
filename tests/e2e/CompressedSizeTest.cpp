// What compress promises about size: at any level but None, with either algorithm and in its
// default layout, no file comes out more than 1 KB larger than it went in. The inputs are small
// files that qpdf packed tightly, plain and encrypted, where every byte the writer spends around
// the objects and streams it cannot make smaller shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "OracleTools.h"
#include "PdfBuilder.h"

namespace fs = std::filesystem;

using qz::test::PdfBuilder;
using qz::test::run;
using qz::test::RunResult;

namespace {

const std::string kCli = BREVLET_CLI_PATH;
constexpr uintmax_t kAllowance = 1024;

// pages pages, each with a line of text and links links to a web address, all sharing a font.
std::string linkedPages(int pages, int links)
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    int number = 4;
    for (int page = 1; page <= pages; ++page) {
        const int pageNumber = number++;
        const int contentNumber = number++;
        std::string annots;
        for (int link = 1; link <= links; ++link) {
            const int top = 720 - link % 600;
            b.Object(number, "<< /Type /Annot /Subtype /Link /Rect [ 72 " + std::to_string(top - 10) + " 300 " +
                                 std::to_string(top) +
                                 " ] /Border [ 0 0 0 ] /A << /S /URI /URI (https://example.org/" +
                                 std::to_string(page) + "/" + std::to_string(link) + ") >> >>");
            annots += std::to_string(number++) + " 0 R ";
        }
        b.Object(pageNumber, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Resources << /Font << /F1 3 0 R "
                             ">> >> /Contents " +
                                 std::to_string(contentNumber) + " 0 R /Annots [ " + annots + "] >>");
        b.Stream(contentNumber, "",
                 "BT /F1 12 Tf 72 740 Td (Page " + std::to_string(page) + " of a document of many pages) Tj ET");
        kids += std::to_string(pageNumber) + " 0 R ";
    }
    b.Object(2, "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [ " + kids + "] >>");
    return b.Trailer("/Root 1 0 R").Build();
}

class CompressedSize : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::temp_directory_path() / ("brevlet-size-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "pages-plain.pdf", std::ios::binary) << linkedPages(200, 1);
        std::ofstream(dir_ / "links-plain.pdf", std::ios::binary) << linkedPages(10, 200);
        // Packed by qpdf with its streams deflated at the strongest level, as small as a
        // producer makes them; then encrypted as qpdf does, keeping the object streams.
        for (const char* name : {"pages", "links"})
            ASSERT_EQ(shell(std::string("qpdf --object-streams=generate --compression-level=9 ") + name +
                            "-plain.pdf " + name + ".pdf")
                          .status,
                      0);
        ASSERT_EQ(shell("qpdf --encrypt '' owner 256 -- pages.pdf pages-aes-256.pdf").status, 0);
        ASSERT_EQ(shell("qpdf --allow-weak-crypto --encrypt '' owner 128 --use-aes=n -- pages.pdf pages-rc4-128.pdf")
                      .status,
                  0);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static RunResult shell(const std::string& command) { return run("cd " + dir_.string() + " && " + command); }

    // The size of what compress with options writes for name, which must pass qpdf's check.
    static uintmax_t compressedSize(const std::string& name, const std::string& options)
    {
        const fs::path output = dir_ / "out.pdf";
        const RunResult cli = run(kCli + " compress --quiet " + options + " " + (dir_ / name).string() + " " +
                                  output.string());
        EXPECT_EQ(cli.status, 0) << cli.output;
        const RunResult check = run("qpdf --check " + output.string());
        EXPECT_EQ(check.status, 0) << name << " " << options << ": " << check.output;
        return fs::file_size(output);
    }

    static fs::path dir_;
};

fs::path CompressedSize::dir_;

// Many small pages weigh on the frame of every stream object and on the cross-reference stream;
// many links on the object streams, which the fastest level deflated worse than qpdf does.
TEST_F(CompressedSize, NoFileGrowsByMoreThan1KBAtAnyLevelButNone)
{
    const std::vector<std::string> settings = {"--level=fastest", "--level=default", "--level=maximum",
                                               "--level=smallest", "--algorithm=runlength"};
    for (const char* name : {"pages.pdf", "links.pdf", "pages-aes-256.pdf", "pages-rc4-128.pdf"}) {
        const uintmax_t input = fs::file_size(dir_ / name);
        for (const std::string& options : settings)
            EXPECT_LE(compressedSize(name, options), input + kAllowance) << name << " " << options;
    }
}

// The inputs are ones the promise is about: the classic layout makes them larger.
TEST_F(CompressedSize, TheInputsAreOnesTheClassicLayoutGrows)
{
    for (const char* name : {"pages.pdf", "links.pdf"})
        EXPECT_GT(compressedSize(name, "--object-streams=no"), fs::file_size(dir_ / name) + kAllowance) << name;
}

}  // namespace
