// Type 1 fonts written as CFF by brevlet-cli on a document pdfTeX made: every font converted and
// cut down to the glyphs drawn, pages rendered pixel for pixel as the input's, the same text;
// --fonts=keep keeps them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "OracleTools.h"

namespace fs = std::filesystem;

using qz::test::renderPages;
using qz::test::run;
using qz::test::RunResult;

namespace {

// Makes PDF files with real TeX engines, compresses them with brevlet-cli and checks what became
// of their fonts. Each test typesets in a folder of its own, renders the input, runs the command,
// and then compares pages, extracted text and font programs before and after. What fonts a file
// holds is read from the table pdffonts prints, cut at fixed columns. The tests cover conversion
// to CFF with and without typed descriptors, cutting whole fonts down, and joining the subsets of
// merged documents.
const std::string kCli = BREVLET_CLI_PATH;
const fs::path kProducers = fs::path(BREVLET_FIXTURES_DIR) / "producers";

// A column of pdffonts' table of file's fonts, one row a line.
std::vector<std::string> fontColumn(const fs::path& file, size_t first, size_t length)
{
    const RunResult fonts = run("pdffonts " + file.string());
    std::vector<std::string> column;
    // Rows begin after the line of dashes under the headings. Without that line both searches give
    // npos, the loop is skipped and the column is empty.
    size_t line = fonts.output.find('\n', fonts.output.find("----"));
    while (line != std::string::npos && line + 1 < fonts.output.size()) {
        // For a last row without a newline end is npos; substr then takes the rest of the text and
        // the loop ends.
        const size_t end = fonts.output.find('\n', line + 1);
        const std::string row = fonts.output.substr(line + 1, end - line - 1);
        // The type column covers characters 37 to 53, 37 + 17 = 54, so a longer row holds every
        // column asked for and substr cannot start past its end.
        if (row.size() > 54)
            column.push_back(row.substr(first, length));
        line = end;
    }
    return column;
}

// The type pdffonts gives each font of file.
std::vector<std::string> fontTypes(const fs::path& file)
{
    // The padding is kept, so callers compare with strings of 17 characters, such as "Type 1" and
    // eleven spaces.
    return fontColumn(file, 37, 17);
}

// The PDF the TeX engine makes of source in work; the test fails when it makes none.
fs::path typeset(const fs::path& source, const fs::path& work, const std::string& engine = "pdflatex")
{
    fs::create_directories(work);
    // Overwriting lets a folder left by an earlier test of the same process be used again.
    fs::copy_file(source, work / source.filename(), fs::copy_options::overwrite_existing);
    // TeX writes its files into the current folder, hence the cd. The two options keep it from
    // waiting for input at an error.
    const RunResult tex = run("cd " + work.string() + " && " + engine + " -interaction=nonstopmode -halt-on-error " +
                              source.filename().string());
    fs::path pdf = work / source.filename().replace_extension(".pdf");
    // An ASSERT cannot be used in a function that returns a value, so callers check for the file
    // themselves before they go on.
    EXPECT_TRUE(fs::exists(pdf)) << tex.output;
    return pdf;
}

// Only composes the path; typeset or the test creates the folder. Tests remove it as their last
// step, so it stays behind when an ASSERT ends them early.
fs::path workFolder(const std::string& name)
{
    return fs::temp_directory_path() / ("brevlet-" + name + "-" + std::to_string(::getpid()));
}

// input as early pdfTeX wrote it: font descriptors without /Type.
fs::path withUntypedDescriptors(const fs::path& input, const fs::path& work)
{
    const fs::path qdf = work / "typed.qdf";
    const fs::path untyped = work / "untyped.pdf";
    // The QDF form with object streams disabled lays dictionaries out as plain text that sed can
    // edit; fix-qdf afterwards rebuilds the offsets that the edit shifted.
    EXPECT_EQ(run("qpdf --qdf --object-streams=disable " + input.string() + " " + qdf.string()).status, 0);
    EXPECT_EQ(run("sed -i 's|/Type /FontDescriptor||' " + qdf.string() + " && fix-qdf " + qdf.string() + " > " +
                  untyped.string())
                  .status,
              0);
    // The printed count is compared, not the status, because grep exits with 1 when it finds
    // nothing, which is the result wanted here.
    EXPECT_EQ(run("grep -c '/Type /FontDescriptor' " + untyped.string()).output, "0\n");
    return untyped;
}

class FontConversion_TeXFonts : public ::testing::TestWithParam<bool> {};

TEST_P(FontConversion_TeXFonts, BecomeCFFAndDrawTheSame)
{
    const fs::path work = workFolder("fonts");
    fs::path input = typeset(kProducers / "hyperref-sample.tex", work);
    ASSERT_TRUE(fs::exists(input));
    // Done before the reference is rendered, so pages are compared with the very file the command
    // gets.
    if (GetParam())
        input = withUntypedDescriptors(input, work);
    // The loop below would pass without checking anything if the list were empty.
    ASSERT_FALSE(fontTypes(input).empty());
    for (const std::string& type : fontTypes(input))
        ASSERT_EQ(type, "Type 1           ");
    const std::vector<std::string> expected = renderPages(input, work / "input");

    const fs::path converted = work / "converted.pdf";
    const RunResult cli = run(kCli + " compress --level=smallest " + input.string() + " " + converted.string());
    ASSERT_EQ(cli.status, 0) << cli.output;
    const std::string programs = std::to_string(fontTypes(input).size());
    // The count stays the same because each font is converted, not joined with another, and the
    // closing minus sign requires a saving. With four fonts the text is "fonts: 4 -> 4 programs,
    // -".
    EXPECT_NE(cli.output.find("fonts: " + programs + " -> " + programs + " programs, -"), std::string::npos)
        << cli.output;
    for (const std::string& type : fontTypes(converted))
        EXPECT_EQ(type, "Type 1C          ");
    EXPECT_EQ(run("qpdf --check " + converted.string()).status, 0);
    EXPECT_EQ(renderPages(converted, work / "converted"), expected);
    EXPECT_EQ(run("pdftotext " + converted.string() + " -").output, run("pdftotext " + input.string() + " -").output);

    const fs::path kept = work / "kept.pdf";
    ASSERT_EQ(run(kCli + " compress --level=smallest --fonts=keep " + input.string() + " " + kept.string()).status, 0);
    EXPECT_EQ(fontTypes(kept), fontTypes(input));
    // Both files were written at the same level and differ only in the font option, so the
    // difference in size comes from the fonts.
    EXPECT_LT(fs::file_size(converted), fs::file_size(kept));
    fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(AsWritten, FontConversion_TeXFonts, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(DescriptorsWithoutType, FontConversion_TeXFonts, ::testing::Values(true));

// Fonts embedded whole keep only the glyphs the page draws.
TEST(FontConversion, WholeFontsKeepOnlyTheGlyphsDrawn)
{
    const fs::path work = workFolder("subset");
    const fs::path input = typeset(kProducers / "charter-embedded-whole.tex", work);
    ASSERT_TRUE(fs::exists(input));
    const std::vector<std::string> expected = renderPages(input, work / "input");

    const fs::path subset = work / "subset.pdf";
    const RunResult cli = run(kCli + " compress --level=smallest " + input.string() + " " + subset.string());
    ASSERT_EQ(cli.status, 0) << cli.output;
    // Cutting glyphs joins nothing, so both programs remain.
    EXPECT_NE(cli.output.find("fonts: 2 -> 2 programs, -0.1 MB"), std::string::npos) << cli.output;
    EXPECT_EQ(run("qpdf --check " + subset.string()).status, 0);
    EXPECT_EQ(renderPages(subset, work / "subset"), expected);
    EXPECT_EQ(run("pdftotext " + subset.string() + " -").output, run("pdftotext " + input.string() + " -").output);
    // Two whole fonts of about 30 KB each come to a few KB.
    EXPECT_LT(fs::file_size(subset), fs::file_size(input) / 5);
    fs::remove_all(work);
}

// Two documents of the same fonts, each drawing other glyphs, merged: every font's subsets become
// one program that draws the pages as before. pdfTeX embeds Computer Modern as Type 1 subsets
// (written as CFF), LuaTeX embeds Latin Modern OpenType as CID-keyed CFF subsets.
struct MergedTeX {
    // Also part of the work folder's name and the name of the test, so it must suit both.
    const char* Engine;
    const char* Preamble;
    const char* Roman;
    // Takes the place of BOLD inside a TeX group, so the closing brace ends its effect.
    const char* Bold;
    const char* ProgramSubtype;
};

class FontConversion_MergedSubsets : public ::testing::TestWithParam<MergedTeX> {};

TEST_P(FontConversion_MergedSubsets, OfOneFontBecomeOne)
{
    const MergedTeX& tex = GetParam();
    const fs::path work = workFolder(std::string("join-") + tex.Engine);
    // Kept apart from work because typeset copies the source there, and copy_file fails when
    // source and target are the same file.
    const fs::path sources = work / "sources";
    fs::create_directories(sources);
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"first.tex", "Alpha beta gamma: \\emph{quick brown} fox. $x^2+y=z$ {BOLD Bold text.}"},
        {"second.tex", "Jumping over lazy dogs, VWXYZ 12345! \\emph{Italic words} $\\sum_i a_i$ {BOLD QK.}"}};
    std::string pages;
    // The binding holds a copy of the pair, so text can be edited although parts is const.
    for (auto [name, text] : parts) {
        // Turns "{BOLD Bold text.}" into "{\bfseries Bold text.}" for pdflatex. Each text must
        // contain BOLD, as replace throws when find returns npos.
        text.replace(text.find("BOLD"), 4, tex.Bold);
        std::ofstream(sources / name) << "\\documentclass{article}\n" << tex.Preamble << "\\begin{document}\n"
                                      << tex.Roman << text << "\n\\end{document}\n";
        const fs::path part = typeset(sources / name, work, tex.Engine);
        ASSERT_TRUE(fs::exists(part));
        pages += " " + part.string();
    }
    const fs::path input = work / "merged.pdf";
    ASSERT_EQ(run("qpdf --empty --pages" + pages + " -- " + input.string()).status, 0);
    const std::vector<std::string> expected = renderPages(input, work / "input");

    // Each font's name without its subset tag.
    std::set<std::string> fonts;
    // A subset tag is six letters and a plus sign, seven characters: "ABCDEF+CMR10" gives "CMR10".
    // The set drops repeats, so its size is the number of programs expected after joining.
    for (const std::string& name : fontColumn(input, 0, 36))
        fonts.insert(name.substr(7, name.find(' ') - 7));
    const size_t subsets = fontColumn(input, 0, 36).size();
    // Some font must occur in more than one subset, or there would be nothing to join.
    ASSERT_LT(fonts.size(), subsets);

    const fs::path joined = work / "joined.pdf";
    const RunResult cli = run(kCli + " compress --level=smallest " + input.string() + " " + joined.string());
    ASSERT_EQ(cli.status, 0) << cli.output;
    EXPECT_NE(cli.output.find("fonts: " + std::to_string(subsets) + " -> " + std::to_string(fonts.size()) + " programs"),
              std::string::npos)
        << cli.output;
    // QDF output puts each dictionary key on its own line, so the lines grep counts are programs;
    // -a makes it treat the binary data as text.
    const std::string unpacked = "qpdf --qdf --object-streams=disable " + joined.string() + " - | grep -a -c ";
    // Both kinds are counted together since one file may hold both. The final C keeps out font
    // dictionaries, whose subtypes are /Type1 and /CIDFontType0.
    EXPECT_EQ(std::stoul(run(unpacked + "-E '/Subtype /(Type1C|CIDFontType0C)'").output), fonts.size());
    EXPECT_GE(std::stoul(run(unpacked + "'/Subtype " + tex.ProgramSubtype + "'").output), 2u);
    EXPECT_EQ(run("qpdf --check " + joined.string()).status, 0);
    EXPECT_EQ(renderPages(joined, work / "joined"), expected);
    EXPECT_EQ(run("pdftotext " + joined.string() + " -").output, run("pdftotext " + input.string() + " -").output);
    fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, FontConversion_MergedSubsets,
    ::testing::Values(MergedTeX{"pdflatex", "", "", "\\bfseries", "/Type1C"},
                      MergedTeX{"lualatex",
                                "\\font\\lm={file:lmroman10-regular.otf} at 11pt\n"
                                "\\font\\lmb={file:lmroman10-bold.otf} at 11pt\n",
                                "\\lm ", "\\lmb", "/CIDFontType0C"}),
    [](const ::testing::TestParamInfo<MergedTeX>& info) { return std::string(info.param.Engine); });

}  // namespace
