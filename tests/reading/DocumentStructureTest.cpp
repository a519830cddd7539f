// The catalog and page tree walk of a load.

#include "LoadedDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qz::test::Describe;
using qz::test::LoadError;
using qz::test::LoadPdf;
using qz::test::PageDictionary;
using qz::test::PdfBuilder;
using qz::test::Registered;
using qz::test::RegisteredCount;

namespace {

// Catalog 1 over the page tree root 2; the caller adds the rest of the tree.
PdfBuilder withCatalog(const std::string& catalogExtra = "")
{
    PdfBuilder builder;
    // The callers have to supply object 2, which /Pages already names here.
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>").Trailer("/Root 1 0 R");
    return builder;
}

// Node 3 overrides /MediaBox alone, so its pages 4 and 5 take the box from 3 but /Rotate and
// /Resources from the root. Page 6 hangs directly below the root and sees nothing of node 3.
TEST(PageTree, PagesInheritFromTheNearestAncestor)
{
    auto document = LoadPdf(withCatalog()
                                .Object(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /MediaBox [0 0 612 792]"
                                           " /Resources 9 0 R /Rotate 90 >>")
                                .Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2"
                                           " /MediaBox [0 0 595 842] >>")
                                .Object(4, "<< /Type /Page /Parent 3 0 R >>")
                                .Object(5, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] /B [8 0 R] >>")
                                .Object(6, "<< /Type /Page /Parent 2 0 R /Rotate 0 >>")
                                .Object(9, "<< /Font << /F1 10 0 R >> >>")
                                .Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
                                .Build());
    ASSERT_EQ(document->PageCount(), 3);
    // Own entries first (without /Parent), then what was inherited, in the order /Rotate,
    // /MediaBox, /Resources, /CropBox.
    EXPECT_EQ(Describe(PageDictionary(*document, 0)),
              "<< /Type /Page /Rotate 90 /MediaBox [0 0 595 842] /Resources 9 0 R >>");
    EXPECT_EQ(Describe(PageDictionary(*document, 1)),
              "<< /Type /Page /MediaBox [0 0 100 100] /B [8 0 R] /Rotate 90 /Resources 9 0 R >>");
    // /Rotate 0 is an entry of its own and keeps the root's 90 out. Inheritance has to ask whether
    // the key is present, not whether its value is zero.
    EXPECT_EQ(Describe(PageDictionary(*document, 2)),
              "<< /Type /Page /Rotate 0 /MediaBox [0 0 612 792] /Resources 9 0 R >>");
    // Pages points to the registered objects themselves and follows the order of the tree, with 6
    // last because it comes after the whole of node 3.
    EXPECT_EQ(document->Pages[0], Registered(*document, 4));
    EXPECT_EQ(document->Pages[2], Registered(*document, 6));
    // The inherited resources and what they reach are kept; the tree's own nodes and the
    // beads the page dropped are not.
    ASSERT_NE(Registered(*document, 9), nullptr);
    // The file refers to object 9 once, from the root. After inheritance three pages each refer to
    // it, and UseCount has to reflect that.
    EXPECT_EQ(Registered(*document, 9)->UseCount, 3);
    EXPECT_NE(Registered(*document, 10), nullptr);
    for (int dropped : {1, 2, 3, 8})
        EXPECT_EQ(Registered(*document, dropped), nullptr) << dropped;
}

// Two separate page objects arise, both registered under number 3, so after a load an object
// number does not identify a single page. A node of kind /Pages that is listed twice is refused
// instead, as the SharedSubtree case shows.
TEST(PageTree, APageListedTwiceIsReadTwice)
{
    auto document = LoadPdf(withCatalog()
                                .Object(2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>")
                                .Object(3, "<< /Type /Page /Parent 2 0 R >>")
                                .Build());
    ASSERT_EQ(document->PageCount(), 2);
    EXPECT_NE(document->Pages[0], document->Pages[1]);
    EXPECT_EQ(RegisteredCount(*document, 3), 2);
}

TEST(PageTree, ADeepTreeLoadsWithoutRecursion)
{
    constexpr int kDepth = 1000;
    PdfBuilder builder = withCatalog();
    // Nodes 2 to 1001 each name the following number as their kid, and the page is object 1002. A
    // walk that called itself for each level would nest 1000 deep.
    for (int level = 0; level < kDepth; ++level)
        builder.Object(2 + level, "<< /Type /Pages /Kids [" + std::to_string(3 + level) + " 0 R] /Count 1 >>");
    builder.Object(2 + kDepth, "<< /Type /Page /MediaBox [0 0 1 1] >>");
    auto document = LoadPdf(builder.Build());
    ASSERT_EQ(document->PageCount(), 1);
    // None of the ancestors has an inheritable entry, so the page must come out with nothing
    // added.
    EXPECT_EQ(Describe(PageDictionary(*document, 0)), "<< /Type /Page /MediaBox [0 0 1 1] >>");
}

// One malformed page tree and the error it must give. Rows that need no second object pass "null"
// for Other, which writes an object 3 that the tree does not refer to.
struct BrokenTree {
    const char* Name;
    std::string Root;  // object 2
    std::string Other; // object 3
    std::string Message;
};

class BrokenPageTree : public testing::TestWithParam<BrokenTree> {};

TEST_P(BrokenPageTree, StopsWithAClearError)
{
    const BrokenTree& c = GetParam();
    // The whole message is compared, including the object number, so a row also fixes at which
    // node the walk has to stop.
    EXPECT_EQ(LoadError(withCatalog().Object(2, c.Root).Object(3, c.Other).Build()), c.Message);
}

// In KidIsItsOwnAncestor the walk goes from 2 to 3 and back to 2, so the error names 2.
// SharedSubtree has no circle, yet 3 is refused on its second visit, so the check must cover every
// node already read and not just the ancestors. In KidsLoopThroughReferences object 3 is a
// reference to itself, which fails while /Kids is being resolved.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenPageTree,
    testing::Values(
        BrokenTree{"KidIsItsOwnAncestor", "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Pages /Kids [2 0 R] >>",
                   "The page tree refers back to its own node (object 2)"},
        BrokenTree{"KidIsItself", "<< /Type /Pages /Kids [2 0 R] >>", "null",
                   "The page tree refers back to its own node (object 2)"},
        // A shared subtree could multiply the pages without bound; it is refused like a loop.
        BrokenTree{"SharedSubtree", "<< /Type /Pages /Kids [3 0 R 3 0 R] >>", "<< /Type /Pages /Kids [] >>",
                   "The page tree refers back to its own node (object 3)"},
        BrokenTree{"TypeIsNotAName", "<< /Type (Pages) /Kids [] >>", "null", "Invalid class typecast"},
        BrokenTree{"KidIsNotAReference", "<< /Type /Pages /Kids [3] >>", "null", "Invalid class typecast"},
        BrokenTree{"NodeIsNotADictionary", "[/Type /Pages]", "null", "Invalid class typecast"},
        BrokenTree{"KidsIsNull", "<< /Type /Pages /Kids null >>", "null", "Unexpected PDF object encountered"},
        BrokenTree{"KidsLoopThroughReferences", "<< /Type /Pages /Kids 3 0 R >>", "3 0 R",
                   "Object 3 refers back to itself"}),
    [](const testing::TestParamInfo<BrokenTree>& info) { return info.param.Name; });

TEST(PageTree, ANodeThatIsNotInTheFileIsAnError)
{
    // Offset 0 makes object 3 count as not in the file. The page tree is strict about this, where
    // an outline merely ends its chain.
    EXPECT_EQ(LoadError(withCatalog().Object(2, "<< /Type /Pages /Kids [3 0 R] >>").XRefOffset(3, 0).Build()),
              "Object 3 is not in the file");
}

TEST(Catalog, WithoutAPageTreeTheDocumentHasNoPages)
{
    // The second catalog names object 9, which does not exist, and must be treated just like the
    // first one, which has no /Pages at all.
    for (const char* catalog : {"<< /Type /Catalog >>", "<< /Type /Catalog /Pages 9 0 R >>"}) {
        // The document is built by hand because withCatalog always writes a /Pages entry.
        const std::string bytes = PdfBuilder().Object(1, catalog).Trailer("/Root 1 0 R").Build();
        EXPECT_EQ(qz::test::LoadWarnings(bytes),
                  std::vector<std::string>{"The document catalog has no page tree; read as a document without pages"});
        EXPECT_EQ(LoadPdf(bytes)->Pages.size(), 0u);
    }
    // A /Pages of the wrong kind gives two warnings in this order: first that the entry was
    // skipped, then that no page tree is left.
    EXPECT_EQ(qz::test::LoadWarnings(PdfBuilder().Object(1, "<< /Type /Catalog /Pages 7 >>").Trailer("/Root 1 0 R").Build()),
              (std::vector<std::string>{"Skipped the page tree (/Pages) of the wrong kind (Integer Object)",
                                        "The document catalog has no page tree; read as a document without pages"}));
}

TEST(Catalog, WithoutRootTheLoadFails)
{
    // The second Trailer call has to replace the trailer set by MinimalDocument, or /Root would
    // still be there.
    EXPECT_EQ(LoadError(qz::test::MinimalDocument(1).Trailer("").Build()),
              "The trailer names no document catalog (/Root is missing)");
    // Here /Root is present but its object is not in the file, which gives a different error from
    // a missing /Root.
    EXPECT_EQ(LoadError(qz::test::MinimalDocument(1).XRefOffset(1, 0).Build()), "Object 1 is not in the file");
}

// CatalogEntry is the text put into the catalog; Mode and Layout are what the document must then
// report.
struct ModeCase {
    std::string CatalogEntry;
    TqzPageMode Mode;
    TqzPageLayout Layout;
};

class CatalogModes : public testing::TestWithParam<ModeCase> {};

TEST_P(CatalogModes, ComeFromTheirNames)
{
    auto document = LoadPdf(withCatalog(GetParam().CatalogEntry).Object(2, "<< /Type /Pages /Kids [] >>").Build());
    EXPECT_EQ(document->PageMode(), GetParam().Mode);
    EXPECT_EQ(document->PageLayout(), GetParam().Layout);
}

// The first row leaves both entries out and the last gives names that are not recognised; the two
// must be indistinguishable afterwards.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogModes,
    testing::Values(ModeCase{"", pmNone, plNone},
                    ModeCase{"/PageMode /UseOutlines /PageLayout /TwoColumnRight", pmUseOutlines, plTwoColumnRight},
                    ModeCase{"/PageMode /FullScreen /PageLayout /SinglePage", pmFullScreen, plSinglePage},
                    // Names this program does not know give the first member; case matters.
                    ModeCase{"/PageMode /UseAttachments /PageLayout /twocolumnleft", pmNone, plNone}));

TEST(Catalog, KeepsTheEntriesThatSavingWritesBack)
{
    auto document = LoadPdf(withCatalog("/Metadata 5 0 R /OpenAction [3 0 R /Fit] /AA << /WC 6 0 R >>"
                                        " /Names << /JavaScript 7 0 R >> /ViewerPreferences 8 0 R")
                                .Object(2, "<< /Type /Pages /Kids [3 0 R] >>")
                                .Object(3, "<< /Type /Page >>")
                                .Stream(5, "/Type /Metadata /Subtype /XML", "<x/>")
                                .Object(6, "<< /S /JavaScript /JS (1) >>")
                                .Object(7, "<< /Names [(a) 9 0 R] >>")
                                .Object(8, "<< /HideToolbar true >>")
                                .Object(9, "<< /S /JavaScript /JS (2) >>")
                                .Build());
    // Entries keep the form they had in the file: a reference stays a reference, and a direct
    // array or dictionary stays direct.
    EXPECT_EQ(Describe(document->Catalog->Metadata.get()), "5 0 R");
    EXPECT_EQ(Describe(document->Catalog->OpenAction.get()), "[3 0 R /Fit]");
    EXPECT_EQ(Describe(document->Catalog->AdditionalActions.get()), "<< /WC 6 0 R >>");
    EXPECT_EQ(Describe(document->Catalog->Names.get()), "<< /JavaScript 7 0 R >>");
    EXPECT_EQ(Describe(document->ViewerPreferences()->Dictionary()), "<< /HideToolbar true >>");
    // Since the kept entries still refer to objects 5 and 6, these must be registered, even though
    // 6 is reached from inside a direct dictionary.
    EXPECT_NE(Registered(*document, 5), nullptr);
    EXPECT_NE(Registered(*document, 6), nullptr);
    EXPECT_EQ(Registered(*document, 3)->UseCount, 2); // the page, and the open action
    // A /Names dictionary written in the catalog is kept and walked like one of its own.
    EXPECT_NE(Registered(*document, 7), nullptr);
    // The viewer preferences hold the dictionary's contents instead of a reference, as checked
    // above. Nothing kept refers to object 8 any more, so it is not registered.
    EXPECT_EQ(Registered(*document, 8), nullptr);
}

// The writer puts null where an entry names an object that could not be read; such a file
// must load again.
TEST(Catalog, NullEntriesAreNoEntries)
{
    auto document = LoadPdf(withCatalog("/Names null /Outlines null /Dests null /AcroForm null /Metadata null"
                                        " /OpenAction null /AA null /ViewerPreferences null /PageMode null")
                                .Object(2, "<< /Type /Pages /Kids [] >>")
                                .Build());
    // The members must be null pointers and not objects that hold a PDF null, so code can test for
    // an entry by comparing with nullptr.
    EXPECT_EQ(document->Catalog->Names, nullptr);
    EXPECT_EQ(document->Catalog->AcroForm, nullptr);
    EXPECT_EQ(document->Catalog->Metadata, nullptr);
    EXPECT_EQ(document->Catalog->OpenAction, nullptr);
    EXPECT_EQ(document->OutlineRoot, nullptr);
    EXPECT_EQ(document->PageMode(), pmNone);
}

// References past the cross-reference table are common in damaged real files; they read as null.
TEST(Catalog, ReferencesPastTheTableReadAsNull)
{
    // Objects 50 to 54 lie past the table. The page refers to two of them and must still load and
    // be counted.
    auto document = LoadPdf(withCatalog("/Names 50 0 R /Outlines 51 0 R /PageLabels 52 0 R")
                                .Object(2, "<< /Type /Pages /Kids [3 0 R] >>")
                                .Object(3, "<< /Type /Page /Resources 53 0 R /Annots [54 0 R] >>")
                                .Build());
    EXPECT_EQ(document->PageCount(), 1);
    EXPECT_EQ(document->OutlineRoot, nullptr);
    // A kid in the page tree is the exception: there the same kind of reference fails the load.
    EXPECT_EQ(LoadError(withCatalog().Object(2, "<< /Type /Pages /Kids [50 0 R] >>").Build()),
              "Object 50 is not in the file");
}

TEST(Catalog, DocumentInformationIsCopied)
{
    auto document = LoadPdf(qz::test::MinimalDocument(1)
                                .Object(4, "<< /Title (Report) /Author 5 0 R >>")
                                .Object(5, "(Ann)")
                                .Trailer("/Root 1 0 R /Info 4 0 R")
                                .Build());
    ASSERT_NE(document->DocInfo()->Dictionary(), nullptr);
    // The copy takes the entries as they are written, so /Author is still the reference 5 0 R and
    // not the string (Ann).
    EXPECT_EQ(Describe(document->DocInfo()->Dictionary()), "<< /Title (Report) /Author 5 0 R >>");
}

TEST(ReadStructure, RaisesProgressAndStatusInItsOrder)
{
    std::vector<int> progress;
    std::vector<std::string> statuses;
    // The callback runs before the load so that no event is missed. It refers to the two lists
    // above, and both loads share it.
    auto observe = [&](TqzPDFDocument& document) {
        document.OnIOProgress = [&](TqzCustomPDFDocument*, int32_t percentage) { progress.push_back(percentage); };
        document.OnStatusMessage = [&](TqzCustomPDFDocument*, const std::string& message) { statuses.push_back(message); };
    };
    LoadPdf(qz::test::MinimalDocument(2).Build(), observe);
    // The percentages do not rise steadily: 30 follows 75 and 60 follows 90. A listener must not
    // take a lower value for a new load.
    EXPECT_EQ(progress, (std::vector<int>{10, 75, 30, 90, 60, 100}));
    const std::vector<std::string> expected = {"Traversing Pages...", "Processing Annotations...",
                                               "Reading Outlines...", "Document read complete. Pages read = 2"};
    std::vector<std::string> structureStatuses;
    // The cross-reference message is filtered out, so the comparison does not depend on when or
    // how often it is raised.
    for (const std::string& status : statuses) {
        if (status != "Reading Cross-Reference Table")
            structureStatuses.push_back(status);
    }
    EXPECT_EQ(structureStatuses, expected);

    // The handlers append to the same list, so without this the messages of the first load would
    // be mixed with those of the second.
    statuses.clear();
    LoadPdf(withCatalog("/Dests 4 0 R /AcroForm 5 0 R /Names 6 0 R")
                .Object(2, "<< /Type /Pages /Kids [] >>")
                .Object(4, "<< >>")
                .Object(5, "<< /Fields [] >>")
                .Object(6, "<< >>")
                .Build(),
            observe);
    // Empty dictionaries are enough to raise these messages. Their presence is checked here, not
    // their order.
    for (const char* status : {"Processing Destinations", "AcroForms Processed", "Processing Name Tree..."})
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), status), statuses.end()) << status;
}

} // namespace
