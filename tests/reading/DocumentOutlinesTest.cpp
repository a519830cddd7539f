// The outline tree, named destinations, name trees and forms that a load leaves behind.

#include "LoadedDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qz::test::Describe;
using qz::test::LoadError;
using qz::test::LoadPdf;
using qz::test::PdfBuilder;
using qz::test::Registered;
using qz::test::RegisteredCount;

namespace {

// A one-page document (page 3) whose catalog gets the extra entries; objects from 4 on are free.
PdfBuilder document(const std::string& catalogEntries)
{
    PdfBuilder builder;
    // Later Object calls may give object 3 a second time, as the /Annots tests do, and those tests
    // count on the later text being the one that is read. The calls act on builder itself: the
    // value of the chain is dropped and builder is returned.
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R >>")
        .Trailer("/Root 1 0 R");
    return builder;
}

// Objects 11, 12 and 13 form the top level, and 14 and 15 hang below 12. The test walks down
// through FirstChild and Next and checks that Parent and Prev lead back, because after a load the
// links exist as pointers and no longer as dictionary entries.
TEST(Outline, BuildsTheTreeWithItsLinks)
{
    auto loaded = LoadPdf(document("/Outlines 10 0 R /PageMode /UseOutlines")
                              .Object(10, "<< /Type /Outlines /First 11 0 R /Last 13 0 R /Count 3 >>")
                              .Object(11, "<< /Title (One) /Parent 10 0 R /Next 12 0 R /Dest [3 0 R /Fit] >>")
                              .Object(12, "<< /Title (Two) /Parent 10 0 R /Prev 11 0 R /Next 13 0 R"
                                          " /First 14 0 R /Last 15 0 R /Count -2 >>")
                              .Object(13, "<< /Title (Three) /Parent 10 0 R /Prev 12 0 R /C [1 0 0] /F 2 >>")
                              .Object(14, "<< /Title (Two.A) /Parent 12 0 R /Next 15 0 R >>")
                              .Object(15, "<< /Title (Two.B) /Parent 12 0 R /Prev 14 0 R >>")
                              .Build());
    TqzPDFOutline* root = loaded->OutlineRoot.get();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ObjectNumber, 10);
    // Only /Type is left of the root's entries.
    EXPECT_EQ(Describe(root->Value.get()), "<< /Type /Outlines >>");

    // FirstChild and Next are smart pointers, so the raw pointers taken from them here are valid
    // only as long as loaded is alive.
    TqzPDFOutline* one = root->FirstChild.get();
    ASSERT_NE(one, nullptr);
    TqzPDFOutline* two = one->Next.get();
    ASSERT_NE(two, nullptr);
    TqzPDFOutline* three = two->Next.get();
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->Next, nullptr);
    // /Parent and /Next are gone from the value, while the entries that are not links stay in the
    // order of the file.
    EXPECT_EQ(Describe(one->Value.get()), "<< /Title (One) /Dest [3 0 R /Fit] >>");
    EXPECT_EQ(Describe(three->Value.get()), "<< /Title (Three) /C [1 0 0] /F 2 >>");
    EXPECT_EQ(one->Prev, nullptr);
    EXPECT_EQ(two->Prev, one);
    EXPECT_EQ(three->Prev, two);
    for (TqzPDFOutline* item : {one, two, three})
        EXPECT_EQ(item->Parent, root);
    // Item 11 has no /Count and reads as open. Item 12 has /Count -2, and the minus sign is what
    // marks it as closed.
    EXPECT_FALSE(one->Closed);
    EXPECT_TRUE(two->Closed);

    TqzPDFOutline* twoA = two->FirstChild.get();
    ASSERT_NE(twoA, nullptr);
    ASSERT_NE(twoA->Next, nullptr);
    EXPECT_EQ(twoA->Next->Next, nullptr);
    EXPECT_EQ(twoA->Parent, two);
    EXPECT_EQ(twoA->Next->Parent, two);
    EXPECT_EQ(twoA->Next->Prev, twoA);
    // The document pointer is set on items below the top level as well.
    EXPECT_EQ(twoA->Document, loaded.get());
    // Outline objects are rebuilt on save, not registered.
    for (int number = 10; number <= 15; ++number)
        EXPECT_EQ(Registered(*loaded, number), nullptr) << number;
}

// Title, action and destination are replaced by the objects they refer to, but resolving goes one
// level deep: the /URI inside the action is still written as 15 0 R.
TEST(Outline, ResolvesTitlesActionsAndDestinationsGivenByReference)
{
    auto loaded = LoadPdf(document("/Outlines 10 0 R")
                              .Object(10, "<< /First 11 0 R >>")
                              .Object(11, "<< /Title 12 0 R /A 13 0 R /Next 14 0 R >>")
                              .Object(12, "(Chapter)")
                              .Object(13, "<< /S /URI /URI 15 0 R >>")
                              .Object(14, "<< /Title (Page) /Dest 16 0 R >>")
                              .Object(15, "(http://example.com/)")
                              .Object(16, "[3 0 R /Fit]")
                              .Build());
    TqzPDFOutline* first = loaded->OutlineRoot->FirstChild.get();
    ASSERT_NE(first, nullptr);
    // The action now stands in the item; what it reaches is registered.
    EXPECT_EQ(Describe(first->Value.get()), "<< /Title (Chapter) /A << /S /URI /URI 15 0 R >> >>");
    // The action still refers to object 15, so that object has to be registered or the reference
    // would name nothing after a save.
    EXPECT_NE(Registered(*loaded, 15), nullptr);
    ASSERT_NE(first->Next, nullptr);
    EXPECT_EQ(Describe(first->Next->Value.get()), "<< /Title (Page) /Dest [3 0 R /Fit] >>");
}

// /Count is taken out of the dictionary like the links are. Nothing remains here, and Value is
// then null instead of an empty dictionary, so code that reads Value has to expect null.
TEST(Outline, AnItemWithNoEntriesOfItsOwnHasNoValue)
{
    auto loaded = LoadPdf(document("/Outlines 10 0 R").Object(10, "<< /Count 0 >>").Build());
    ASSERT_NE(loaded->OutlineRoot, nullptr);
    EXPECT_EQ(loaded->OutlineRoot->Value, nullptr);
    EXPECT_EQ(loaded->OutlineRoot->FirstChild, nullptr);
}

// An item that is not in the file ends its chain; the items read before it stay.
TEST(Outline, AnItemNotInTheFileEndsItsChain)
{
    // A cross-reference offset of 0 makes an object count as not in the file. Item 11 names one
    // such object as its sibling and another as its child, which covers both directions in one
    // load.
    auto loaded = LoadPdf(document("/Outlines 10 0 R")
                              .Object(10, "<< /First 11 0 R >>")
                              .Object(11, "<< /Title (Kept) /Next 12 0 R /First 13 0 R >>")
                              .XRefOffset(12, 0)
                              .XRefOffset(13, 0)
                              .Build());
    TqzPDFOutline* first = loaded->OutlineRoot->FirstChild.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Describe(first->Value.get()), "<< /Title (Kept) >>");
    // The broken links end as null pointers; no empty item stands in for the objects that could
    // not be read.
    EXPECT_EQ(first->Next, nullptr);
    EXPECT_EQ(first->FirstChild, nullptr);
}

TEST(Outline, ALongSiblingChainLoadsAndIsFreed)
{
    // If each item's Next pointer destroyed its successor in turn, freeing this chain would nest
    // 100000 calls deep, which can exhaust the stack. The same holds for a reader that calls
    // itself for each sibling.
    constexpr int kItems = 100000;
    PdfBuilder builder = document("/Outlines 10 0 R");
    builder.Object(10, "<< /First 11 0 R >>");
    for (int i = 0; i < kItems; ++i) {
        // Object 10 is the root, so the items take the numbers 11 to 100010.
        const int number = 11 + i;
        std::string item = "<< /Title (Item) /Parent 10 0 R";
        // The last item gets no /Next, as it would name object 100011, which is not written.
        if (i + 1 < kItems)
            item += " /Next " + std::to_string(number + 1) + " 0 R";
        builder.Object(number, item + " >>");
    }
    auto loaded = LoadPdf(builder.Build());
    int count = 0;
    for (TqzPDFOutline* item = loaded->OutlineRoot->FirstChild.get(); item != nullptr; item = item->Next.get())
        ++count;
    EXPECT_EQ(count, kItems);
    loaded.reset(); // frees the chain without recursing
}

TEST(Outline, ADeepOutlineLoads)
{
    constexpr int kLevels = 20000;
    PdfBuilder builder = document("/Outlines 10 0 R");
    // Objects 10 to 20009 each name the following number as their first child, and the leaf is
    // object 20010. The walk from the root therefore takes exactly 20000 steps.
    for (int level = 0; level < kLevels; ++level)
        builder.Object(10 + level, "<< /First " + std::to_string(11 + level) + " 0 R >>");
    builder.Object(10 + kLevels, "<< /Title (Leaf) >>");
    auto loaded = LoadPdf(builder.Build());
    int depth = 0;
    TqzPDFOutline* item = loaded->OutlineRoot.get();
    // The loop stops at the item without a child and leaves item pointing at it, so the last check
    // reads the leaf. When loaded goes out of scope, the deep chain of FirstChild pointers is
    // freed too.
    for (; item->FirstChild; item = item->FirstChild.get())
        ++depth;
    EXPECT_EQ(depth, kLevels);
    EXPECT_EQ(Describe(item->Value.get()), "<< /Title (Leaf) >>");
}

// One malformed outline and the error it must give. The position in Items decides the object
// number: Items[0] is object 10, the outline root, and Items[1] is object 11.
struct BrokenOutline {
    const char* Name;
    std::vector<std::string> Items; // objects 10, 11, ...
    // The whole text of the error; it is compared for equality, so a reworded message in the
    // reader needs the same change here.
    std::string Message;
};

class BrokenOutlineTree : public testing::TestWithParam<BrokenOutline> {};

TEST_P(BrokenOutlineTree, StopsWithAClearError)
{
    PdfBuilder builder = document("/Outlines 10 0 R");
    for (size_t i = 0; i < GetParam().Items.size(); ++i)
        builder.Object(10 + static_cast<int>(i), GetParam().Items[i]);
    EXPECT_EQ(LoadError(builder.Build()), GetParam().Message);
}

// An outline entry of the wrong kind fails the load, whereas named destinations and form fields of
// the wrong kind are skipped with a warning. The lambda hands Name to GoogleTest as the test's
// suffix, so it may hold only letters, digits and underscores and must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenOutlineTree,
    testing::Values(
        BrokenOutline{"FirstIsNotAReference", {"<< /First 11 >>"}, "Invalid class typecast"},
        BrokenOutline{"ActionOfAnotherKind", {"<< /First 11 0 R >>", "<< /A (go) >>"}, "Unexpected Error"},
        BrokenOutline{"DestinationOfAnotherKind", {"<< /First 11 0 R >>", "<< /Dest 5 >>"}, "Unexpected Error"},
        BrokenOutline{"ItemIsNotADictionary", {"[1 2]"}, "Invalid class typecast"}),
    [](const testing::TestParamInfo<BrokenOutline>& info) { return info.param.Name; });

// Counts the items under root, root excluded.
int outlineItemCount(const TqzPDFOutline& root)
{
    int count = 0;
    // An explicit stack replaces recursion, so the depth of the outline does not matter. An item's
    // siblings are pushed together with it and its children when it is popped, so an item is
    // counted once. The loop would not end on links that form a circle, so the reader must have
    // cut them.
    std::vector<const TqzPDFOutline*> open;
    // The stack starts with the root's children and not with the root, which keeps the root out of
    // the count.
    for (const TqzPDFOutline* child = root.FirstChild.get(); child; child = child->Next.get())
        open.push_back(child);
    while (!open.empty()) {
        const TqzPDFOutline* item = open.back();
        open.pop_back();
        ++count;
        for (const TqzPDFOutline* child = item->FirstChild.get(); child; child = child->Next.get())
            open.push_back(child);
    }
    return count;
}

TEST(OutlineLoops, KeepTheItemsReadBeforeTheLoopAndWarn)
{
    // In the first case 11 leads to 12 and 12 back to 11: two items stay and the warning names
    // object 11. In the second the single item has the root as its child, which shows that the
    // root counts as already read.
    const struct {
        std::vector<std::string> Items; // objects 10, 11, ...
        // Items on every level below the root, as outlineItemCount finds them.
        int ItemsKept;
        int TopLevelItems;
        // Number of the object that was reached a second time, which the warning has to name.
        int LoopTarget;
    } cases[] = {
        {{"<< /First 11 0 R >>", "<< /Next 12 0 R >>", "<< /Next 11 0 R >>"}, 2, 2, 11},
        {{"<< /First 11 0 R >>", "<< /First 10 0 R >>"}, 1, 1, 10},
        {{"<< /First 11 0 R >>", "<< /Next 11 0 R >>"}, 1, 1, 11},
        // A child link into the chain above: the chain is read first and keeps every item.
        {{"<< /First 11 0 R >>", "<< /First 12 0 R /Next 12 0 R >>", "<< /Next 13 0 R >>", "<< >>"}, 3, 3, 12},
    };
    for (const auto& c : cases) {
        PdfBuilder builder = document("/Outlines 10 0 R");
        for (size_t i = 0; i < c.Items.size(); ++i)
            builder.Object(10 + static_cast<int>(i), c.Items[i]);
        // Declared before loaded because the handler keeps a reference to it; locals are destroyed
        // in reverse order, so the list outlives the document.
        std::vector<std::string> warnings;
        // Warnings are raised during the load, so the handler must be set in this callback;
        // setting it on the returned document would be too late.
        auto loaded = LoadPdf(builder.Build(), [&](TqzPDFDocument& d) {
            d.OnWarning = [&](TqzCustomPDFDocument*, const std::string& warning) { warnings.push_back(warning); };
        });
        ASSERT_NE(loaded->OutlineRoot, nullptr);
        EXPECT_EQ(outlineItemCount(*loaded->OutlineRoot), c.ItemsKept);
        // Comparing the top level as well as the total shows where the items ended up. In the last
        // case 11, 12 and 13 must all be siblings, although 11 also names 12 as its child.
        int topLevel = 0;
        for (const TqzPDFOutline* item = loaded->OutlineRoot->FirstChild.get(); item; item = item->Next.get())
            ++topLevel;
        EXPECT_EQ(topLevel, c.TopLevelItems);
        // The whole list is compared, so a loop must give exactly one warning.
        EXPECT_EQ(warnings, std::vector<std::string>{"The outline refers back to an item already read (object " +
                                                     std::to_string(c.LoopTarget) + "); the outline ends there"});
    }
}

TEST(NamedDestinations, NameTreeNamesResolveOutlinesButNotLinks)
{
    // The tree is split over two kids and shows four forms of destination: a direct array (chap1),
    // a reference to a dictionary with /D (chap2), a reference to an object not in the file (gone)
    // and a direct dictionary with /D (zdict).
    auto loaded = LoadPdf(document("/Names 20 0 R /Outlines 10 0 R")
                              .Object(3, "<< /Type /Page /Parent 2 0 R /Annots [30 0 R] >>")
                              .Object(10, "<< /First 11 0 R >>")
                              .Object(11, "<< /Dest (chap1) /Next 12 0 R >>")
                              .Object(12, "<< /Dest /nowhere /Next 13 0 R >>")
                              .Object(13, "<< /A << /S /GoTo /D (gone) >> >>")
                              .Object(20, "<< /Dests 21 0 R >>")
                              .Object(21, "<< /Kids [22 0 R 23 0 R] >>")
                              .Object(22, "<< /Limits [(chap1) (chap2)] /Names [(chap1) [3 0 R /Fit] (chap2) 24 0 R] >>")
                              .Object(23, "<< /Names [(gone) 25 0 R (zdict) << /D [3 0 R /FitH 5] >>] >>")
                              .Object(24, "<< /D [3 0 R /XYZ 0 0 1] >>")
                              .XRefOffset(25, 0)
                              .Object(30, "<< /Subtype /Link /Dest (chap1) >>")
                              .Build());
    TqzPDFOutline* first = loaded->OutlineRoot->FirstChild.get();
    EXPECT_EQ(Describe(first->Value.get()), "<< /Dest [3 0 R /Fit] >>");
    // /nowhere is listed in no tree, so the item keeps the name as written. That differs from a
    // listed name without a readable destination, which becomes null.
    EXPECT_EQ(Describe(first->Next->Value.get()), "<< /Dest /nowhere >>");
    // A name whose destination is not in the file names a null destination.
    EXPECT_EQ(Describe(first->Next->Next->Value.get()), "<< /A << /S /GoTo /D null >> >>");
    // Annotations are walked before the name tree is read, so the link keeps its name.
    EXPECT_EQ(Describe(Registered(*loaded, 30)), "<< /Subtype /Link /Dest (chap1) >>");
    // The names object and the tree are registered for saving.
    for (int number : {20, 21, 22, 23, 24})
        EXPECT_NE(Registered(*loaded, number), nullptr) << number;

    // The entries hold the destination array itself: chap2 and zdict have lost the dictionary
    // around /D.
    std::vector<std::string> names;
    for (const auto& entry : loaded->NamedDestinations)
        names.push_back(entry.Name + "=" + Describe(entry.Destination.get()));
    EXPECT_EQ(names, (std::vector<std::string>{"chap1=[3 0 R /Fit]", "chap2=[3 0 R /XYZ 0 0 1]", "gone=null",
                                               "zdict=[3 0 R /FitH 5]"}));
}

// A /Dests dictionary lists its names in file order; every one of them is found.
TEST(NamedDestinations, UnsortedDestsNamesAreAllFound)
{
    // zeta stands before alpha in the file, so a binary search that trusted the file's order could
    // miss names.
    auto loaded = LoadPdf(document("/Dests 20 0 R")
                              .Object(3, "<< /Type /Page /Parent 2 0 R /Annots [30 0 R 31 0 R 32 0 R] >>")
                              .Object(20, "<< /zeta [3 0 R /Fit] /alpha 21 0 R /mid [3 0 R /FitB] /nod << /S 1 >> >>")
                              .Object(21, "<< /D [3 0 R /FitH 0] >>")
                              .Object(30, "<< /Dest /alpha >>")
                              .Object(31, "<< /Dest /zeta >>")
                              .Object(32, "<< /Dest (mid) >>")
                              .Build());
    // Links do get these destinations, unlike those of a name tree, so /Dests has to be read
    // before the annotations are walked.
    EXPECT_EQ(Describe(Registered(*loaded, 30)), "<< /Dest [3 0 R /FitH 0] >>");
    EXPECT_EQ(Describe(Registered(*loaded, 31)), "<< /Dest [3 0 R /Fit] >>");
    // The string (mid) finds the key /mid: names and strings are looked up in the same list.
    EXPECT_EQ(Describe(Registered(*loaded, 32)), "<< /Dest [3 0 R /FitB] >>");
    // The dictionary and its entries are kept, as every entry of the catalog is.
    EXPECT_NE(Registered(*loaded, 20), nullptr);
    // Link 30 now holds the array from object 21 directly, so it is the /Dests dictionary that
    // keeps 21 in use.
    EXPECT_NE(Registered(*loaded, 21), nullptr);
}

// Named destinations and form fields of the wrong kind are left out; the rest of the document
// loads.
TEST(NamedDestinations, EntriesOfTheWrongKindAreSkippedWithAWarning)
{
    // The kind in a warning is that of the object a reference leads to: 21 0 R with (text) behind
    // it is reported as a String Object. Warnings come one for each bad entry and in reading
    // order, so /Kids [5 21 0 R] gives two. A null /Fields gives none, since null counts as an
    // absent entry.
    const std::pair<PdfBuilder, std::vector<std::string>> cases[] = {
        {document("/Dests 20 0 R").Object(20, "<< /a (text) /b [3 0 R /Fit] >>"),
         {"Skipped a named destination of the wrong kind (String Object)"}},
        {document("/Dests 20 0 R").Object(20, "[1]"), {"Skipped the catalog's /Dests of the wrong kind (Array Object)"}},
        {document("/Names 20 0 R").Object(20, "<< /Dests (x) >>"),
         {"Skipped the /Dests name tree of the wrong kind (String Object)"}},
        {document("/Names 20 0 R").Object(20, "[1]"),
         {"Skipped the names dictionary (/Names) of the wrong kind (Array Object)"}},
        {document("/Names 20 0 R").Object(20, "<< /Dests << /Names [(a) 21 0 R (b) [3 0 R /Fit]] >> >>").Object(21, "(text)"),
         {"Skipped a named destination of the wrong kind (String Object)"}},
        {document("/Names 20 0 R").Object(20, "<< /Dests << /Names [/a [3 0 R] (b) [3 0 R /Fit]] >> >>"),
         {"Skipped a name tree key of the wrong kind (Name Object)"}},
        {document("/Names 20 0 R").Object(20, "<< /Dests << /Kids [5 21 0 R] >> >>").Object(21, "[1]"),
         {"Skipped a name tree kid of the wrong kind (Integer Object)",
          "Skipped a name tree kid of the wrong kind (Array Object)"}},
        {document("/Names 20 0 R").Object(20, "<< /Dests << /Kids (k) >> >>"),
         {"Skipped a name tree node's /Kids of the wrong kind (String Object)"}},
        {document("/AcroForm 20 0 R").Object(20, "<< /Fields 5 >>"),
         {"Skipped the form's /Fields of the wrong kind (Integer Object)"}},
        {document("/AcroForm 20 0 R").Object(20, "<< /Fields [21 0 R 7 22 0 R] >>").Object(21, "(x)").Object(22, "<< /T (b) /Kids /K >>"),
         {"Skipped a form field of the wrong kind (String Object)", "Skipped a form field of the wrong kind (Integer Object)",
          "Skipped a form field's /Kids of the wrong kind (Name Object)"}},
        {document("/AcroForm 20 0 R").Object(20, "[1]"), {"Skipped the form (/AcroForm) of the wrong kind (Array Object)"}},
        {document("/AcroForm 20 0 R").Object(20, "<< /Fields null >>"), {}},
    };
    // Binding by value copies the pair, so pdf is not const although the table is.
    for (auto [pdf, warnings] : cases) {
        const std::string bytes = pdf.Build();
        // The document's bytes are printed on a failure to show which row it was, as the rows have
        // no names.
        EXPECT_EQ(qz::test::LoadWarnings(bytes), warnings) << bytes;
    }
    // What is of the right kind is still read.
    auto loaded = LoadPdf(document("/Names 20 0 R /Dests 21 0 R")
                              .Object(20, "<< /Dests << /Names [/a [3 0 R] (b) [3 0 R /Fit]] >> >>")
                              .Object(21, "<< /a (text) /c [3 0 R /XYZ] >>")
                              .Build());
    // Of the four names two survive. c comes from /Dests and b from the name tree, so the entries
    // of /Dests come first in the list even though the catalog names /Names first.
    ASSERT_EQ(loaded->NamedDestinations.size(), 2u);
    EXPECT_EQ(loaded->NamedDestinations[0].Name, "c");
    EXPECT_EQ(loaded->NamedDestinations[1].Name, "b");
}

// Node 22 lists itself as its kid. Unlike a loop in the outline, which costs a warning and the
// rest of the chain, a loop in the name tree fails the whole load.
TEST(NamedDestinations, ANameTreeThatLoopsStops)
{
    EXPECT_EQ(LoadError(document("/Names 20 0 R")
                            .Object(20, "<< /Dests 21 0 R >>")
                            .Object(21, "<< /Kids [22 0 R] >>")
                            .Object(22, "<< /Kids [22 0 R] >>")
                            .Build()),
              "The name tree refers back to its own node (object 22)");
}

TEST(Form, RegistersTheFormAndEveryFieldOnce)
{
    // Field 26 names its own parent 24 as a kid, and /Parent leads back to 24 as well. The walk
    // must stop at a field it has already registered, or it would not end.
    auto loaded = LoadPdf(document("/AcroForm 20 0 R")
                              .Object(20, "<< /Fields [21 0 R 22 0 R 23 0 R 24 0 R] /DR 30 0 R /DA (/Helv 0 Tf) >>")
                              .Object(21, "<< /FT /Tx /T (a) >>")
                              .Object(22, "<< /FT /Tx /T (b) >>")
                              .Object(23, "<< /FT /Btn /T (c) >>")
                              .Object(24, "<< /T (parent) /Kids [25 0 R 26 0 R] >>")
                              .Object(25, "<< /FT /Tx /T (d) /Parent 24 0 R >>")
                              .Object(26, "<< /FT /Tx /T (e) /Parent 24 0 R /Kids [24 0 R] >>")
                              .Object(30, "<< /Font << /Helv 31 0 R >> >>")
                              .Object(31, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
                              .Build());
    // The loop skips 27 to 29, which are not written. Objects 30 and 31 are reached through the
    // form's /DR and not through a field, so the form's other entries have to be followed too.
    for (int number = 20; number <= 31; ++number) {
        if (number >= 27 && number <= 29)
            continue;
        EXPECT_EQ(RegisteredCount(*loaded, number), 1) << number;
    }
    // The catalog keeps the reference and not a copy of the form, so the form must stay registered
    // under number 20.
    EXPECT_EQ(Describe(loaded->Catalog->AcroForm.get()), "20 0 R");
}

TEST(Form, AFormWithoutAnObjectIsSkipped)
{
    // /AcroForm names an object that is not in the file. The load must still deliver the page and
    // must not register an empty object in the form's place.
    auto loaded = LoadPdf(document("/AcroForm 20 0 R").XRefOffset(20, 0).Build());
    EXPECT_EQ(loaded->PageCount(), 1);
    EXPECT_EQ(RegisteredCount(*loaded, 20), 0);
}

} // namespace
