// Reduction of real producers' image-heavy files (img2pdf, Ghostscript, ImageMagick, qpdf, made
// at test time by bench/make_image_pdfs.sh at a small scale): every output passes qpdf --check,
// is no larger than its input, and every page stays within the stated similarity of the input's
// rendering at 100 dpi.

#include "../reading/LoadedDocument.h"
#include "ImagePdfs.h"
#include "qzPDFDoc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>

namespace qz::test {
namespace {

namespace fs = std::filesystem;

// The worst page's structural similarity that a reduced file keeps (1 is identical).
constexpr double kLeastSimilarity = 0.95;

const fs::path kRoot = fs::path(BREVLET_FIXTURES_DIR).parent_path().parent_path();

std::string output(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        text += buffer;
    pclose(pipe);
    return text;
}

// The worst page's similarity of candidate to reference, rendered at 100 dpi.
double pageSimilarity(const std::string& reference, const std::string& candidate)
{
    const std::string similarity = output("/usr/bin/python3 " + (kRoot / "bench" / "page_ssim.py").string() + " " +
                                          reference + " " + candidate + " 100");
    return std::atof(similarity.c_str());
}

void reduce(const fs::path& input, const std::string& output, const TImageOptions& options)
{
    TqzPDFDocument document(nullptr);
    document.LoadFromFile(input.string());
    document.EnableStreamDecoding();
    document.SetCompression(0, 2);
    document.SetImageOptions(options);
    document.SaveToFile(output);
}

class ReducedFiles : public ::testing::TestWithParam<const char*> {
protected:
    fs::path Input() const
    {
        const fs::path directory = MadeImagePdfs();
        return directory.empty() ? fs::path() : directory / (std::string(GetParam()) + ".pdf");
    }
};

TEST_P(ReducedFiles, StayValidSmallerAndAlike)
{
    const fs::path input = Input();
    ASSERT_FALSE(input.empty()) << "bench/make_image_pdfs.sh failed";
    const TempFile reduced("");
    reduce(input, reduced.Path(), TImageOptions{TImageMode::Reduce, 150, 80});

    EXPECT_EQ(std::system(("qpdf --check " + reduced.Path() + " >/dev/null 2>&1").c_str()), 0);
    EXPECT_LE(fs::file_size(reduced.Path()), fs::file_size(input));
    EXPECT_GE(pageSimilarity(input.string(), reduced.Path()), kLeastSimilarity);
}

// Quality chosen per image keeps every page at least as faithful as Ghostscript's /ebook makes it,
// or at 0.97 where Ghostscript keeps more.
TEST_P(ReducedFiles, AtTheDefaultsStayAsFaithfulAsGhostscriptsEbook)
{
    constexpr double kEnoughSimilarity = 0.97;
    const fs::path input = Input();
    ASSERT_FALSE(input.empty()) << "bench/make_image_pdfs.sh failed";
    const TempFile reduced("");
    const TempFile ebook("");
    reduce(input, reduced.Path(), TImageOptions{TImageMode::Reduce});
    const std::string ghostscript = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook -o " +
                                    ebook.Path() + " " + input.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(ghostscript.c_str()), 0);
    const double peer = pageSimilarity(input.string(), ebook.Path());
    EXPECT_GE(pageSimilarity(input.string(), reduced.Path()), std::min(peer, kEnoughSimilarity)) << "gs: " << peer;
}

INSTANTIATE_TEST_SUITE_P(RealProducers, ReducedFiles,
                         ::testing::Values("photos-jpeg", "photos-png", "photos-gs", "gray-scan", "mono-scan",
                                           "colour-scan", "manual"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace qz::test
