// Whole saves: the exact bytes of a small file, numbering and order, the catalog, events, and
// the file appearing complete or not at all.

#include <gtest/gtest.h>

#include "StreamEncoders.h"
#include "WriterTestSupport.h"
#include "qzPDFInfo.h"
#include "qzPDFOutline.h"
#include "qzPDFViewerPreferences.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using qz::test::ReadWholeFile;
using qz::test::TempDirectory;
using qz::test::WriterDocument;

// Spells the /Producer value as the writer emits it: a PDF literal string in big-endian UTF-16,
// with the byte order mark FE FF and then a zero byte before each ASCII character, so "Q" becomes
// 00 51. Nothing is escaped, so the text must stay ASCII without parentheses or backslashes.
std::string producerLiteral()
{
    std::string literal = "(\xFE\xFF";
    for (char c : std::string("Quorvane Parchwise V2.02")) {
        // Added as a character, since a zero byte inside a C string literal would end the text
        // there.
        literal += '\0';
        literal += c;
    }
    return literal + ")";
}

// Saves doc under name in dir and returns the bytes found there. The name has to end in ".pdf"
// already: SaveToFile appends the extension to other names, and the read would then look for the
// wrong file.
std::string saved(TqzPDFDocument& doc, const TempDirectory& dir, const std::string& name = "out.pdf")
{
    doc.SaveToFile((dir / name).string());
    return ReadWholeFile(dir / name);
}

// The objects of a saved file, from "n 0 obj" to "endobj", by number.
std::string objectText(const std::string& file, int number)
{
    // The line break in front keeps a search for object 1 from matching the tail of "11 0 obj".
    // The CR LF pairs tie this helper to the classic layout, because packed files end their lines
    // in LF alone.
    const std::string header = "\r\n" + std::to_string(number) + " 0 obj\r\n";
    const size_t start = file.find(header);
    // An object that was not written comes back as empty text, so a comparison fails with a
    // readable message instead of an exception.
    if (start == std::string::npos)
        return {};
    const size_t end = file.find("\r\nendobj\r\n", start);
    return file.substr(start + header.size(), end - start - header.size());
}

TEST(SavePipeline, AOnePageDocumentIsWrittenByteForByte)
{
    WriterDocument doc;
    // Registered numbers are those of the loaded file. The save numbers afresh behind the catalog
    // (1), the information dictionary (2) and the page tree (3), so page 7 becomes 4 and its
    // content 8 becomes 5, in the reference as well.
    doc.Pages.push_back(doc.Register(7, "<< /Type /Page /MediaBox [ 0 0 10 10 ] /Contents 8 0 R >>"));
    doc.RegisterStream(8, "<< /Length 3 >>", "abc");
    // Registered with false as its last argument and reached by no reference, so it gets neither a
    // number nor a cross-reference entry: /Size stays 6, for five objects and entry 0.
    doc.Register(9, "(nothing refers to me)", 0, false);
    TempDirectory dir;
    const std::string file = saved(doc, dir);

    // Listed in file order: the element at index i is object i + 1. The page gains a /Parent that
    // its source text lacks.
    std::vector<std::string> objects = {
        "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n>>",
        "<<\r\n/Producer " + producerLiteral() + "\r\n>>",
        "<<\r\n/Type /Pages\r\n/Count 1\r\n/Kids [ 4 0 R ]\r\n>>",
        "<<\r\n/Type /Page\r\n/MediaBox [ 0 0 10 10 ]\r\n/Contents 5 0 R\r\n/Parent 3 0 R\r\n>>",
        "<<\r\n/Length 3\r\n>>\r\nstream\r\nabc\r\nendstream",
    };
    std::string expected = "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n";
    std::string xref = "xref\r\n0 6\r\n0000000000 65535 f\r\n";
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is the length so far and has to be taken before the object is appended. It
        // points at the line break in front of the object number: 17 for object 1, after a 10-byte
        // version line and a 7-byte binary comment.
        xref += TqzPDFWriter::FormatXRefEntry(static_cast<int64_t>(expected.size()), 0, 'n') + "\r\n";
        expected += "\r\n" + std::to_string(i + 1) + " 0 obj\r\n" + objects[i] + "\r\nendobj\r\n";
    }
    // Taken before the table is appended, because startxref gives the offset of the word "xref"
    // itself.
    const std::string startxref = std::to_string(expected.size());
    expected += xref + "trailer\r\n<<\r\n/Size 6\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\nstartxref\r\n" + startxref +
                "\r\n%%EOF\r\n";
    EXPECT_EQ(file, expected);
    // Pins the first offset as a plain number, independent of the sizes computed in the loop
    // above.
    EXPECT_TRUE(file.compare(17, 9, "\r\n1 0 obj") == 0);
}

// With nothing registered, the catalog, the information dictionary and the page tree are still
// written, which makes "0 4" with entry 0. The progress event does not fire at all, so handlers
// cannot count on a final 100.
TEST(SavePipeline, AnEmptyDocumentIsACompleteFile)
{
    WriterDocument doc;
    std::vector<int> progress;
    doc.OnIOProgress = [&](TqzCustomPDFDocument*, int32_t percentage) { progress.push_back(percentage); };
    TempDirectory dir;
    const std::string file = saved(doc, dir);
    EXPECT_EQ(objectText(file, 3), "<<\r\n/Type /Pages\r\n/Count 0\r\n/Kids [ ]\r\n>>");
    EXPECT_EQ(objectText(file, 2), "<<\r\n/Producer " + producerLiteral() + "\r\n>>");
    EXPECT_NE(file.find("xref\r\n0 4\r\n"), std::string::npos);
    EXPECT_TRUE(progress.empty());
}

TEST(SavePipeline, StatusAndProgressEventsComeInOrder)
{
    WriterDocument doc;
    doc.Register(4, "1");
    doc.Register(5, "2", 0, false);
    std::vector<std::string> statuses;
    std::vector<int> progress;
    doc.OnStatusMessage = [&](TqzCustomPDFDocument*, const std::string& message) { statuses.push_back(message); };
    doc.OnIOProgress = [&](TqzCustomPDFDocument*, int32_t percentage) { progress.push_back(percentage); };
    TempDirectory dir;
    // The name lacks the PDF extension on purpose: the first status message has to show the name
    // really written, "report.txt.pdf".
    const std::string target = (dir / "report.txt").string();
    doc.SaveToFile(target);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Saving File " + target + ".pdf", "Building Outlines...",
                                                  "Building Objects...", "Writing Pages",
                                                  "Writing Cross-Reference Table", "Save Complete"}));
    // An empty document reports no progress, so these two steps come from the two registered
    // objects.
    EXPECT_EQ(progress, (std::vector<int>{50, 100}));
}

// The extension is matched without regard to case and the name then stays as given. Another
// extension is kept and added to, not replaced, so "report.txt" cannot turn into "report.pdf".
TEST(SavePipeline, TheTargetNameEndsInPdf)
{
    EXPECT_EQ(WriterDocument::SaveTargetName("out.PDF"), "out.PDF");
    EXPECT_EQ(WriterDocument::SaveTargetName("out.pdf"), "out.pdf");
    EXPECT_EQ(WriterDocument::SaveTargetName("report.txt"), "report.txt.pdf");
    EXPECT_EQ(WriterDocument::SaveTargetName("report"), "report.pdf");
}

TEST(SavePipeline, TheCatalogCarriesTheKeptEntriesAndTheDocumentSettings)
{
    WriterDocument doc;
    TqzPDFIndirectObject* page = doc.Register(7, "<< /Type /Page >>");
    doc.Pages.push_back(page);
    // The kept entries are parsed values that still carry loaded numbers. References inside them
    // must be renumbered along with the objects: page 7 becomes 4 and the destinations dictionary
    // 8 becomes 5.
    doc.Catalog->OpenAction = doc.Parse("[ 7 0 R /Fit ]");
    doc.Catalog->Names = doc.Parse("<< /Dests 8 0 R >>");
    // Reached through /Names alone, and its own reference back to page 7 forms no obstacle to
    // numbering.
    doc.Register(8, "<< /Names [ (a) [ 7 0 R /Fit ] ] >>");
    doc.ViewerPreferences()->SetFitWindow(true);
    doc.SetPageMode(pmUseOutlines);
    doc.SetPageLayout(plTwoColumnRight);
    TempDirectory dir;
    EXPECT_EQ(objectText(saved(doc, dir), 1),
              "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/PageMode /UseOutlines\r\n/PageLayout /TwoColumnRight\r\n"
              "/Names <<\r\n/Dests 5 0 R\r\n>>\r\n/ViewerPreferences <<\r\n/FitWindow true\r\n>>\r\n"
              "/OpenAction [ 4 0 R /Fit ]\r\n>>");

    // Values without a name write no line.
    doc.SetPageMode(static_cast<TqzPageMode>(9));
    doc.SetPageLayout(static_cast<TqzPageLayout>(9));
    // The same document is saved a second time under the same name, so this also replaces the
    // first file.
    const std::string catalog = objectText(saved(doc, dir), 1);
    EXPECT_EQ(catalog.find("/PageMode"), std::string::npos);
    EXPECT_EQ(catalog.find("/PageLayout"), std::string::npos);
}

TEST(SavePipeline, TheTrailerCarriesTheFileIdentifierUnchanged)
{
    WriterDocument doc;
    // release() gives up the parsed object and FileID takes ownership of it. One identifier is in
    // hex and the other holds an escaped parenthesis, so the check fails if the writer turns
    // either into another notation.
    doc.Trailer->FileID.reset(qz::CheckedCast<TqzPDFArrayObject>(doc.Parse("[ <0A0B> (x\\)) ]").release()));
    TempDirectory dir;
    EXPECT_NE(saved(doc, dir).find("trailer\r\n<<\r\n/Size 4\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n/ID [ <0A0B> (x\\)) ]\r\n>>"),
              std::string::npos);
}

// Saving must work on copies: decoded filters, new numbers or dropped references left behind in
// the document would change what the second save writes.
TEST(SavePipeline, SavingTwiceWritesTheSameBytesAndLeavesTheDocumentAsLoaded)
{
    WriterDocument doc;
    // The filter array sits in an object of its own, so undoing the filters could damage a shared
    // object as well as the stream's dictionary.
    doc.Register(9, "[ /ASCII85Decode /FlateDecode ]");
    doc.Pages.push_back(doc.Register(7, "<< /Type /Page /Contents 8 0 R >>"));
    TqzPDFIndirectObject* content = doc.RegisterStream(8, "<< /Filter 9 0 R /Length 4 >>",
                                                       qz::test::EncodeASCII85(qz::test::EncodeFlate("BT ET")));
    doc.EnableStreamDecoding();
    // Algorithm 1 is RunLength, so the content stream is decoded and may be encoded again, which
    // exercises the path that rewrites /Filter and /Length.
    doc.SetCompression(1, 3);
    // An outline whose first item goes to a page that is not written and whose second item was
    // never in a file: the first save drops the one and numbers the other for good.
    doc.Register(10, "<< /Type /Page >>", 0, false);
    // The outline tree is linked by hand. FirstChild and Next own their items, while Parent and
    // Prev are plain back pointers that must be set separately, as done below.
    doc.OutlineRoot = std::make_unique<TqzPDFOutline>(&doc, doc.DocumentID(), 20, 0, nullptr);
    doc.OutlineRoot->FirstChild = std::make_unique<TqzPDFOutline>(&doc, doc.DocumentID(), 21, 0,
                                                                  doc.Parse("<< /Dest [ 10 0 R /Fit ] >>"));
    doc.OutlineRoot->FirstChild->Parent = doc.OutlineRoot.get();
    doc.OutlineRoot->FirstChild->Next = std::make_unique<TqzPDFOutline>(&doc, doc.DocumentID(), 0, 0,
                                                                        doc.Parse("<< /Title (new) >>"));
    doc.OutlineRoot->FirstChild->Next->Parent = doc.OutlineRoot.get();
    doc.OutlineRoot->FirstChild->Next->Prev = doc.OutlineRoot->FirstChild.get();
    // Taken before the first save, as the state that both saves have to leave untouched.
    const std::string loadedDictionary = doc.Writer().SerializeObject(-1, content->Value.get());
    TempDirectory dir;
    const std::string first = saved(doc, dir);
    EXPECT_NE(first.find("/Title (new)"), std::string::npos);
    // Identical bytes also show that the item numbered during the first save gets the same place
    // in the second.
    EXPECT_EQ(saved(doc, dir, "again.pdf"), first);
    EXPECT_EQ(doc.Writer().SerializeObject(-1, content->Value.get()), loadedDictionary);
}

TEST(SavePipeline, AFailedSaveLeavesNoFileBehindAndKeepsTheOldOne)
{
    WriterDocument doc;
    doc.RegisterStream(4, "<< /Filter 5 /Length 1 >>", "x");  // a filter that is not a name
    // Stream decoding stays off on purpose. With it on, a filter of the wrong kind brings just a
    // warning and the stream is written as read, so the save would succeed and this test would
    // prove nothing.
    doc.SetCompression(0, 3);
    TempDirectory dir;
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // the save begins.
    std::ofstream(dir / "out.pdf") << "the old file";
    EXPECT_THROW(doc.SaveToFile((dir / "out.pdf").string()), Exception);
    EXPECT_EQ(ReadWholeFile(dir / "out.pdf"), "the old file");
    // Catches a partly written file left beside the target, which the content check above would
    // miss.
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.pdf"});
}

TEST(SavePipeline, AFolderOrAReadOnlyFileIsNotReplacedUnlessAllowed)
{
    WriterDocument doc;
    TempDirectory dir;
    std::filesystem::create_directory(dir / "reports");
    // The folder has no PDF extension, so the given name must be checked before the extension is
    // added; otherwise the save would quietly create "reports.pdf" next to it.
    EXPECT_THROW(doc.SaveToFile((dir / "reports").string()), EFCreateError) << "not written beside as reports.pdf";
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"reports"});
    // Cleared away so that the last listing in this test can expect a single file.
    std::filesystem::remove(dir / "reports");

    std::ofstream(dir / "locked.pdf") << "the old file";
    // Write permission is gone, yet replacing a file by renaming would still work on POSIX
    // systems, where the folder's permissions decide. The refusal therefore has to come from an
    // explicit check.
    std::filesystem::permissions(dir / "locked.pdf", std::filesystem::perms::owner_read);
    EXPECT_THROW(doc.SaveToFile((dir / "locked.pdf").string()), EFReadOnlyError);
    EXPECT_EQ(ReadWholeFile(dir / "locked.pdf"), "the old file");
    doc.SetReplaceReadOnly(true);
    doc.SaveToFile((dir / "locked.pdf").string());
    EXPECT_EQ(ReadWholeFile(dir / "locked.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"locked.pdf"});
}

TEST(SavePipeline, ATargetThatCannotBeCreatedIsReportedUnderItsName)
{
    WriterDocument doc;
    TempDirectory dir;
    const std::string target = (dir / "missing" / "out.pdf").string();
    // Caught by hand rather than with EXPECT_THROW because the message matters: it must name the
    // path the caller gave. FAIL leaves the test when nothing is thrown.
    try {
        doc.SaveToFile(target);
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
    }
}

TEST(SavePipeline, ASaveReplacesTheTargetAndKeepsItsPermissions)
{
    WriterDocument doc;
    TempDirectory dir;
    std::ofstream(dir / "out.pdf") << "old";
    // Read and write for the owner alone differs from what a new file gets under the usual umask,
    // so a replacement that does not take over the old permissions shows up here.
    std::filesystem::permissions(dir / "out.pdf", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string file = saved(doc, dir);
    EXPECT_TRUE(file.starts_with("%PDF-1.4"));
    EXPECT_EQ(std::filesystem::status(dir / "out.pdf").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A single entry shows that nothing used on the way to the target stays in the folder.
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.pdf"});
}

TEST(SavePipeline, ALoadedFileIsSavedOverItselfAndStaysReadable)
{
    TempDirectory dir;
    const std::string input = (dir / "in.pdf").string();
    // The fixture is copied first because the test overwrites its input.
    std::filesystem::copy_file(std::string(BREVLET_FIXTURES_DIR) + "/gs-sample.pdf", input);
    TqzPDFDocument doc(nullptr);
    ASSERT_TRUE(doc.LoadFromFile(input));
    doc.EnableStreamDecoding();
    // Saved elsewhere first, while the input is intact, as the reference for both saves over the
    // input.
    const std::string elsewhere = saved(doc, dir, "copy.pdf");
    // The document still draws stream data from the file it is about to replace, so a save that
    // truncated its target at the start would lose that data.
    EXPECT_EQ(saved(doc, dir, "in.pdf"), elsewhere);
    // The streams still read the file that the first save replaced.
    EXPECT_EQ(saved(doc, dir, "in.pdf"), elsewhere);
    std::vector<std::string> files = dir.Files();
    // Directory listings come in no fixed order.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"copy.pdf", "in.pdf"}));
}

// Answers a modal settings dialog at once with cancel, with no user interface involved.
class CancellingDialog : public TqzBaseDlg {
public:
    void SetDocument(TqzCustomPDFDocument*) override {}
    int ShowModal() override { return qz::mrCancel; }
};

TEST(SavePipeline, ACancelledSettingsDialogWritesNothing)
{
    WriterDocument doc;
    CancellingDialog dialog;
    doc.SetSetupDialog(&dialog);
    bool reported = false;
    doc.OnStatusMessage = [&](TqzCustomPDFDocument*, const std::string&) { reported = true; };
    TempDirectory dir;
    // Cancelling is no error: SaveToFile returns normally, and does so before the first status
    // message and before any file is created.
    doc.SaveToFile((dir / "out.pdf").string());
    EXPECT_TRUE(dir.Files().empty());
    EXPECT_FALSE(reported);
}

TEST(SavePipeline, TheInformationDictionaryKeepsLoadedEntriesAndGetsTheProducer)
{
    WriterDocument doc;
    // The loaded /Producer has to be replaced rather than joined by a second one, while /Title
    // passes through unchanged.
    doc.DocInfo()->SetDictionary(doc.ParseDictionary("<< /Title (Old) /Producer (Someone) >>"));
    TempDirectory dir;
    EXPECT_EQ(objectText(saved(doc, dir), 2), "<<\r\n/Title (Old)\r\n/Producer " + producerLiteral() + "\r\n>>");
}

}  // namespace

namespace {

// Counts matches by moving on one character at a time, so overlapping ones count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(PackedSave, RepeatedObjectsAreWrittenOnceAndPagesStayDistinct)
{
    WriterDocument doc;
    doc.SetObjectStreams(true);
    // Two pages alike, each with its own copy of one font and one content stream.
    doc.Pages.push_back(doc.Register(7, "<< /Type /Page /Contents 8 0 R /Resources << /Font << /F1 9 0 R >> >> >>"));
    // Differs from the first page just in the numbers it refers to. Once the copies of the font
    // and the content are merged, the two pages become equal, which is exactly when a careless
    // merge would drop one.
    doc.Pages.push_back(doc.Register(10, "<< /Type /Page /Contents 11 0 R /Resources << /Font << /F1 12 0 R >> >> >>"));
    for (int content : {8, 11})
        doc.RegisterStream(content, "<< /Length 3 >>", "abc");
    for (int font : {9, 12})
        doc.Register(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    TempDirectory dir;
    const std::string file = saved(doc, dir);

    // rfind limited to position 0 tests for a prefix. Object streams and cross-reference streams
    // arrived with PDF 1.5, so the version line rises with them.
    EXPECT_EQ(file.rfind("%PDF-1.5\n", 0), 0u);
    // No compression is set, so the stream data and the contents of the object stream can be
    // searched as plain text.
    EXPECT_EQ(occurrences(file, "stream\nabc\nendstream"), 1u);
    EXPECT_EQ(occurrences(file, "/Type /ObjStm"), 1u);
    EXPECT_EQ(occurrences(file, "/Type /XRef"), 1u);
    // The cross-reference stream's own dictionary takes over the trailer's entries.
    EXPECT_EQ(file.find("trailer"), std::string::npos);
    // Packed output is written to be small: its lines end in LF alone, also around the data of
    // the content, the object stream and the cross-reference stream.
    EXPECT_EQ(occurrences(file, "\nendstream\nendobj\n"), 3u);
    EXPECT_NE(file.find("\nendobj\nstartxref\n"), std::string::npos);
    EXPECT_TRUE(file.ends_with("\n%%EOF\n"));
    // Pages alike stay two pages.
    EXPECT_NE(file.find("/Count 2"), std::string::npos) << "the page tree";
}

// Objects 9 and 10 differ in /Name alone and merge. Object 11 shares its /Name and data with 9 but
// has /Width 3, so it must stay: three images in, two out.
TEST(PackedSave, XObjectsThatDifferOnlyInTheirObsoleteNameAreWrittenOnce)
{
    WriterDocument doc;
    doc.SetObjectStreams(true);
    doc.Pages.push_back(doc.Register(7, "<< /Type /Page /Contents 8 0 R /Resources << /XObject << /Im1 9 0 R "
                                        "/Im2 10 0 R /Im3 11 0 R >> >> >>"));
    doc.RegisterStream(8, "<< /Length 0 >>", "");
    doc.RegisterStream(9, "<< /Subtype /Image /Name /Im1 /Width 1 /Height 1 /Length 3 >>", "pix");
    doc.RegisterStream(10, "<< /Subtype /Image /Name /Im3 /Width 1 /Height 1 /Length 3 >>", "pix");
    doc.RegisterStream(11, "<< /Subtype /Image /Name /Im1 /Width 3 /Height 1 /Length 3 >>", "pix");
    TempDirectory dir;
    const std::string file = saved(doc, dir);

    EXPECT_EQ(occurrences(file, "stream\npix\nendstream"), 2u) << "the third is another image";
}

}  // namespace
