// The document's reading of the file frame: cross-reference sections, trailers, incremental
// updates, single objects found through the entries, and damaged frames.

#include "qzCstPDFDoc.h"

#include "PdfBuilder.h"
#include "qzPDFLoader.h"
#include "qzPDFParsers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>
#include <string>

namespace {

using qz::test::MinimalDocument;
using qz::test::PdfBuilder;
using ::testing::HasSubstr;

// A document whose file frame has been read from the given bytes.
struct Frame {
    // Reading happens inside the constructor, so a frame that can neither be read nor rebuilt
    // throws from here and no Frame comes into being. FrameError relies on that.
    explicit Frame(std::string bytes) : input(std::move(bytes)) { document.Loader().ReadFromStream(input); }

    // The object with this number, read from the file.
    std::unique_ptr<TqzPDFIndirectObject> Read(int32_t number)
    {
        // Jumps to the offset the table gives and parses there, without comparing the number found
        // with the one asked for. An entry with offset 0 yields null; a number beyond the table
        // throws from ObjectOffset.
        document.Loader().Reader->SetPosition(document.Loader().ObjectOffset(number));
        return document.Loader().ReadIndirectObject();
    }
    std::unique_ptr<TqzPDFObject> Value(int32_t number)
    {
        // Unlike Read, this goes through LoadValue: it hands back the bare value, follows a
        // reference that leads to another reference, and throws for an absent object. The
        // generation is fixed at 0.
        TqzPDFIndirectReference reference(document.DocumentID(), number, 0);
        return document.Loader().LoadValue(reference);
    }

    // Declared before the document so that it is built first and destroyed last: the loader goes
    // on reading from this stream whenever Read or Value is called later.
    TMemoryStream input;
    TqzCustomPDFDocument document;
};

// The message of the error an action raises, or "no error".
std::string ErrorOf(const std::function<void()>& action)
{
    // Returning the text instead of failing lets a test compare the exact message. An action that
    // unexpectedly succeeds gives "no error", which then shows up in the failed comparison.
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

std::string FrameError(const std::string& bytes)
{
    // The frame is dropped at once; what counts is whether reading it throws.
    return ErrorOf([&] { Frame frame(bytes); });
}

int32_t IntegerValue(const TqzPDFObject* obj)
{
    // A value of another kind becomes -999, a number no test expects, so the comparison fails
    // cleanly instead of dereferencing null.
    const auto* integer = qz::KindCast<TqzPDFIntegerObject>(obj);
    return integer ? integer->Value : -999;
}

TEST(FileStructureTest, ReadsASimpleFile)
{
    // Two pages take the object numbers up to 4, so the information dictionary added next is
    // object 5 and the table has six entries, 0 to 5.
    PdfBuilder pdf = MinimalDocument(2);
    pdf.Object(5, "<< /Producer (test) >>").Trailer("/Root 1 0 R /Info 5 0 R /ID [<01> <02>]");
    Frame frame(pdf.Build());
    TqzCustomPDFDocument& doc = frame.document;

    EXPECT_TRUE(doc.IsLoaded());
    EXPECT_FALSE(doc.IsEncrypted());
    EXPECT_EQ(doc.PDFVersion(), pvPDF14);
    ASSERT_EQ(doc.XRefItems.size(), 6u);
    // This is one past the highest number in use: the table size 6, where the last object is 5.
    EXPECT_EQ(doc.ObjectStore->LastObjectNumber, 6);
    EXPECT_EQ(doc.XRefItems[0].EntryType, 'f');
    // Entry 0 heads the list of free entries, and 65535 is the generation the file format gives
    // it.
    EXPECT_EQ(doc.XRefItems[0].Generation, 65535);
    EXPECT_EQ(doc.XRefItems[3].EntryType, 'n');
    EXPECT_EQ(doc.Loader().ObjectOffset(3), pdf.OffsetOf(3));
    EXPECT_EQ(doc.Trailer->RootObjectNumber, 1);
    ASSERT_NE(doc.Trailer->InfoReference, nullptr);
    EXPECT_EQ(doc.Trailer->InfoReference->ObjectNumber, 5);
    ASSERT_NE(doc.Trailer->FileID, nullptr);
    EXPECT_EQ(doc.Trailer->FileID->Count(), 2);
    // Once the trailer holds the identifier, the loader must not keep one waiting as well.
    EXPECT_EQ(doc.Loader().PendingFileID, nullptr);

    std::unique_ptr<TqzPDFIndirectObject> page = frame.Read(3);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ObjectNumber, 3);
    EXPECT_EQ(page->DocumentID, doc.DocumentID());
    EXPECT_TRUE(page->Value->IsDictionary());
}

TEST(FileStructureTest, ReportsEachSectionItReads)
{
    // Two sections, the original and one update, so the same message is expected exactly twice.
    TMemoryStream input(MinimalDocument().Update().Object(4, "(x)").Trailer("/Root 1 0 R").Build());
    TqzCustomPDFDocument doc;
    std::vector<std::string> messages;
    doc.OnStatusMessage = [&](TqzCustomPDFDocument*, const std::string& message) { messages.push_back(message); };
    doc.Loader().ReadFromStream(input);
    EXPECT_EQ(messages, std::vector<std::string>(2, "Reading Cross-Reference Table"));
}

TEST(FileStructureTest, IncrementalUpdateOverridesOlderEntriesAndTrailers)
{
    // Objects 0 to 11 in the original file; the update changes 5 and adds 12.
    PdfBuilder pdf = MinimalDocument(1);
    // The first three numbers belong to the minimal document. Object 7 becomes an encryption
    // dictionary whose /Length is itself a reference, to object 8, so resolving it takes two
    // steps.
    for (int n = 4; n <= 11; ++n) {
        if (n == 7)
            pdf.Object(7, "<< /Filter /Standard /V 2 /R 3 /Length 8 0 R >>");
        else if (n == 8)
            pdf.Object(8, "128");
        else
            pdf.Object(n, "(old " + std::to_string(n) + ")");
    }
    pdf.Trailer("/Root 1 0 R /Info 4 0 R /Encrypt 7 0 R");
    // Sections are reached newest first through /Prev, so an entry already filled by the update
    // must not be overwritten by the older section. Object 5 checks this; object 4, untouched by
    // the update, must still come from the original.
    pdf.Update().Object(5, "(new 5)").Object(12, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Trailer("/Root 12 0 R /Info 6 0 R");
    Frame frame(pdf.Build());
    TqzCustomPDFDocument& doc = frame.document;

    // Entries 0 to 12: the update's object 12 stretches the table by one beyond the original's 0
    // to 11.
    ASSERT_EQ(doc.XRefItems.size(), 13u);
    EXPECT_EQ(doc.Loader().ObjectOffset(5), pdf.OffsetOf(5));
    EXPECT_EQ(doc.Loader().ObjectOffset(12), pdf.OffsetOf(12));
    EXPECT_EQ(qz::KindCast<TqzPDFStringObject>(frame.Value(5).get())->Text, "(new 5)");
    EXPECT_EQ(qz::KindCast<TqzPDFStringObject>(frame.Value(4).get())->Text, "(old 4)");
    EXPECT_EQ(doc.Trailer->RootObjectNumber, 12);
    EXPECT_EQ(doc.Trailer->InfoReference->ObjectNumber, 6);
    // Only the older trailer names /Encrypt; it is found and resolved all the way down.
    EXPECT_TRUE(doc.IsEncrypted());
    const auto* encrypt = qz::KindCast<TqzPDFDictObject>(doc.Trailer->EncryptObject.get());
    ASSERT_NE(encrypt, nullptr);
    // The lookup must give the integer itself. Had only the outer reference been resolved, /Length
    // would still be a reference to object 8 and IntegerValue would return -999.
    EXPECT_EQ(IntegerValue(encrypt->Lookup("/Length")), 128);
}

TEST(FileStructureTest, ALongChainOfUpdatesIsReadWithoutRecursion)
{
    PdfBuilder pdf = MinimalDocument(1);
    // Each update adds a section that the walk along /Prev has to visit. With one call level per
    // section the stack would grow 3000 levels deep, so the sections have to be read in a loop.
    const int updates = 3000;
    for (int i = 0; i < updates; ++i)
        pdf.Update().Object(4, "(version " + std::to_string(i) + ")").Trailer("/Root 1 0 R");
    Frame frame(pdf.Build());
    // The newest update is number 2999, and its entry has to survive the 2999 older versions of
    // object 4 read after it.
    EXPECT_EQ(qz::KindCast<TqzPDFStringObject>(frame.Value(4).get())->Text,
              "(version " + std::to_string(updates - 1) + ")");
}

TEST(FileStructureTest, FileIdentifierMayBeGivenByReference)
{
    Frame direct(MinimalDocument().Trailer("/Root 1 0 R /ID [<AA> <BB>]").Build());
    // String objects keep their delimiters in Text, hence "<BB>" here and "(old 4)" elsewhere.
    EXPECT_EQ(qz::KindCast<TqzPDFStringObject>(direct.document.Trailer->FileID->Items(1))->Text, "<BB>");

    Frame byReference(MinimalDocument().Object(4, "[<CC> <DD>]").Trailer("/Root 1 0 R /ID 4 0 R").Build());
    ASSERT_NE(byReference.document.Trailer->FileID, nullptr);
    EXPECT_EQ(qz::KindCast<TqzPDFStringObject>(byReference.document.Trailer->FileID->Items(0))->Text, "<CC>");

    // A dictionary in place of the array is refused, whether given by reference or directly. This
    // error reaches the caller as it is; it does not lead to a rebuild as the damage further down
    // does.
    EXPECT_EQ(FrameError(MinimalDocument().Object(4, "<< >>").Trailer("/Root 1 0 R /ID 4 0 R").Build()),
              "Unexpected PDF object encountered");
    EXPECT_EQ(FrameError(MinimalDocument().Trailer("/Root 1 0 R /ID << >>").Build()),
              "Unexpected PDF object encountered");
}

TEST(FileStructureTest, NullEncryptEntryIsNotEncryption)
{
    // In a PDF dictionary an entry whose value is null counts as absent, so testing for the key
    // alone would wrongly mark the file as encrypted.
    Frame frame(MinimalDocument().Trailer("/Root 1 0 R /Encrypt null").Build());
    EXPECT_FALSE(frame.document.IsEncrypted());
}

// The file is a function, so each one is built when its case runs. The error is a part of the
// expected message, not the whole of it, and the tests differ in how they put it to use.
struct DamageCase {
    std::string name;
    std::function<std::string()> file;
    std::string error;
};

// Builds a file, then builds it again with startxref pointing at the offset of an object.
std::string StartXRefAtObject(PdfBuilder pdf, int number)
{
    // The first build lays out the objects and makes their offsets known; the second writes the
    // wanted one after startxref. That text stands behind the objects, so changing it moves none
    // of them. The builder is taken by value, leaving the caller's copy alone.
    pdf.Build();
    return pdf.StartXRefText(std::to_string(pdf.OffsetOf(number))).Build();
}

// A document whose frame has been read, with the warnings the reading raised.
struct WarnedFrame {
    explicit WarnedFrame(std::string bytes) : input(std::move(bytes))
    {
        // The handler has to be set before reading starts, since the warnings come up during
        // ReadFromStream. It captures this, so a WarnedFrame must stay where it was built.
        document.OnWarning = [this](TqzCustomPDFDocument*, const std::string& warning) { warnings.push_back(warning); };
        document.Loader().ReadFromStream(input);
    }

    TMemoryStream input;
    TqzCustomPDFDocument document;
    std::vector<std::string> warnings;
};

TEST(FileStructureTest, DamagedFramesAreRebuiltFromTheObjectsWithAWarning)
{
    // Each case spoils one part of the frame and leaves page object 3 readable. The error is what
    // the normal reading stumbles over first. With "1 4" as subsection header, for example, every
    // row moves up by one number, so entry 3 receives the offset of object 2 and the check reports
    // object 3.
    const DamageCase cases[] = {
        {"bytes before the header counted in the offsets", [] { return MinimalDocument().Preamble("junk\n").Build(); },
         "object 3 is not at offset"},
        {"no startxref", [] { return MinimalDocument().NoStartXRef().Build(); },
         "Error reading document. Unable to read offset"},
        {"no digits after startxref", [] { return MinimalDocument().StartXRefText("%%EOF").Build(); },
         "Error reading document. Unable to read offset"},
        {"startxref beyond the end", [] { return MinimalDocument().StartXRefText("999999").Build(); },
         "Error reading PDF trailer"},
        {"truncated before startxref", [] {
             // Built once to learn where the section starts. The keyword and header take 9 bytes
             // and the first entry 20, so a cut after 30 leaves one byte of the second entry and
             // neither a trailer nor startxref.
             PdfBuilder pdf = MinimalDocument();
             pdf.Build();
             return pdf.TruncateTo(static_cast<size_t>(pdf.XRefOffsetOf(0) + 30)).Build();
         },
         "Error reading document. Unable to read offset"},
        {"cross-reference stream shorter than its entries", [] {
             // Rows of 1 + 2 + 1 = 4 bytes for /Size 5 need 20 bytes, but the stream holds 2.
             return StartXRefAtObject(MinimalDocument().Stream(4, "/Type /XRef /W [1 2 1] /Size 5", "\x01\x02"), 4);
         },
         "Cross-reference stream 4 holds fewer rows than it lists"},
        {"entry with a letter in its offset", [] { return MinimalDocument().Patch("0000000015 00000 n", "00000000x5 00000 n").Build(); },
         "'00000000x5' is not a valid integer value"},
        {"subsection header not a number", [] { return MinimalDocument().Patch("xref\n0 4", "xref\n0 four").Build(); },
         "'four' is not a valid integer value"},
        {"first section not starting at 0", [] { return MinimalDocument().Patch("xref\n0 4", "xref\n1 4").Build(); },
         "object 3 is not at offset"},
        {"negative subsection start", [] {
             // The four entries are split into two subsections: entry 0 keeps a valid header, and
             // the other three rows follow under the start -1. Just the number is wrong; the rows
             // stay well formed.
             return MinimalDocument()
                 .Patch("xref\n0 4\n0000000000 65535 f\r\n", "xref\n0 1\n0000000000 65535 f\r\n-1 3\n")
                 .Build();
         },
         "Error reading cross-referenece table"},
        // An entry far beyond what the file can hold would make a table of millions of entries.
        {"subsection far beyond the file's size", [] {
             return MinimalDocument()
                 .Patch("xref\n0 4\n0000000000 65535 f\r\n", "xref\n0 1\n0000000000 65535 f\r\n5000000 3\n")
                 .Build();
         },
         "Object number 5000000 is above the limit of 65536 for a file of "},
        {"cross-reference stream entry far beyond the file's size", [] {
             // The row reads as type 1, offset 15 and generation 0, with /Size one above the
             // number so that the two agree. The length 4 is passed explicitly because the data
             // holds zero bytes: without it the string would end after its first byte.
             return StartXRefAtObject(
                 MinimalDocument().Stream(4, "/Type /XRef /W [1 2 1] /Index [5000000 1] /Size 5000001",
                                          std::string("\x01\x00\x0f\x00", 4)),
                 4);
         },
         "Object number 5000000 is above the limit of 65536 for a file of "},
        {"/Prev pointing at its own section",
         [] { return MinimalDocument().Update().Object(3, "(x)").PrevToSection(1).Build(); },
         "Cross-reference sections loop back to offset"},
        {"/Prev chain going round two sections",
         [] { return MinimalDocument().PrevToSection(1).Update().Object(3, "(x)").Build(); },
         "Cross-reference sections loop back to offset"},
        {"/Prev before the start", [] { return MinimalDocument().Update().Object(3, "(x)").Prev(-5).Build(); },
         "Position outside the PDF data (-5)"},
        {"/Prev as a real number", [] { return MinimalDocument().Trailer("/Root 1 0 R /Prev 10.0").Build(); },
         "Invalid class typecast"},
        {"/Root not a reference", [] { return MinimalDocument().Trailer("/Root 1").Build(); }, "Invalid class typecast"},
        {"/Root naming no object, and no startxref",
         [] { return MinimalDocument().Trailer("/Root 9 0 R").NoStartXRef().Build(); },
         "Error reading document. Unable to read offset"},
        {"trailer not a dictionary", [] { return MinimalDocument().TrailerText("trailer\n[1 2]\n").Build(); },
         "Invalid class typecast"},
        {"trailer keyword damaged", [] { return MinimalDocument().TrailerText("tariler\n<< >>\n").Build(); },
         "Error reading PDF trailer"},
        {"file ending inside the trailer", [] {
             // The cut removes /Root along with everything behind it, so the rebuild has to find
             // the root through the catalog object itself.
             PdfBuilder pdf = MinimalDocument();
             const std::string whole = pdf.Build();
             return whole.substr(0, whole.find("/Root"));
         },
         "Error reading document. Unable to read offset"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        WarnedFrame frame(c.file());
        // Object 1 is the catalog in these files. It must be found even where the trailer names
        // object 9, gives no reference or has been cut off.
        EXPECT_EQ(frame.document.Trailer->RootObjectNumber, 1);
        std::unique_ptr<TqzPDFIndirectObject> page = frame.document.Loader().ReadNumberedObject(3);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->ObjectNumber, 3);
        // The undamaged table has four entries, and a few cases add an object. A rebuilt table
        // must stay about that small, with no trace of an entry such as 5000000.
        EXPECT_LT(frame.document.XRefItems.size(), 10u);
        // Exactly one warning, which joins the news of the rebuild with the error that made it
        // necessary.
        ASSERT_EQ(frame.warnings.size(), 1u);
        EXPECT_THAT(frame.warnings[0], HasSubstr("rebuilt it from the objects in the file"));
        EXPECT_THAT(frame.warnings[0], HasSubstr(c.error));
    }
}

TEST(FileStructureTest, FramesWithNothingToRebuildFromFail)
{
    // When a rebuild finds no objects or no root, the caller gets the error of the first, normal
    // reading. The last case differs: its frame is whole, but a 3.0 header is refused outright,
    // where an unknown 1.x or 2.x merely brings a warning.
    const DamageCase cases[] = {
        {"no objects at all", [] { return std::string("%PDF-1.4\n%%EOF\n"); },
         "Error reading document. Unable to read offset"},
        {"objects but neither a trailer with /Root nor a catalog",
         [] { return PdfBuilder().Object(1, "(x)").StartXRefText("999999").Build(); }, "Error reading PDF trailer"},
        {"neither a header nor objects", [] { return std::string("plain text, not a PDF\n"); },
         "Invalid PDF Header (plain)"},
        {"version 3.0", [] { return MinimalDocument(1, "3.0").Build(); }, "Unsupported PDF Version (%PDF-3.0)"},
    };
    for (const DamageCase& c : cases)
        EXPECT_THAT(FrameError(c.file()), HasSubstr(c.error)) << c.name;
}

TEST(FileStructureTest, HeaderVersionsAndJunkInFrontOfTheHeader)
{
    // The first element spells out std::pair so that the type of the list can be deduced; the
    // others are then converted to it.
    for (const auto& [version, code] : {std::pair{"1.0", pvPDF10}, {"1.6", pvPDF16}, {"1.7", pvPDF17}, {"2.0", pvPDF20}}) {
        WarnedFrame frame(MinimalDocument(1, version).Build());
        EXPECT_EQ(frame.document.PDFVersion(), code) << version;
        EXPECT_TRUE(frame.warnings.empty());
    }
    // Versions this reader does not know are read as the newest it knows.
    for (const char* version : {"1.8", "1.9", "2.1", "1.10"}) {
        WarnedFrame frame(MinimalDocument(1, version).Build());
        EXPECT_EQ(frame.document.PDFVersion(), pvPDF20) << version;
        ASSERT_EQ(frame.warnings.size(), 1u) << version;
        EXPECT_EQ(frame.warnings[0], "The header %PDF-" + std::string(version) +
                                         " names a version this reader does not know; read as PDF 2.0");
    }
    // Offsets in a file with junk in front of its header count from the header.
    for (size_t junk : {size_t{1024}, size_t{64 * 1024 - 1}}) {
        // The junk is put in front after the build, so the offsets do not count it. In the damage
        // case with a preamble they do, and that file needs a rebuild.
        WarnedFrame frame(std::string(junk, '\xFF') + MinimalDocument().Build());
        EXPECT_TRUE(frame.warnings.empty()) << junk;
        EXPECT_NE(frame.document.Loader().ReadNumberedObject(3), nullptr) << junk;
    }
}

TEST(FileStructureTest, AFileWithoutAHeaderIsRebuiltFromItsObjects)
{
    const std::string body = MinimalDocument().Build();
    // Two ways to have no header: one pushed out of reach by 65537 spaces, and one cut off with
    // the first line. In both the offsets in the table no longer match the bytes as counted from
    // the start.
    for (const std::string& bytes : {std::string(64 * 1024 + 1, ' ') + body, body.substr(body.find('\n') + 1)}) {
        WarnedFrame frame(bytes);
        EXPECT_EQ(frame.document.Trailer->RootObjectNumber, 1);
        // With no header found, the newest known version is assumed. The first file does say 1.4,
        // but too far in to be seen.
        EXPECT_EQ(frame.document.PDFVersion(), pvPDF20);
        std::unique_ptr<TqzPDFIndirectObject> page = frame.document.Loader().ReadNumberedObject(3);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->ObjectNumber, 3);
        ASSERT_EQ(frame.warnings.size(), 1u);
        EXPECT_THAT(frame.warnings[0], HasSubstr("Invalid PDF Header"));
        EXPECT_THAT(frame.warnings[0], HasSubstr("rebuilt it from the objects in the file"));
    }
}

TEST(FileStructureTest, EntriesSpacedOtherwiseAreReadByTheirFieldsWithAWarning)
{
    // Only entry 0 is changed; its lengths become 19, 12, 22 and 20 bytes. The last still has the
    // standard length, so a check of the length alone would miss it.
    const std::pair<std::string, std::string> respacings[] = {
        {"0000000000 65535 f\r\n", "0000000000 65535 f\n"},        // a one-byte line end
        {"0000000000 65535 f\r\n", "0 65535 f \r\n"},              // short fields
        {"0000000000 65535 f\r\n", "0000000000  65535  f\r\n"},    // two spaces
        {"0000000000 65535 f\r\n", "0000000000 65535f\r\n\n"},     // none before the type
    };
    for (const auto& [from, to] : respacings) {
        PdfBuilder pdf = MinimalDocument();
        pdf.Build();
        // Taken before the patch. The table follows the objects, so respacing it leaves the page
        // at this offset.
        const int64_t page = pdf.OffsetOf(3);
        WarnedFrame frame(pdf.Patch(from, to).Build());
        ASSERT_EQ(frame.warnings.size(), 1u) << to;
        EXPECT_THAT(frame.warnings[0], HasSubstr("entries spaced otherwise than the standard 20-byte form")) << to;
        ASSERT_EQ(frame.document.XRefItems.size(), 4u) << to;
        EXPECT_EQ(frame.document.XRefItems[0].EntryType, 'f') << to;
        // Entry 3 lies behind the respaced one. Stepping on by a fixed 20 bytes would land off its
        // start and give a wrong offset.
        EXPECT_EQ(frame.document.XRefItems[3].Offset, page) << to;
        // Odd spacing is read as it stands; the table must not be thrown away and rebuilt for it.
        EXPECT_FALSE(frame.document.Loader().CrossReferenceRebuilt) << to;
    }
    // Every entry with a one-byte line end.
    WarnedFrame frame(MinimalDocument().EntryEnd("\n").Build());
    // All four entries are one byte short, yet the warning comes once and not per entry.
    EXPECT_EQ(frame.warnings.size(), 1u);
    EXPECT_NE(frame.document.Loader().ReadNumberedObject(3), nullptr);
}

TEST(FileStructureTest, UpdatesMayLeaveGapsInTheNumbers)
{
    // The original ends at object 3 and the update adds 7, so 4 to 6 have places in the table but
    // no entry in any section. They read as absent objects, without a warning.
    WarnedFrame frame(MinimalDocument().Update().Object(7, "(x)").Trailer("/Root 1 0 R").Build());
    EXPECT_TRUE(frame.warnings.empty());
    ASSERT_EQ(frame.document.XRefItems.size(), 8u);
    EXPECT_EQ(frame.document.Loader().ReadNumberedObject(5), nullptr);
    EXPECT_NE(frame.document.Loader().ReadNumberedObject(7), nullptr);
}

TEST(FileStructureTest, FailedReadLeavesNothingBehind)
{
    // This file cannot be rebuilt either, as it has no catalog and no trailer with /Root, so the
    // read really fails.
    TMemoryStream bad(PdfBuilder().Object(1, "(x)").StartXRefText("999999").Build());
    TqzCustomPDFDocument doc;
    EXPECT_THROW(doc.Loader().ReadFromStream(bad), ETrailerError);
    EXPECT_EQ(doc.Loader().Reader, nullptr);
    EXPECT_TRUE(doc.XRefItems.empty());
    // -1 is the value of a trailer that names no root.
    EXPECT_EQ(doc.Trailer->RootObjectNumber, -1);
    EXPECT_FALSE(doc.IsLoaded());

    TMemoryStream good(MinimalDocument(3).Build());
    // The same document must be usable again after a failure. Objects 1 to 5 and entry 0 make six,
    // with nothing left over from the failed file.
    doc.Loader().ReadFromStream(good);
    EXPECT_EQ(doc.XRefItems.size(), 6u);
}

TEST(FileStructureTest, ObjectsAtOffsetZeroAreAbsent)
{
    // Object 5 has an entry but was never written. Its absence shows in three ways: Read returns
    // null, LoadValue throws, and ResolveDeep puts a null object in its place.
    Frame frame(MinimalDocument().Object(4, "[5 0 R]").XRefOffset(5, 0).Build());
    EXPECT_EQ(frame.Read(5), nullptr);
    EXPECT_EQ(ErrorOf([&] { frame.Value(5); }), "Object 5 is not in the file");
    // Resolving gives null in its place, as a reference to a missing object means.
    TqzPDFIndirectReference reference(frame.document.DocumentID(), 4, 0);
    std::unique_ptr<TqzPDFObject> resolved = frame.document.Loader().ResolveDeep(&reference);
    const auto* array = qz::KindCast<TqzPDFArrayObject>(resolved.get());
    ASSERT_NE(array, nullptr);
    // The element is replaced and not dropped, so the positions of the others in an array would
    // hold.
    ASSERT_EQ(array->Count(), 1);
    EXPECT_TRUE(array->Items(0)->IsNull());
    // Free entries are not told apart: the object 0 entry has offset 0 as well.
    EXPECT_EQ(frame.Read(0), nullptr);
}

TEST(FileStructureTest, ObjectsPastTheTableAreAbsent)
{
    Frame frame(MinimalDocument().Object(4, "[50 0 R]").Build());
    // The table ends at entry 4. ReadNumberedObject checks for that and returns null, whereas Read
    // would throw the list error from ObjectOffset.
    EXPECT_EQ(frame.document.Loader().ReadNumberedObject(50), nullptr);
    EXPECT_EQ(ErrorOf([&] { frame.Value(50); }), "Object 50 is not in the file");
    TqzPDFIndirectReference reference(frame.document.DocumentID(), 4, 0);
    std::unique_ptr<TqzPDFObject> resolved = frame.document.Loader().ResolveDeep(&reference);
    const auto* array = qz::KindCast<TqzPDFArrayObject>(resolved.get());
    ASSERT_NE(array, nullptr);
    EXPECT_TRUE(array->Items(0)->IsNull());
}

TEST(FileStructureTest, ObjectNumbersWithoutAnEntryAreAListError)
{
    Frame frame(MinimalDocument().Build());
    // Entries run from 0 to 3, so 4 is the first number outside. This throws instead of returning
    // 0, which would mean an absent object.
    EXPECT_EQ(ErrorOf([&] { frame.document.Loader().ObjectOffset(4); }), "List index out of bounds (4)");
    EXPECT_EQ(ErrorOf([&] { frame.document.Loader().ObjectOffset(-1); }), "List index out of bounds (-1)");
}

TEST(FileStructureTest, WrongOffsetsAndDamagedObjectsFail)
{
    PdfBuilder pdf = MinimalDocument().Object(4, "<< /A 1 >>").Object(5, "(text)");
    pdf.Build();
    // In "4 0 obj" two bytes further on starts at "0 obj", and in "5 0 obj" four bytes further on
    // starts at "obj". Neither offset keeps the frame from being read or sets off a rebuild; the
    // fault appears when the object is read.
    pdf.XRefOffset(4, pdf.OffsetOf(4) + 2).XRefOffset(5, pdf.OffsetOf(5) + 4);
    Frame frame(pdf.Build());
    EXPECT_EQ(ErrorOf([&] { frame.Read(4); }), "Invalid class typecast");  // "obj" read as a number pair
    EXPECT_EQ(ErrorOf([&] { frame.Read(5); }), "'obj' is not a valid integer value");

    // Object 4 loses its end (the bytes keep their length, so the frame stays intact) and runs
    // into the keyword behind it.
    Frame damaged(MinimalDocument().Object(4, "<< /A [1 2 3] >>").Patch("[1 2 3] >>", "[1 2 3    ").Build());
    // The array is never closed, so the parser takes endobj for its next element and fails to read
    // it as a number.
    EXPECT_EQ(ErrorOf([&] { damaged.Read(4); }), "'endobj' is not a valid integer value");
}

TEST(FileStructureTest, StreamLengthMayBeIndirect)
{
    PdfBuilder pdf = MinimalDocument();
    // The length stands behind the stream that needs it. The loader has to leave the half-read
    // stream, fetch object 5 and return to the data; 11 is the length of "hello world".
    pdf.Stream(4, "/Length 5 0 R", "hello world").Object(5, "11");
    Frame frame(pdf.Build());
    std::unique_ptr<TqzPDFIndirectObject> object = frame.Read(4);
    const auto* stream = qz::KindCast<TqzPDFStreamObject>(object->Value.get());
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(stream->Data, nullptr);
    EXPECT_EQ(stream->Data->View(), "hello world");
    // The length object is registered on the way.
    TqzPDFIndirectReference length(frame.document.DocumentID(), 5, 0);
    EXPECT_NE(frame.document.ObjectStore->Find(&length), nullptr);
}

TEST(FileStructureTest, StreamsWithoutAUsableLengthAreReadUpToTheirEndstream)
{
    // The length found by searching for endstream leaves out the line end in front of it. With
    // "abc\r" and the line feed that follows, both bytes go, leaving 3. A /Length of the wrong
    // type is reported as missing, a number that does not fit as wrong.
    const DamageCase cases[] = {
        {"/Length naming a missing object", [] { return MinimalDocument().Stream(4, "/Length 5 0 R", "abc").XRefOffset(5, 0).Build(); },
         "is missing"},
        {"/Length missing", [] { return MinimalDocument().Patch("/Length 3", "/Lang 3").Stream(4, "", "abc").Build(); },
         "is missing"},
        {"negative /Length", [] { return MinimalDocument().Stream(4, "/Length -3", "abc").Build(); }, "is -3, which is wrong"},
        {"/Length a name", [] { return MinimalDocument().Stream(4, "/Length /Three", "abc").Build(); }, "is missing"},
        {"/Length too long", [] { return MinimalDocument().Stream(4, "/Length 9", "abc").Build(); }, "is 9, which is wrong"},
        {"/Length too short", [] { return MinimalDocument().Stream(4, "/Length 1", "abc").Build(); }, "is 1, which is wrong"},
        {"/Length past the end of the file", [] { return MinimalDocument().Stream(4, "/Length 99999", "abc").Build(); },
         "is 99999, which is wrong"},
        {"data with CR LF before endstream", [] { return MinimalDocument().Stream(4, "/Length 2", "abc\r").Build(); },
         "is 2, which is wrong"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        WarnedFrame frame(c.file());
        // Shortening /Length 3 to /Lang 3 can shift the frame and bring a warning of its own.
        // Clearing the list leaves just those from reading the stream.
        frame.warnings.clear();
        frame.document.Loader().Reader->SetPosition(frame.document.Loader().ObjectOffset(4));
        std::unique_ptr<TqzPDFIndirectObject> object = frame.document.Loader().ReadIndirectObject();
        const auto* stream = qz::KindCast<TqzPDFStreamObject>(object->Value.get());
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->Data->View(), "abc");
        ASSERT_EQ(frame.warnings.size(), 1u);
        EXPECT_EQ(frame.warnings[0], "The /Length of the stream in object 4 0 " + c.error +
                                         "; read the 3 bytes up to its endstream");
    }
}

TEST(FileStructureTest, StreamsWithoutAnEndstreamBeforeTheNextObjectFail)
{
    // With the keyword misspelt, the search for endstream fails as well, and the error that comes
    // out belongs to the original trouble with /Length.
    const DamageCase cases[] = {
        {"/Length missing", [] { return MinimalDocument().Stream(4, "/Length 5 0 R", "abc").XRefOffset(5, 0).Patch("endstream", "endstrem").Build(); },
         "Missing PDF stream length"},
        {"/Length too long", [] { return MinimalDocument().Stream(4, "/Length 9", "abc").Patch("endstream", "endstrem").Build(); },
         "Expected PDF endstream"},
        // The next object's "endstream" is not this stream's.
        {"/Length too long, the next object a stream", [] {
             // The patch spoils the first endstream, that of object 4, and leaves object 5's
             // whole. A search running past the end of object 4 would take in object 5 as stream
             // data.
             return MinimalDocument().Stream(4, "/Length 9", "abc").Stream(5, "", "def").Patch("endstream", "endstrem").Build();
         },
         "Expected PDF endstream"},
        {"/Length past the end of the file", [] { return MinimalDocument().Stream(4, "/Length 99999", "abc").Patch("endstream", "endstrem").Build(); },
         "Stream read error"},
    };
    for (const DamageCase& c : cases) {
        // Building the frame is part of the action, so an error counts whether it arises there or
        // in reading object 4.
        std::string error = ErrorOf([&] {
            Frame frame(c.file());
            frame.Read(4);
        });
        EXPECT_THAT(error, HasSubstr(c.error)) << c.name;
    }
}
TEST(FileStructureTest, LoadValueFollowsReferencesAndStopsOnLoops)
{
    Frame frame(MinimalDocument().Object(4, "5 0 R").Object(5, "6 0 R").Object(6, "(end)").Object(7, "8 0 R")
                    .Object(8, "7 0 R").Build());
    EXPECT_EQ(qz::KindCast<TqzPDFStringObject>(frame.Value(4).get())->Text, "(end)");
    // Objects 7 and 8 refer to each other. The error names 7, the number met for the second time.
    EXPECT_EQ(ErrorOf([&] { frame.Value(7); }), "Object 7 refers back to itself");
}

TEST(FileStructureTest, ResolveDeepReplacesEveryReference)
{
    // References sit in a dictionary, in an array, in a nested direct dictionary and inside object
    // 6, itself reached by reference, so loaded values have to be searched in turn. Object 7 is
    // reached three times.
    Frame frame(MinimalDocument()
                    .Object(4, "<< /A 5 0 R /B [6 0 R (s)] /C << /D 7 0 R >> >>")
                    .Object(5, "1")
                    .Object(6, "[7 0 R 7 0 R]")
                    .Object(7, "/Name")
                    .Build());
    TqzPDFIndirectReference reference(frame.document.DocumentID(), 4, 0);
    std::unique_ptr<TqzPDFObject> resolved = frame.document.Loader().ResolveDeep(&reference);
    const auto* dict = qz::KindCast<TqzPDFDictObject>(resolved.get());
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(IntegerValue(dict->Lookup("/A")), 1);
    const auto* b = qz::KindCast<TqzPDFArrayObject>(dict->Lookup("/B"));
    ASSERT_NE(b, nullptr);
    const auto* inner = qz::KindCast<TqzPDFArrayObject>(b->Items(0));
    ASSERT_NE(inner, nullptr);
    // The same object reached twice on different branches is not a loop.
    EXPECT_EQ(qz::KindCast<TqzPDFNameObject>(inner->Items(1))->Name, "/Name");
    const auto* c = qz::KindCast<TqzPDFDictObject>(dict->Lookup("/C"));
    EXPECT_EQ(qz::KindCast<TqzPDFNameObject>(c->Lookup("/D"))->Name, "/Name");
}

TEST(FileStructureTest, ResolveDeepStopsOnLoopsAndLongChains)
{
    // The loop runs through an array and a dictionary, 4 to 5 and back to 4, and not through bare
    // references as in the LoadValue test.
    Frame loop(MinimalDocument().Object(4, "[5 0 R]").Object(5, "<< /Back 4 0 R >>").Build());
    TqzPDFIndirectReference start(loop.document.DocumentID(), 4, 0);
    EXPECT_EQ(ErrorOf([&] { loop.document.Loader().ResolveDeep(&start); }), "Object 4 refers back to itself");

    PdfBuilder pdf = MinimalDocument();
    // No object repeats here, so loop detection never applies; the limit of 500 levels has to stop
    // the descent long before object 20004 at its end.
    const int chain = 20000;
    for (int n = 4; n < 4 + chain; ++n)
        pdf.Object(n, "[" + std::to_string(n + 1) + " 0 R]");
    pdf.Object(4 + chain, "0");
    Frame deep(pdf.Build());
    TqzPDFIndirectReference first(deep.document.DocumentID(), 4, 0);
    EXPECT_EQ(ErrorOf([&] { deep.document.Loader().ResolveDeep(&first); }),
              "PDF objects nested deeper than 500 levels");
}

TEST(FileStructureTest, ReadsThroughAFileStream)
{
    // The file is declared before the stream and the stream before the document, so they go in the
    // opposite order and the stream is closed while the file object still exists.
    qz::test::TempFile file(MinimalDocument(2).Build());
    TFileStream input(file.Path(), TFileMode::fmOpenRead);
    TqzCustomPDFDocument doc;
    doc.Loader().ReadFromStream(input);
    EXPECT_EQ(doc.XRefItems.size(), 5u);
    EXPECT_EQ(doc.Trailer->RootObjectNumber, 1);
}

}  // namespace
