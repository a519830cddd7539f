// Rebuilding outlines: links, counts, the order of the rebuilt objects and the dropping rules.

#include <gtest/gtest.h>

#include "WriterTestSupport.h"
#include "qzPDFOutline.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using qz::test::WriterDocument;

// Rebuilds outline trees through the writer and checks which items survive, their order and their
// dictionaries. A test hangs items under root 20 with Add, calls Build to run the writer and hand
// out output numbers, then reads dictionaries by input number with Rebuilt. Build must come before
// Rebuilt, because links are printed with the output numbers it assigns. Pages 7 and 8 serve as
// destinations, and warnings collect in a list shared by the fixture.
class OutlineBuilder : public ::testing::Test {
protected:
    OutlineBuilder()
    {
        // Page 7 is given no output number here, so destinations naming it print null in the
        // expected texts although their items are kept.
        doc.Register(7, "<< /Type /Page >>");                // written
        doc.Register(8, "<< /Type /Page >>", 0, false);      // kept but not written
        doc.OnWarning = [this](TqzCustomPDFDocument*, const std::string& w) { warnings.push_back(w); };
        // The root has no dictionary of its own, so each entry it shows later comes from the
        // rebuild.
        doc.OutlineRoot = std::make_unique<TqzPDFOutline>(&doc, doc.DocumentID(), 20, 0, nullptr);
    }

    // Appends an item as the last child of parent. FirstChild and Next own the items, while Parent
    // and Prev only point back, so the returned reference lasts as long as the tree keeps the
    // item.
    TqzPDFOutline& Add(TqzPDFOutline& parent, int number, const std::string& entries)
    {
        auto item = std::make_unique<TqzPDFOutline>(&doc, doc.DocumentID(), number, 0,
                                                    entries.empty() ? nullptr : doc.Parse("<< " + entries + " >>"));
        // The raw pointer is taken before the move below empties item.
        TqzPDFOutline* added = item.get();
        item->Parent = &parent;
        if (!parent.FirstChild) {
            parent.FirstChild = std::move(item);
        } else {
            TqzPDFOutline* last = parent.FirstChild.get();
            while (last->Next)
                last = last->Next.get();
            // Prev has to be set while item still holds the object.
            item->Prev = last;
            last->Next = std::move(item);
        }
        return *added;
    }

    // Builds, numbers the rebuilt objects from 100 in their order, and returns their input numbers.
    std::vector<int> Build()
    {
        doc.Writer().BuildOutlines();
        std::vector<int> order;
        for (int32_t i = 0; i < doc.Writer().SaveObjects().Count(); ++i) {
            // Numbers are given after the build, so the links between items must be references
            // that resolve only when they are serialized.
            doc.Writer().SaveObjects().Items(i)->OutputNumber = 100 + i;
            order.push_back(doc.Writer().SaveObjects().Items(i)->ObjectNumber);
        }
        return order;
    }

    // The rebuilt dictionary of input object `number`, one entry a line.
    std::string Rebuilt(int number)
    {
        const TqzPDFIndirectObject* item = doc.Writer().SaveObjects().Find(doc.DocumentID(), number, 0);
        // A dropped item gives a readable text that fails the comparison, instead of a null
        // dereference.
        return item == nullptr ? "(missing)" : doc.Writer().SerializeObject(item->OutputNumber, item->Value.get());
    }

    WriterDocument doc;
    std::vector<std::string> warnings;
};

// Wraps entries as a dictionary in the classic layout; each entry in body must end in its own CR
// LF.
std::string lines(const std::string& body)
{
    return "<<\r\n" + body + ">>";
}

TEST_F(OutlineBuilder, ItemsComeOutChildrenAndLaterSiblingsFirstWithFreshLinks)
{
    TqzPDFOutline& a = Add(*doc.OutlineRoot, 21, "/Title (A) /Dest [ 7 0 R /Fit ]");
    // Closing A hides A1 and A2: its /Count becomes -2, and the root counts only A, B and B1,
    // which makes 3.
    a.Closed = true;
    Add(a, 24, "/Title (A1)");
    Add(a, 25, "/Title (A2) /C [ 1 0 0 ] /F 2");
    TqzPDFOutline& b = Add(*doc.OutlineRoot, 22, "/Title (B) /A << /S /GoTo /D [ 7 0 R /Fit ] >>");
    Add(b, 26, "/Title (B1)");

    // Each level runs from its last item to its first, and an item follows its own children: B1
    // then B, A2 and A1 then A, and the root last.
    EXPECT_EQ(Build(), (std::vector<int>{26, 22, 25, 24, 21, 20}));
    // Output numbers: B1 100, B 101, A2 102, A1 103, A 104, root 105.
    EXPECT_EQ(Rebuilt(20), lines("/First 104 0 R\r\n/Last 101 0 R\r\n/Count 3\r\n"));
    // The rebuilt entries have an order of their own: /Dest comes before /Title although the input
    // had them the other way round. A is first on its level and has no /Prev.
    EXPECT_EQ(Rebuilt(21), lines("/Dest [ null /Fit ]\r\n/Title (A)\r\n/Parent 105 0 R\r\n/Next 101 0 R\r\n"
                                 "/First 103 0 R\r\n/Last 102 0 R\r\n/Count -2\r\n"));
    // An item without children gets no /First, /Last or /Count.
    EXPECT_EQ(Rebuilt(24), lines("/Title (A1)\r\n/Parent 104 0 R\r\n/Next 102 0 R\r\n"));
    EXPECT_EQ(Rebuilt(25), lines("/Title (A2)\r\n/C [ 1 0 0 ]\r\n/F 2\r\n/Parent 104 0 R\r\n/Prev 103 0 R\r\n"));
    EXPECT_EQ(Rebuilt(22), lines("/Title (B)\r\n/A <<\r\n/S /GoTo\r\n/D [ null /Fit ]\r\n>>\r\n/Parent 105 0 R\r\n"
                                 "/Prev 104 0 R\r\n/First 100 0 R\r\n/Last 100 0 R\r\n/Count 1\r\n"));
    EXPECT_EQ(Rebuilt(26), lines("/Title (B1)\r\n/Parent 101 0 R\r\n"));
    // The catalog must end up pointing at the rebuilt root; the assertion guards the dereference
    // that follows.
    ASSERT_NE(doc.Catalog->Outlines, nullptr);
    EXPECT_EQ(doc.Catalog->Outlines->ObjectNumber, 20);
    EXPECT_TRUE(warnings.empty());
}

// /Count is what shows: the root counts every visible item, an open item its visible
// descendants, a closed one the negative of what opening it would show.
TEST_F(OutlineBuilder, CountsAreTheItemsThatShow)
{
    // X shows X1, X1a, X1b and X2, which is 4. X2 is closed over one item, so -1. Y is closed, and
    // opening it would show Y1 and Y1a, so -2. The root shows X with its 4 and Y, which is 6.
    TqzPDFOutline& x = Add(*doc.OutlineRoot, 21, "/Title (X)");
    TqzPDFOutline& x1 = Add(x, 23, "/Title (X1)");
    Add(x1, 25, "/Title (X1a)");
    Add(x1, 26, "/Title (X1b)");
    TqzPDFOutline& x2 = Add(x, 24, "/Title (X2)");
    x2.Closed = true;
    Add(x2, 27, "/Title (X2a)");
    TqzPDFOutline& y = Add(*doc.OutlineRoot, 22, "/Title (Y)");
    y.Closed = true;
    TqzPDFOutline& y1 = Add(y, 28, "/Title (Y1)");
    Add(y1, 29, "/Title (Y1a)");

    Build();
    const auto countOf = [&](int number) {
        const std::string text = Rebuilt(number);
        const size_t at = text.find("/Count ");
        // Skips the seven characters of the key and its space and takes the digits up to the CR.
        return at == std::string::npos ? std::string("none") : text.substr(at + 7, text.find('\r', at) - at - 7);
    };
    const std::pair<int, std::string> expected[] = {{20, "6"},  {21, "4"},  {23, "2"},    {24, "-1"}, {22, "-2"},
                                                    {28, "1"},  {25, "none"}, {27, "none"}, {29, "none"}};
    for (const auto& [number, count] : expected)
        EXPECT_EQ(countOf(number), count) << "item " << number;
}

TEST_F(OutlineBuilder, AnItemWhosePageIsNotWrittenIsDroppedWithItsChildren)
{
    Add(*doc.OutlineRoot, 21, "/Title (one) /Dest [ 7 0 R /Fit ]");
    TqzPDFOutline& dropped = Add(*doc.OutlineRoot, 22, "/Title (two) /Dest [ 8 0 R /Fit ]");
    // This child has no destination, yet it goes because its parent does.
    Add(dropped, 24, "/Title (under two)");
    Add(*doc.OutlineRoot, 23, "/Title (three) /Dest [ 7 0 R /Fit ]");

    EXPECT_EQ(Build(), (std::vector<int>{23, 21, 20}));
    // The children are also removed from the input tree, while the dropped item itself can still
    // be read here.
    EXPECT_EQ(dropped.FirstChild, nullptr);
    // Output numbers are three 100, one 101 and root 102, so the links of one and three skip the
    // dropped item.
    EXPECT_EQ(Rebuilt(21), lines("/Dest [ null /Fit ]\r\n/Title (one)\r\n/Parent 102 0 R\r\n/Next 100 0 R\r\n"));
    EXPECT_EQ(Rebuilt(23), lines("/Dest [ null /Fit ]\r\n/Title (three)\r\n/Parent 102 0 R\r\n/Prev 101 0 R\r\n"));
    EXPECT_EQ(Rebuilt(20), lines("/First 101 0 R\r\n/Last 100 0 R\r\n/Count 2\r\n"));
}

TEST_F(OutlineBuilder, WhenTheLastItemsAreDroppedTheLevelEndsAtTheLastWrittenOne)
{
    Add(*doc.OutlineRoot, 21, "/Title (one)");
    Add(*doc.OutlineRoot, 22, "/Title (two) /Dest [ 8 0 R /Fit ]");
    Add(*doc.OutlineRoot, 23, "/Title (three) /Dest [ 8 0 R /Fit ]");

    EXPECT_EQ(Build(), (std::vector<int>{21, 20}));
    // The item had later siblings, none of them written, so /Next stays as null instead of being
    // left out.
    EXPECT_EQ(Rebuilt(21), lines("/Title (one)\r\n/Parent 101 0 R\r\n/Next null\r\n"));
    EXPECT_EQ(Rebuilt(20), lines("/First 100 0 R\r\n/Last 100 0 R\r\n/Count 1\r\n"));
}

TEST_F(OutlineBuilder, ALevelWhoseItemsAreAllDroppedIsEmpty)
{
    TqzPDFOutline& parent = Add(*doc.OutlineRoot, 21, "/Title (parent)");
    Add(parent, 22, "/Dest [ 8 0 R /Fit ]");

    EXPECT_EQ(Build(), (std::vector<int>{21, 20}));
    // The parent is kept although its level is empty, with null links and a zero count, unlike an
    // item that never had children.
    EXPECT_EQ(Rebuilt(21), lines("/Title (parent)\r\n/Parent 101 0 R\r\n/First null\r\n/Last null\r\n/Count 0\r\n"));
}

TEST_F(OutlineBuilder, DestinationsThatNameNoWrittenPageStay)
{
    Add(*doc.OutlineRoot, 21, "/Dest [ 99 0 R /Fit ]");  // a page that was never loaded
    Add(*doc.OutlineRoot, 22, "/Dest (named)");
    // An integer stands where a page reference belongs. This item causes the single warning
    // expected below and is still kept.
    Add(*doc.OutlineRoot, 23, "/Dest [ 5 /Fit ]");
    Add(*doc.OutlineRoot, 0, "/Title (new) /C 30 0 R");  // never in a file
    doc.Register(30, "[ 0 1 0 ]", 0, false);
    // Item number 0 takes the next number after this one, hence 41 below.
    doc.ObjectStore->LastObjectNumber = 40;

    EXPECT_EQ(Build(), (std::vector<int>{41, 23, 22, 21, 20}));
    EXPECT_EQ(warnings, std::vector<std::string>{"Expected Page Indirect Reference in Outline Destination!"});
    // Object 30 is not written, so its array is put in place of the reference.
    EXPECT_EQ(Rebuilt(41), lines("/Title (new)\r\n/C [ 0 1 0 ]\r\n/Parent 104 0 R\r\n/Prev 101 0 R\r\n"));
    EXPECT_EQ(doc.OutlineRoot->FirstChild->Next->Next->Next->ObjectNumber, 41);
}

// A damaged file can give an item the identity of a loaded object, or two items one identity;
// references are matched by identity, so each such item is written under a new number.
TEST_F(OutlineBuilder, AnItemWhoseIdentityIsTakenIsWrittenUnderANewNumber)
{
    Add(*doc.OutlineRoot, 21, "/Title (one)");
    TqzPDFOutline& likeThePage = Add(*doc.OutlineRoot, 7, "/Title (two)");
    TqzPDFOutline& likeTheFirst = Add(*doc.OutlineRoot, 21, "/Title (three)");
    doc.ObjectStore->LastObjectNumber = 40;

    // New numbers go out in sibling order, 41 then 42, although the objects are listed from the
    // last sibling back. The first holder of 21 keeps it.
    EXPECT_EQ(Build(), (std::vector<int>{42, 41, 21, 20}));
    EXPECT_EQ(likeThePage.ObjectNumber, 41);
    EXPECT_EQ(likeTheFirst.ObjectNumber, 42);
    // Output numbers: three 100, two 101, one 102, root 103.
    EXPECT_EQ(Rebuilt(21), lines("/Title (one)\r\n/Parent 103 0 R\r\n/Next 101 0 R\r\n"));
    EXPECT_EQ(Rebuilt(41), lines("/Title (two)\r\n/Parent 103 0 R\r\n/Prev 102 0 R\r\n/Next 100 0 R\r\n"));
    EXPECT_EQ(Rebuilt(42), lines("/Title (three)\r\n/Parent 103 0 R\r\n/Prev 101 0 R\r\n"));
}

TEST_F(OutlineBuilder, AnOutlineWithoutItemsHasOnlyItsCount)
{
    EXPECT_EQ(Build(), std::vector<int>{20});
    // The root is written even when empty, without /First or /Last.
    EXPECT_EQ(Rebuilt(20), lines("/Count 0\r\n"));
}

TEST_F(OutlineBuilder, LongSiblingChainsAndDeepTreesDoNotExhaustTheStack)
{
    constexpr int kSiblings = 100'000;
    constexpr int kDepth = 20'000;
    TqzPDFOutline* last = nullptr;
    // The chain is linked by hand through last, because Add walks the whole level for each item
    // and would take quadratic time.
    for (int i = 0; i < kSiblings; ++i) {
        auto item = std::make_unique<TqzPDFOutline>(&doc, doc.DocumentID(), 1000 + i, 0, nullptr);
        TqzPDFOutline* added = item.get();
        item->Parent = doc.OutlineRoot.get();
        item->Prev = last;
        if (last == nullptr)
            doc.OutlineRoot->FirstChild = std::move(item);
        else
            last->Next = std::move(item);
        last = added;
    }
    TqzPDFOutline* deepest = last;
    for (int i = 0; i < kDepth; ++i) {
        // These numbers start above the siblings' highest, 100999, so no two items share an
        // identity.
        deepest->FirstChild = std::make_unique<TqzPDFOutline>(&doc, doc.DocumentID(), 200'000 + i, 0, nullptr);
        deepest->FirstChild->Parent = deepest;
        deepest = deepest->FirstChild.get();
    }
    // The extra one is the root. The fixture frees the same tree afterwards, so releasing it is
    // exercised as well.
    EXPECT_EQ(Build().size(), static_cast<size_t>(kSiblings + kDepth + 1));
}

}  // namespace
