// Runs brevlet-cli compress and decompress on whole files and judges each output with other
// tools: qpdf must find no fault, pdfinfo must count the input's pages, pdftoppm must render
// every page pixel for pixel as it renders the input, and Brevlet must read its output again.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "OracleTools.h"
#include "SizeReport.h"
#include "TestDocuments.h"

namespace fs = std::filesystem;

using qz::test::pdfinfoPages;
using qz::test::readFile;
using qz::test::renderPages;
using qz::test::run;
using qz::test::RunResult;
using qz::test::successStatus;
using qz::test::withoutWarnings;

namespace {

// Drives brevlet-cli as a separate process over seventeen PDF files and judges what it writes with
// other programs. A shared object writes the built documents to a temporary folder on first use
// and removes it at exit; the parameterised test looks its input up there by file stem. It first
// records what the other tools say of the input, then runs every mode on it and holds each output
// to that record. A second test covers writing over the input and an output name without an
// extension.
struct Mode {
    std::string name;
    std::string arguments;  // the command and its options
    std::string doneLine;
    bool packed;                 // objects in object streams, with a cross-reference stream
    bool reportsImages = false;  // a line on the images between the sizes and doneLine
};

// Gives eleven modes: one decompress, eight from two algorithms times four levels, the classic
// layout and the smallest output. Each name becomes an output file and a render folder in the
// test's work folder, so names must be unique.
std::vector<Mode> allModes() {
    std::vector<Mode> modes = {{"decompress", "decompress", "Decompression Done!", false}};
    // Compress packs objects unless asked for the classic layout.
    for (const char* algorithm : {"flate", "runlength"})
        for (const char* level : {"default", "fastest", "maximum", "none"})
            modes.push_back({std::string("compress-") + algorithm + "-" + level,
                             std::string("compress --algorithm ") + algorithm + " --level " + level,
                             "Compression Done!", true});
    modes.push_back({"compress-classic", "compress --object-streams=no", "Compression Done!", false});
    // The smallest output: the strongest Deflate, objects packed into object streams, repeats
    // written once, images re-coded losslessly.
    modes.push_back(
        {"compress-packed-smallest", "compress --object-streams --level smallest", "Compression Done!", true, true});
    return modes;
}

// The inputs: the fixtures made by other producers and the builder's documents, written once.
class Inputs {
public:
    // The static local is built on the first call, so the documents are on disk before a test can
    // ask for a path, and its destructor runs when the process exits normally. Tests therefore
    // share the files and must not alter them; the in-place test works on a copy.
    static Inputs& Get() {
        static Inputs inputs;
        return inputs;
    }
    const fs::path& Directory() const { return directory_; }
    // The test finds a file here by its stem, so the stems must be distinct and match the names in
    // INSTANTIATE_TEST_SUITE_P below. A file added to only one of the two lists is either not
    // tested or fails the lookup.
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        for (const char* name : {"gs-sample.pdf", "cairo-sample.pdf", "qpdf-sample.pdf", "qpdf-linearized.pdf",
                                 "qpdf-objstm.pdf", "qpdf-objstm-linearized.pdf", "qpdf-qdf.pdf", "gs-17.pdf",
                                 "gs-20.pdf", "mutool-clean.pdf"})
            files.push_back(fs::path(BREVLET_FIXTURES_DIR) / name);
        for (const char* name : {"structure.pdf", "filters.pdf", "jpeg.pdf", "hybrid.pdf", "wrong-offsets.pdf",
                                 "truncated.pdf", "missing-xref.pdf"})
            files.push_back(directory_ / name);
        return files;
    }
    ~Inputs() {
        std::error_code ignored;
        // The overload taking an error code reports a failed removal through it, where the other
        // would throw out of a destructor and end the process.
        fs::remove_all(directory_, ignored);
    }

private:
    Inputs() {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        directory_ = fs::temp_directory_path() / ("brevlet-e2e-" + std::to_string(::getpid()));
        fs::create_directories(directory_);
        // The stream is a temporary, closed at the end of the statement. structure.pdf is thus
        // complete on disk when pdftoppm renders it further down, so it has to be written before
        // the JPEG is made.
        std::ofstream(directory_ / "structure.pdf", std::ios::binary) << qz::test::StructureDocument();
        std::ofstream(directory_ / "filters.pdf", std::ios::binary) << qz::test::FilterDocument();
        std::ofstream(directory_ / "hybrid.pdf", std::ios::binary) << qz::test::HybridDocument();
        using qz::test::Damage;
        std::ofstream(directory_ / "wrong-offsets.pdf", std::ios::binary)
            << qz::test::DamagedDocument(Damage::WrongOffsets);
        std::ofstream(directory_ / "truncated.pdf", std::ios::binary) << qz::test::DamagedDocument(Damage::Truncated);
        std::ofstream(directory_ / "missing-xref.pdf", std::ios::binary)
            << qz::test::DamagedDocument(Damage::MissingXRef);
        // A real JPEG, made by rendering a page of another document.
        run("pdftoppm -jpeg -f 1 -l 1 -singlefile -scale-to-x 64 -scale-to-y 48 " +
            (directory_ / "structure.pdf").string() + " " + (directory_ / "image").string());
        // With -singlefile pdftoppm adds no page number to the name, so the prefix "image" gives
        // exactly image.jpg.
        std::ofstream(directory_ / "jpeg.pdf", std::ios::binary)
            << qz::test::JpegDocument(readFile(directory_ / "image.jpg"));
    }
    fs::path directory_;
};

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, EveryModeGivesAValidFileThatRendersLikeTheInput) {
    const fs::path input = [&] {
        for (const fs::path& file : Inputs::Get().Files())
            if (file.stem().string() == GetParam()) return file;
        // An empty path stands for a parameter that matches no file; the assertion after the
        // lambda turns it into a failure.
        return fs::path();
    }();
    ASSERT_FALSE(input.empty());
    const fs::path work = Inputs::Get().Directory() / GetParam();
    fs::create_directories(work);

    const int pages = pdfinfoPages(input);
    ASSERT_GT(pages, 0) << "pdfinfo cannot read the input " << input;
    RunResult qpdfPages = run("qpdf --show-npages " + input.string());
    RunResult info = run(std::string(BREVLET_CLI_PATH) + " info " + input.string());
    ASSERT_EQ(info.status, successStatus(info)) << info.output;
    // qpdf's count is the line of digits among its warnings about damage.
    std::istringstream qpdfLines(qpdfPages.output);
    // The last line made up of digits alone wins. Given a warning line and then "3", the warning
    // is passed over and the count is "3".
    std::string qpdfCount;
    for (std::string line; std::getline(qpdfLines, line);)
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) qpdfCount = line;
    // The newline is part of the text searched for, so "Pages: 1" does not match a report of
    // "Pages: 12".
    EXPECT_NE(info.output.find("Pages: " + qpdfCount + "\n"), std::string::npos) << info.output << qpdfPages.output;
    // The input is rendered once, before the loop, and serves as the reference for all modes.
    const std::vector<std::string> expected = renderPages(input, work / "input-render");
    ASSERT_EQ(static_cast<int>(expected.size()), pages);

    for (const Mode& mode : allModes()) {
        SCOPED_TRACE(input.filename().string() + " " + mode.name);
        const fs::path output = work / (mode.name + ".pdf");
        RunResult cli = run(std::string(BREVLET_CLI_PATH) + " " + mode.arguments + " " +
                            input.string() + " " + output.string());
        ASSERT_EQ(cli.status, successStatus(cli)) << cli.output;
        // Sizes are read after the run, once the output exists, and give the exact text the
        // command has to print.
        const std::string sizes = qz::test::SizeReport(fs::file_size(input), fs::file_size(output));
        const std::string printed = withoutWarnings(cli.output);
        if (mode.reportsImages) {
            // The fixed "0 reduced" makes the mode fail if an image was reduced, since this mode
            // may only re-code losslessly.
            static const std::regex imagesLine(R"(images: \d+ optimised, 0 reduced, [-+]\d+\.\d MB\n)");
            // What lies between the sizes and the last line must be the images line and nothing
            // else. The length leaves out doneLine and its newline: for "Compression Done!" that
            // is 17 + 1 characters. The two checks in front short-circuit, so substr is reached
            // only when printed really starts with sizes and its start is in range.
            EXPECT_TRUE(printed.starts_with(sizes) && printed.ends_with("\n" + mode.doneLine + "\n") &&
                        std::regex_match(printed.substr(sizes.size(), printed.size() - sizes.size() -
                                                                          mode.doneLine.size() - 1),
                                         imagesLine))
                << printed;
        } else {
            // Equality, not a search: an extra line in the output fails the test.
            EXPECT_EQ(printed, sizes + mode.doneLine + "\n");
        }

        // In the classic layout objects of object streams are written as plain objects; neither
        // kind of stream is copied. Packed output makes new ones of each.
        const std::string written = readFile(output);
        // A stream cannot itself lie in an object stream, so its dictionary stands as plain text
        // in the file and a search of the bytes finds its type.
        EXPECT_EQ(written.find("/ObjStm") != std::string::npos, mode.packed);
        // This also matches /XRefStm, the trailer key of hybrid files, so classic output must not
        // carry that over either.
        EXPECT_EQ(written.find("/XRef") != std::string::npos, mode.packed);

        RunResult check = run("qpdf --check " + output.string());
        // qpdf exits with 3 when it only warns, so zero is required even where the input was
        // damaged: the output must be repaired, not just readable.
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_EQ(pdfinfoPages(output), pages);

        const std::vector<std::string> rendered = renderPages(output, work / (mode.name + "-render"));
        // Stops the test on a different page count, because the loop below indexes rendered by the
        // size of expected.
        ASSERT_EQ(rendered.size(), expected.size());
        for (size_t page = 0; page < expected.size(); ++page)
            EXPECT_TRUE(rendered[page] == expected[page]) << "page " << page + 1 << " renders differently";

        RunResult reload = run(std::string(BREVLET_CLI_PATH) + " info " + output.string());
        EXPECT_EQ(reload.status, successStatus(reload)) << reload.output;
        EXPECT_NE(reload.output.find("Pages: " + std::to_string(pages) + "\n"), std::string::npos)
            << reload.output;
    }
}

TEST(EndToEndSaving, AFileCanBeRewrittenInPlaceAndAnOutputNameGainsPdf)
{
    const fs::path work = Inputs::Get().Directory() / "in-place";
    fs::create_directories(work);
    const fs::path file = work / "document.pdf";
    fs::copy_file(Inputs::Get().Directory() / "filters.pdf", file);
    // Taken before the run, which overwrites the file; the size report checked below needs the old
    // size.
    const auto originalSize = fs::file_size(file);
    const int pages = pdfinfoPages(file);

    RunResult cli = run(std::string(BREVLET_CLI_PATH) + " decompress " + file.string() + " " + file.string());
    ASSERT_EQ(cli.status, successStatus(cli)) << cli.output;
    EXPECT_EQ(withoutWarnings(cli.output),
              qz::test::SizeReport(originalSize, fs::file_size(file)) + "Decompression Done!\n");
    EXPECT_EQ(run("qpdf --check " + file.string()).status, 0);
    EXPECT_EQ(pdfinfoPages(file), pages);

    cli = run(std::string(BREVLET_CLI_PATH) + " compress " + file.string() + " " + (work / "small").string());
    ASSERT_EQ(cli.status, successStatus(cli)) << cli.output;
    // Must hold before going on, as file_size below throws for a file that does not exist.
    ASSERT_TRUE(fs::exists(work / "small.pdf"));
    EXPECT_EQ(withoutWarnings(cli.output),
              "Wrote \"" + (work / "small.pdf").string() + "\" (\".pdf\" added to the name given)\n" +
                  qz::test::SizeReport(fs::file_size(file), fs::file_size(work / "small.pdf")) + "Compression Done!\n");
    // Nothing but the two documents is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(Files, EndToEnd,
                         ::testing::Values("gs-sample", "cairo-sample", "qpdf-sample", "qpdf-linearized",
                                           "qpdf-objstm", "qpdf-objstm-linearized", "qpdf-qdf", "gs-17", "gs-20",
                                           "mutool-clean", "structure", "filters", "jpeg", "hybrid",
                                           "wrong-offsets", "truncated", "missing-xref"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "gs-17" is shown as "gs_17". The parameter itself keeps
                             // its hyphens, which the lookup by stem needs.
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
