// Valid files that use the freedoms of the format (a dictionary written in place of a reference,
// a chain of references, an outline that loops back, catalog entries of tagged PDF)
// run through brevlet-cli: each output passes qpdf --check, renders like its input, and keeps
// every key of the input's catalog and page dictionaries.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "OracleTools.h"
#include "PdfBuilder.h"
#include "qzPDFObjects.h"
#include "qzPDFParsers.h"

namespace fs = std::filesystem;

using qz::test::PdfBuilder;
using qz::test::renderPages;
using qz::test::run;
using qz::test::RunResult;

namespace {

const std::string kCli = BREVLET_CLI_PATH;

// One page showing a line of text, with page entries and catalog entries of the case's own.
PdfBuilder onePage(const std::string& catalogEntries, const std::string& pageEntries = "") {
    PdfBuilder pdf;
    // Objects 1 to 5 are taken here, so a case numbers its own objects from 6 and can point at the
    // page as 3 0 R. The extra entries are pasted in as raw PDF text before the closing brackets.
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R"
                   " /Resources << /Font << /F1 5 0 R >> >> " + pageEntries + " >>")
        .Stream(4, "", "BT /F1 24 Tf 20 50 Td (Hi) Tj ET")
        .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The builder comes back without a trailer: the caller chains its further objects, then
    // Trailer and Build.
    return pdf;
}

// One row of the table: the file's bytes and what the tools are expected to say of them. Name also
// goes into the work directory's name and, with its dashes replaced, into the test's name.
struct ValidFile {
    std::string Name;
    std::string Pdf;
    // Also settles the exit status asked of brevlet-cli: 0 when this is empty, 3 otherwise.
    std::string Warning;  // what brevlet-cli warns of, if anything
    // qpdf reads an object whose value is a reference as a number and warns; Brevlet's output
    // must not give it that reason.
    bool QpdfWarnsOnInput = false;
};

// Two rows need tracing. In outline-that-loops, item 6 leads to 8 by /Next and 8 leads back to 6,
// so the warning names object 6. In page-through-a-chain-of-references, /Kids reaches the page by
// way of 6, 7 and 3, and /Rotate reaches 90 by way of 8 and 9; objects whose whole value is a
// reference are what sets QpdfWarnsOnInput there.
std::vector<ValidFile> validFiles() {
    // Field and annotation in one dictionary: form-in-catalog lists this object both in /Fields
    // and in the page's /Annots. The field-in-fields-array row writes its own widget without /FT,
    // because there the field type stands in the parent.
    const std::string widget = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [10 10 100 30] /P 3 0 R >>";
    return {
        {"form-in-catalog",
         onePage("/AcroForm << /Fields [6 0 R] /DA (/Helv 0 Tf 0 g) >>", "/Annots [6 0 R]").Object(6, widget)
             .Trailer("/Root 1 0 R").Build(), ""},
        {"field-in-fields-array",
         onePage("/AcroForm 7 0 R", "/Annots [6 0 R]")
             .Object(7, "<< /Fields [<< /FT /Tx /T (parent) /Kids [6 0 R] >>] >>")
             .Object(6, "<< /Type /Annot /Subtype /Widget /T (kid) /Rect [10 10 100 30] /P 3 0 R >>")
             .Trailer("/Root 1 0 R").Build(), ""},
        {"outline-in-catalog",
         onePage("/Outlines << /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>")
             .Object(6, "<< /Title (One) /Dest [3 0 R /Fit] >>")
             .Trailer("/Root 1 0 R").Build(), ""},
        {"information-in-trailer", onePage("").Trailer("/Root 1 0 R /Info << /Title (Direct) >>").Build(), ""},
        {"annotation-in-page",
         onePage("", "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Dest [3 0 R /Fit] >>]")
             .Trailer("/Root 1 0 R").Build(), ""},
        {"annotation-without-subtype",
         onePage("", "/Annots [6 0 R]").Object(6, "<< /Type /Annot /Rect [0 0 50 50] >>")
             .Trailer("/Root 1 0 R").Build(), ""},
        {"destination-by-reference",
         onePage("/Outlines 7 0 R")
             .Object(7, "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>")
             .Object(6, "<< /Title (One) /Parent 7 0 R /Dest 8 0 R >>")
             .Object(8, "[3 0 R /Fit]")
             .Trailer("/Root 1 0 R").Build(), ""},
        {"outline-that-loops",
         onePage("/Outlines 7 0 R")
             .Object(7, "<< /Type /Outlines /First 6 0 R /Last 8 0 R /Count 2 >>")
             .Object(6, "<< /Title (One) /Parent 7 0 R /Next 8 0 R /Dest [3 0 R /Fit] >>")
             .Object(8, "<< /Title (Two) /Parent 7 0 R /Next 6 0 R /Dest [3 0 R /Fit] >>")
             .Trailer("/Root 1 0 R").Build(),
         "The outline refers back to an item already read (object 6); the outline ends there"},
        {"page-through-a-chain-of-references",
         PdfBuilder()
             .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
             .Object(2, "<< /Type /Pages /Kids [6 0 R] /Count 1 >>")
             .Object(6, "7 0 R")
             .Object(7, "3 0 R")
             .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R"
                        " /Resources << /Font << /F1 5 0 R >> >> /Rotate 8 0 R >>")
             .Stream(4, "", "BT /F1 24 Tf 20 50 Td (Hi) Tj ET")
             .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
             .Object(8, "9 0 R")
             .Object(9, "90")
             .Trailer("/Root 1 0 R").Build(), "", true},
        {"tagged",
         onePage("/Lang (en-GB) /PageLabels << /Nums [0 << /S /r >>] >> /MarkInfo << /Marked true >>"
                 " /StructTreeRoot 6 0 R /PageMode /UseOC /OCProperties << /OCGs [] /D << >> >>"
                 " /Names << /EmbeddedFiles << /Names [] >> >>",
                 "/StructParents 0 /Tabs /S")
             .Object(6, "<< /Type /StructTreeRoot /K 7 0 R /ParentTree << /Nums [0 [7 0 R]] >> >>")
             .Object(7, "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 0 >>")
             .Trailer("/Root 1 0 R").Build(), ""},
    };
}

// The keys of the dictionary qpdf shows for object (a number or "trailer"), read by the kit's
// own parser.
std::set<std::string> keysOf(const fs::path& file, const std::string& object) {
    // qpdf prints the object as PDF text, which the parser then reads as a single object. A value
    // that is no dictionary, or that makes the parser throw, gives an empty set; on the output's
    // side each key of the input then counts as lost.
    const RunResult shown = run("qpdf --show-object=" + object + " " + file.string());
    TMemoryStream source(shown.output);
    TqzPDFStreamReader reader(0, &source);
    std::set<std::string> keys;
    try {
        const std::unique_ptr<TqzPDFObject> value = reader.ReadObject();
        if (const auto* dict = qz::KindCast<TqzPDFDictObject>(value.get())) {
            for (int32_t i = 0; i < dict->Count(); ++i) keys.insert(dict->Keys(i)->Name);
        }
    } catch (const std::exception&) {
    }
    return keys;
}

// Cuts the object number that key refers to out of qpdf's printed text, or gives an empty string
// when key is not there. Input and output are looked up separately, so the test does not depend on
// the output keeping the input's object numbers.
std::string referencedNumber(const fs::path& file, const std::string& holder, const std::string& key) {
    const RunResult shown = run("qpdf --show-object=" + holder + " " + file.string());
    // The space after the key keeps a longer key that merely begins with the same letters from
    // matching.
    const size_t at = shown.output.find(key + " ");
    if (at == std::string::npos) return "";
    // For "/Root 1 0 R" the number starts one past the five characters of the key and its space,
    // and ends at the next space, which leaves "1".
    return shown.output.substr(at + key.size() + 1, shown.output.find(' ', at + key.size() + 1) - at - key.size() - 1);
}

// Keys the input has and the output lacks.
std::vector<std::string> keysLost(const std::set<std::string>& input, const std::set<std::string>& output) {
    // set_difference needs both ranges sorted, which std::set provides. Keys that only the output
    // has are not reported, so the program is free to add some.
    std::vector<std::string> lost;
    std::set_difference(input.begin(), input.end(), output.begin(), output.end(), std::back_inserter(lost));
    return lost;
}

// Reads the line "page 1: 3 0 R" of qpdf's page list: the label is 8 characters long, so the
// number runs from there to the next space, here "3". Without such a line the result is empty.
std::string firstPageNumber(const fs::path& file) {
    const RunResult pages = run("qpdf --show-pages " + file.string());
    const size_t at = pages.output.find("page 1: ");
    return at == std::string::npos ? "" : pages.output.substr(at + 8, pages.output.find(' ', at + 8) - at - 8);
}

class ValidFiles : public ::testing::TestWithParam<ValidFile> {};

TEST_P(ValidFiles, LoadAndComeBackWhole) {
    const ValidFile& c = GetParam();
    // The process ID and the case's name keep test processes that run at the same time out of each
    // other's directories.
    const fs::path work = fs::temp_directory_path() / ("brevlet-valid-" + std::to_string(::getpid()) + "-" + c.Name);
    fs::create_directories(work);
    const fs::path input = work / "input.pdf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before qpdf opens it.
    std::ofstream(input, std::ios::binary) << c.Pdf;
    // qpdf exits with 3 when it has warnings but no errors. Checking the input first makes sure
    // that a later complaint is about the output.
    ASSERT_EQ(run("qpdf --check " + input.string()).status, c.QpdfWarnsOnInput ? 3 : 0);
    const std::vector<std::string> expected = renderPages(input, work / "input-render");

    for (const std::string command : {"decompress", "compress"}) {
        SCOPED_TRACE(command);
        const fs::path output = work / (command + ".pdf");
        const RunResult cli = run(kCli + " " + command + " " + input.string() + " " + output.string());
        // With a warning the program must still write its output and exit with 3, so the checks
        // below run for that case too.
        ASSERT_EQ(cli.status, c.Warning.empty() ? 0 : 3) << cli.output;
        EXPECT_EQ(cli.output.find("brevlet-cli: warning: ") != std::string::npos, !c.Warning.empty()) << cli.output;
        // An empty Warning is found at position 0 of whatever was printed, so this line only tests
        // the cases that expect a warning.
        EXPECT_NE(cli.output.find(c.Warning), std::string::npos) << cli.output;

        const RunResult check = run("qpdf --check " + output.string());
        // Status 0 is asked even where the input itself gave 3: the output must not carry over
        // what qpdf warned of.
        EXPECT_EQ(check.status, 0) << check.output;
        // Poppler cannot show a page it reaches only through such a chain; Brevlet's output it can.
        if (!c.QpdfWarnsOnInput) {
            // Comparing inside EXPECT_TRUE keeps a failure from printing the rendered pages' data.
            EXPECT_TRUE(renderPages(output, work / (command + "-render")) == expected) << "renders differently";
        }

        const std::string inputCatalog = referencedNumber(input, "trailer", "/Root");
        const std::string outputCatalog = referencedNumber(output, "trailer", "/Root");
        // Comparing with an empty list, instead of testing for emptiness, makes a failure print
        // the names of the lost keys.
        EXPECT_EQ(keysLost(keysOf(input, inputCatalog), keysOf(output, outputCatalog)), std::vector<std::string>{});
        EXPECT_EQ(keysLost(keysOf(input, firstPageNumber(input)), keysOf(output, firstPageNumber(output))),
                  std::vector<std::string>{});
    }
    // With an error code, a failed cleanup does not throw and fail the test. A failed ASSERT
    // returns before this point and leaves the directory behind to look at.
    std::error_code ignored;
    fs::remove_all(work, ignored);
}

INSTANTIATE_TEST_SUITE_P(Mends, ValidFiles, ::testing::ValuesIn(validFiles()),
                         [](const ::testing::TestParamInfo<ValidFile>& info) {
                             std::string name = info.param.Name;
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "form-in-catalog" becomes "form_in_catalog".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
