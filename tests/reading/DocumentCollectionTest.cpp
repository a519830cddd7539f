// The collection walk: what loading registers, how often, and what it rewrites on the way.

#include "LoadedDocument.h"
#include "qzPDFLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qz::test::Describe;
using qz::test::LoadError;
using qz::test::LoadPdf;
using qz::test::MinimalDocument;
using qz::test::PageDictionary;
using qz::test::PdfBuilder;
using qz::test::Registered;
using qz::test::RegisteredCount;

namespace {

// One page (object 3) whose dictionary gets the extra entries; objects from 4 on are free.
PdfBuilder onePage(const std::string& pageEntries)
{
    // Returned before Build, so a test can still chain further objects, streams or offsets onto
    // it.
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R " + pageEntries + " >>")
        .Trailer("/Root 1 0 R");
    return builder;
}

std::vector<std::string> warningsOf(const std::string& bytes)
{
    std::vector<std::string> warnings;
    // The loaded document is dropped at once; the warnings are kept in the order in which they
    // were raised.
    LoadPdf(bytes, [&](TqzPDFDocument& document) {
        document.OnWarning = [&](TqzCustomPDFDocument*, const std::string& warning) { warnings.push_back(warning); };
    });
    return warnings;
}

TEST(Collection, AnObjectReachedTwiceIsRegisteredOnceAndCountedTwice)
{
    auto document = LoadPdf(onePage("/Resources << /Font << /F1 4 0 R /F2 4 0 R >> >>")
                                .Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>")
                                .Build());
    EXPECT_EQ(RegisteredCount(*document, 4), 1);
    // /F1 and /F2 each count as a use, though the font is stored once.
    EXPECT_EQ(Registered(*document, 4)->UseCount, 2);
}

TEST(Collection, RegistrationFollowsTheOrderOfTheWalk)
{
    auto document = LoadPdf(onePage("/A 4 0 R /C 6 0 R")
                                .Object(4, "<< /Deeper 5 0 R >>")
                                .Object(5, "(five)")
                                .Object(6, "(six)")
                                .Build());
    std::vector<int> order;
    for (int32_t i = 0; i < document->ObjectStore->Count(); ++i)
        order.push_back(document->ObjectStore->Items(i)->ObjectNumber);
    // The walk goes deep first: 5 is reached through 4 and so comes before 6, which the page names
    // itself. The catalog and the page tree node, 1 and 2, are not in the store.
    EXPECT_EQ(order, (std::vector<int>{3, 4, 5, 6}));
}

TEST(Collection, AnnotationPointingBackToItsPageEndsTheWalk)
{
    // There are loops here between page and annotation, and between annotation and popup. The walk
    // ends only if an object already registered is not entered again.
    auto document = LoadPdf(onePage("/Annots [4 0 R]")
                                .Object(4, "<< /Type /Annot /Subtype /Text /P 3 0 R /Popup 5 0 R >>")
                                .Object(5, "<< /Type /Annot /Subtype /Popup /Parent 4 0 R /P 3 0 R >>")
                                .Build());
    EXPECT_EQ(RegisteredCount(*document, 3), 1);
    EXPECT_EQ(RegisteredCount(*document, 4), 1);
    EXPECT_EQ(RegisteredCount(*document, 5), 1);
    // The three uses are the /Kids entry of the page tree and the /P entries of objects 4 and 5.
    EXPECT_EQ(Registered(*document, 3)->UseCount, 3);
}

TEST(Collection, WarnsAboutReferencesNumberedZeroOrLess)
{
    // The third element is a valid reference, to show that the walk neither warns about it nor
    // stops at the bad ones before it.
    const std::vector<std::string> warnings = warningsOf(onePage("/Odd [0 0 R -3 0 R 4 0 R]").Object(4, "1").Build());
    EXPECT_EQ(warnings, (std::vector<std::string>{"Invalid Object number in PDF (0)",
                                                  "Invalid Object number in PDF (-3)"}));
}

// The parser never puts a stream inside an array, but a value built in memory can hold one.
TEST(Collection, WarnsAboutEveryStreamInsideAnArray)
{
    TqzPDFDocument document;
    std::vector<std::string> warnings;
    document.OnWarning = [&](TqzCustomPDFDocument*, const std::string& warning) { warnings.push_back(warning); };
    TqzPDFArrayObject array;
    array.Add(std::make_unique<TqzPDFStreamObject>(std::make_unique<TqzPDFDictObject>()));
    auto inner = std::make_unique<TqzPDFArrayObject>();
    // The second stream sits one array deeper, so two warnings are expected: a check of the outer
    // array's own elements would give only one.
    inner->Add(std::make_unique<TqzPDFStreamObject>(std::make_unique<TqzPDFDictObject>()));
    array.Add(std::move(inner));
    // Collecting starts directly from the value, without any file being loaded.
    document.Loader().CollectObject(&array);
    EXPECT_EQ(warnings, (std::vector<std::string>(2, "Stream Object found inside Array!")));
}

TEST(Collection, AReferenceToNoObjectIsSkipped)
{
    // Object 4 gets an entry in the table but no body, and its offset is 0.
    auto document = LoadPdf(onePage("/Thumb 4 0 R").XRefOffset(4, 0).Build());
    EXPECT_EQ(RegisteredCount(*document, 4), 0);
    // The reference stays in the page as written; it is neither removed nor turned into null.
    EXPECT_EQ(Describe(PageDictionary(*document, 0)->Lookup("/Thumb")), "4 0 R");
}

// The object at a number has another generation than the reference names: it is registered
// under its own identity, and the reference reads it once, however often it occurs or loops.
TEST(Collection, AReferenceWithAnotherGenerationReadsItsObjectOnce)
{
    // Object 4 is written with generation 0, while its three references ask for generation 1. One
    // of them sits inside the object itself, which would loop if a mismatch led to a fresh read
    // each time.
    auto document = LoadPdf(onePage("/A 4 1 R /C 4 1 R")
                                .Object(4, "<< /Self 4 1 R /Next 5 0 R >>")
                                .Object(5, "(five)")
                                .Build());
    EXPECT_EQ(RegisteredCount(*document, 4), 1);
    // Nothing is stored under the generation that the references name.
    EXPECT_EQ(Registered(*document, 4, 1), nullptr);
    ASSERT_NE(Registered(*document, 4, 0), nullptr);
    // /A, /C and the object's own /Self are all counted on the one registered object.
    EXPECT_EQ(Registered(*document, 4, 0)->UseCount, 3);
    // The walk still went on into the mismatched object and reached 5 through its /Next.
    EXPECT_NE(Registered(*document, 5), nullptr);
}

TEST(Collection, NamedLinkDestinationsBecomeExplicit)
{
    // The test mixes the forms a destination can take. In /Dests, /Intro is an array and /Other a
    // dictionary with the array under /D; the links ask by name directly under /Dest or by string
    // inside a /GoTo action.
    auto document = LoadPdf(PdfBuilder()
                                .Object(1, "<< /Type /Catalog /Pages 2 0 R /Dests 4 0 R >>")
                                .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
                                .Object(3, "<< /Type /Page /Annots [5 0 R 6 0 R 7 0 R] >>")
                                .Object(4, "<< /Intro [3 0 R /Fit] /Other << /D [3 0 R /XYZ 0 0 0] >> >>")
                                .Object(5, "<< /Subtype /Link /Dest /Intro >>")
                                .Object(6, "<< /Subtype /Link /A << /S /GoTo /D (Other) >> >>")
                                .Object(7, "<< /Subtype /Link /Dest (Missing) /T (Intro) >>")
                                .Trailer("/Root 1 0 R")
                                .Build());
    EXPECT_EQ(Describe(Registered(*document, 5)), "<< /Subtype /Link /Dest [3 0 R /Fit] >>");
    // The string (Other) finds the key /Other, and only the array under its /D is put in, not the
    // dictionary around it.
    EXPECT_EQ(Describe(Registered(*document, 6)), "<< /Subtype /Link /A << /S /GoTo /D [3 0 R /XYZ 0 0 0] >> >>");
    // A name found nowhere stays; strings under other keys are no destinations.
    EXPECT_EQ(Describe(Registered(*document, 7)), "<< /Subtype /Link /Dest (Missing) /T (Intro) >>");
    // The /Dests dictionary is kept, as every entry of the catalog is.
    EXPECT_NE(Registered(*document, 4), nullptr);
}

TEST(Collection, AStreamLengthObjectIsRegistered)
{
    // Object 5 is named nowhere but in the stream's /Length, so only a walk through that entry can
    // reach it.
    auto document = LoadPdf(onePage("/Contents 4 0 R")
                                .Stream(4, "/Length 5 0 R", "BT ET")
                                .Object(5, "5")
                                .Build());
    ASSERT_NE(Registered(*document, 4), nullptr);
    EXPECT_NE(Registered(*document, 5), nullptr);
}

TEST(Collection, AStreamWhoseDictionaryLeadsBackToItIsReadOnce)
{
    // Stream 4 leads back to itself directly through /Self and by way of object 5, so both the
    // short and the longer loop have to end.
    auto document = LoadPdf(onePage("/Contents 4 0 R")
                                .Stream(4, "/Self 4 0 R /Via 5 0 R", "q Q")
                                .Object(5, "<< /Back 4 0 R >>")
                                .Build());
    EXPECT_EQ(RegisteredCount(*document, 4), 1);
    EXPECT_EQ(RegisteredCount(*document, 5), 1);
}

TEST(Collection, ALongChainOfObjectsDoesNotUseUpTheStack)
{
    // Long enough that a walk calling itself once or more for each object would risk running out
    // of stack.
    constexpr int kChain = 20000;
    PdfBuilder builder = onePage("/Chain 4 0 R");
    for (int n = 4; n < 4 + kChain; ++n)
        builder.Object(n, "<< /Next " + std::to_string(n + 1) + " 0 R >>");
    builder.Object(4 + kChain, "(end)");
    auto document = LoadPdf(builder.Build());
    // The page and the closing string are the two objects beside the chain: 2 + 20000 = 20002.
    EXPECT_EQ(document->ObjectStore->Count(), 2 + kChain);
}

TEST(Collection, StreamsNestedTooDeeplyStopTheLoad)
{
    // Each stream names the next one in its dictionary, so reading one leads into another; the
    // last number is a plain string that ends the chain.
    auto chainOfStreams = [](int length) {
        PdfBuilder builder = onePage("/Contents 4 0 R");
        for (int n = 4; n < 4 + length; ++n)
            builder.Stream(n, "/Next " + std::to_string(n + 1) + " 0 R", "x");
        builder.Object(4 + length, "(end)");
        return builder.Build();
    };
    auto document = LoadPdf(chainOfStreams(100));
    // The page, 100 streams and the string: 102 objects, all within the limit.
    EXPECT_EQ(document->ObjectStore->Count(), 102);
    // Streams 4 to 259 make up the 256 permitted levels, so object 260 is the first one too deep
    // and the one the error names.
    EXPECT_EQ(LoadError(chainOfStreams(2000)),
              "object 260 0: Stream objects refer to further stream objects more than 256 levels deep");
}

} // namespace
