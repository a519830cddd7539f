// Drawn resolutions: how large each image is drawn, through the content walk's matrices, forms,
// annotations and the syntax around them.

#include "../reading/LoadedDocument.h"
#include "StreamEncoders.h"
#include "qzDrawnResolutions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qz::test {
namespace {

constexpr int kImage = 10;  // a 300 x 150 pixel image
constexpr int kMask = 11;   // its soft mask, 100 x 50 pixels

// One page drawing with content, resources given as the inside of a dictionary; extra objects
// are added by more.
std::string pageWith(const std::string& content, const std::string& resources = "/XObject << /Im1 10 0 R >>",
                     const std::function<void(PdfBuilder&)>& more = {})
{
    // The resources sit on the page tree node, not on the page, so each case also relies on the
    // page inheriting them.
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << " + resources + " >> >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .Stream(4, "", content)
        .Stream(kImage, "/Type /XObject /Subtype /Image /Width 300 /Height 150 /ColorSpace /DeviceGray "
                        "/BitsPerComponent 8 /SMask 11 0 R",
                "x")
        .Stream(kMask, "/Type /XObject /Subtype /Image /Width 100 /Height 50 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 8",
                "x");
    // Runs after the fixed objects, so a case can add forms or write one of the numbers above
    // again, as SoftMaskWithMatte does with the mask.
    if (more)
        more(pdf);
    return pdf.Trailer("/Root 1 0 R").Build();
}

// Listed tells an image absent from the walk's result from one that is present with its resolution
// marked Unknown.
struct Found {
    bool Listed = false;
    TDrawnResolution Resolution;
};

// Loads the file, walks its pages and looks up one image. The number is the one written in the
// PDF; Registered turns it into the key the result is searched by.
Found resolutionOf(const std::string& pdf, int number = kImage, const TContentWalkLimits& limits = {})
{
    auto document = LoadPdf(pdf);
    const TImageResolutions found = FindImageResolutions(*document->ObjectStore, document->Pages, limits);
    const auto entry = found.find(Registered(*document, number));
    return entry == found.end() ? Found{} : Found{true, entry->second};
}

// The expected values are pixels times 72 over the drawn size in points: 300 pixels across 144
// points give 150, and so do 150 pixels up 72 points.
struct DrawnCase {
    const char* Name;
    std::string Content;
    double X;  // expected pixels per inch
    double Y;
};

class DrawnSize : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(DrawnSize, GivesTheResolutionAtTheLargestUse)
{
    const Found found = resolutionOf(pageWith(GetParam().Content));
    ASSERT_TRUE(found.Listed);
    EXPECT_FALSE(found.Resolution.Unknown);
    EXPECT_NEAR(found.Resolution.X, GetParam().X, 1e-6);
    EXPECT_NEAR(found.Resolution.Y, GetParam().Y, 1e-6);
}

// NestedMatrices multiplies 2 by 72 and 36 to arrive at 144 x 72 again. In Rotated the first and
// last matrix entries of the scale are zero, so the size has to come from the lengths of the
// vectors (0, 144) and (-72, 0). The inline row is 20 one-byte samples, which end just before the
// newline; stopping at the EI inside them would let the 9-fold cm through and divide the result by
// nine. The /AHx image has encoded data whose length its dimensions don't give, so there the end
// is found by looking for EI.
INSTANTIATE_TEST_SUITE_P(
    ContentWalk, DrawnSize,
    ::testing::Values(
        DrawnCase{"TwoInchesByOne", "q 144 0 0 72 0 0 cm /Im1 Do Q", 150, 150},
        DrawnCase{"NestedMatrices", "q 2 0 0 2 0 0 cm q 72 0 0 36 10 10 cm /Im1 Do Q Q", 150, 150},
        // The largest of two uses asks for the most pixels.
        DrawnCase{"LargestUseCounts", "q 72 0 0 72 0 0 cm /Im1 Do Q q 288 0 0 144 0 0 cm /Im1 Do Q", 75, 75},
        // Q brings back the matrix from before q: the second use is at the outer scale alone.
        DrawnCase{"SavedStateComesBack", "q 0.5 0 0 0.5 0 0 cm q Q Q q 144 0 0 72 0 0 cm /Im1 Do Q", 150, 150},
        // Turned a quarter: the image's width runs up the page.
        DrawnCase{"Rotated", "q 0 144 -72 0 300 0 cm /Im1 Do Q", 150, 150},
        // Operator names inside strings, arrays and dictionaries are not operators.
        DrawnCase{"OperandsHideOperators",
                  "BT (2 0 0 2 0 0 cm) Tj [(q) 5 (Q)] TJ ET /P <</A (cm Do)>> BDC EMC q 144 0 0 72 0 0 cm /Im1 Do Q",
                  150, 150},
        // Binary inline data holding "cm" and "EI" inside a row is skipped by its length.
        DrawnCase{"InlineImageSkippedByItsLength",
                  std::string("BI /W 20 /H 1 /BPC 8 /CS /G ID \x01 EI 9 0 0 9 0 0 cm \nEI q 144 0 0 72 0 0 cm /Im1 Do Q"),
                  150, 150},
        DrawnCase{"FilteredInlineImageFoundByEI",
                  "BI /W 4 /H 1 /F /AHx ID 0a0b0c0d> EI q 144 0 0 72 0 0 cm /Im1 Do Q", 150, 150}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ContentWalk, FollowsFormsWithTheirMatrixAndTheirParentsResources)
{
    // The form has no resources of its own and is drawn twice as large by its matrix.
    const std::string pdf = pageWith("q 1 0 0 1 0 0 cm /Fm1 Do Q", "/XObject << /Im1 10 0 R /Fm1 12 0 R >>",
                                     [](PdfBuilder& b) {
                                         // The form's 72 x 36 doubled is 144 x 72, hence 150;
                                         // ignoring /Matrix would give 300. The name /Im1 can be
                                         // resolved only through the resources of the page that
                                         // draws the form.
                                         b.Stream(12, "/Type /XObject /Subtype /Form /BBox [0 0 500 500] "
                                                      "/Matrix [2 0 0 2 0 0]",
                                                  "72 0 0 36 0 0 cm /Im1 Do");
                                     });
    const Found found = resolutionOf(pdf);
    ASSERT_TRUE(found.Listed);
    EXPECT_NEAR(found.Resolution.X, 150, 1e-6);
    EXPECT_NEAR(found.Resolution.Y, 150, 1e-6);
}

TEST(ContentWalk, ReadsContentsSplitOverStreamsAndFlateEncoded)
{
    // The q and cm are in the first stream and the Do and Q in the second, so the matrix must
    // survive the boundary between them. Starting afresh at the second stream would leave the
    // image one point wide.
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 5 0 R] "
                   "/Resources << /XObject << /Im1 10 0 R >> >> >>")
        .Stream(4, "/Filter /FlateDecode", EncodeFlate("q 144 0 0 72 0 0 cm"))
        .Stream(5, "", "/Im1 Do Q")
        .Stream(kImage, "/Subtype /Image /Width 300 /Height 150 /ColorSpace /DeviceGray /BitsPerComponent 8", "x");
    const Found found = resolutionOf(pdf.Trailer("/Root 1 0 R").Build());
    ASSERT_TRUE(found.Listed);
    EXPECT_NEAR(found.Resolution.X, 150, 1e-6);
}

TEST(ContentWalk, GivesASoftMaskItsOwnResolutionOverItsImagesSquare)
{
    // No content names the mask; it is measured because the image that refers to it is drawn. Its
    // 100 x 50 pixels cover the same two inches by one, which gives 50 where the image has 150.
    const Found found = resolutionOf(pageWith("q 144 0 0 72 0 0 cm /Im1 Do Q"), kMask);
    ASSERT_TRUE(found.Listed);
    EXPECT_NEAR(found.Resolution.X, 50, 1e-6);
    EXPECT_NEAR(found.Resolution.Y, 50, 1e-6);
}

TEST(ContentWalk, FitsAnAnnotationAppearanceToItsRectangle)
{
    // The page has no contents, so the appearance is the image's only use. Its /N is a dictionary
    // of states and the annotation names no current one, yet the stream under /On must still be
    // measured. Stretching by 144 / 72 and 72 / 36 doubles the form's 72 x 36 drawing.
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>")
        .Object(5, "<< /Type /Annot /Subtype /Stamp /Rect [100 100 244 172] /AP << /N << /On 6 0 R >> >> >>")
        // The box, 72 x 36, is stretched to the 144 x 72 rectangle.
        .Stream(6, "/Subtype /Form /BBox [0 0 72 36] /Resources << /XObject << /Im1 10 0 R >> >>",
                "72 0 0 36 0 0 cm /Im1 Do")
        .Stream(kImage, "/Subtype /Image /Width 300 /Height 150 /ColorSpace /DeviceGray /BitsPerComponent 8", "x");
    const Found found = resolutionOf(pdf.Trailer("/Root 1 0 R").Build());
    ASSERT_TRUE(found.Listed);
    EXPECT_FALSE(found.Resolution.Unknown);
    EXPECT_NEAR(found.Resolution.X, 150, 1e-6);
    EXPECT_NEAR(found.Resolution.Y, 150, 1e-6);
}

// More adds or replaces objects after the fixed ones; it is empty where the content alone makes
// the case.
struct UnknownCase {
    const char* Name;
    std::string Content;
    std::string Resources;
    std::function<void(PdfBuilder&)> More;
};

class UnknownUse : public ::testing::TestWithParam<UnknownCase> {};

// Wherever the walk cannot tell how large an image is shown, the image keeps its pixels.
TEST_P(UnknownUse, LeavesTheImageUnknown)
{
    const UnknownCase& c = GetParam();
    const Found found = resolutionOf(pageWith(c.Content, c.Resources, c.More));
    // Absent and listed as Unknown are both accepted, since neither offers a resolution to reduce
    // the image by.
    EXPECT_TRUE(!found.Listed || found.Resolution.Unknown);
}

const std::string kImageAndForm = "/XObject << /Im1 10 0 R /Fm1 12 0 R >>";

// Several cases also hold a use that would measure 150 by itself. UnterminatedString finishes
// drawing the image before the syntax breaks, and that earlier use must not be reported as known.
INSTANTIATE_TEST_SUITE_P(
    ContentWalk, UnknownUse,
    ::testing::Values(
        UnknownCase{"NeverDrawn", "q 144 0 0 72 0 0 cm Q", "/XObject << /Im1 10 0 R >>", {}},
        UnknownCase{"UnterminatedString", "q 144 0 0 72 0 0 cm /Im1 Do Q (never closed", "/XObject << /Im1 10 0 R >>", {}},
        UnknownCase{"CmWithoutOperands", "q 144 0 cm /Im1 Do Q", "/XObject << /Im1 10 0 R >>", {}},
        UnknownCase{"FormDrawingItself", "/Fm1 Do", kImageAndForm,
                    [](PdfBuilder& b) {
                        // The form calls itself before it reaches the image, so the walk has to
                        // end the recursion and still not report the 72-point drawing that follows
                        // as a known size.
                        b.Stream(12, "/Subtype /Form /BBox [0 0 1 1]", "/Fm1 Do 72 0 0 72 0 0 cm /Im1 Do");
                    }},
        UnknownCase{"FormWithBadMatrix", "/Fm1 Do", kImageAndForm,
                    [](PdfBuilder& b) {
                        // A matrix needs six numbers; with three, the scale of everything the form
                        // draws is undetermined.
                        b.Stream(12, "/Subtype /Form /BBox [0 0 1 1] /Matrix [1 0 0]", "72 0 0 72 0 0 cm /Im1 Do");
                    }},
        UnknownCase{"DrawnInAPattern", "q 144 0 0 72 0 0 cm /Im1 Do Q",
                    "/XObject << /Im1 10 0 R >> /Pattern << /P1 12 0 R >>",
                    [](PdfBuilder& b) {
                        // The pattern refers to the same image object under another name, so the
                        // page's measurable use is not enough to settle its size.
                        b.Stream(12, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                                     "/Resources << /XObject << /Im 10 0 R >> >>",
                                 "/Im Do");
                    }},
        UnknownCase{"ContentNotDecodable", "", "/XObject << /Im1 10 0 R >>",
                    [](PdfBuilder& b) { b.Update().Stream(4, "/Filter /FlateDecode", "not flate /Im1 Do"); }},
        UnknownCase{"SoftMaskWithMatte", "q 144 0 0 72 0 0 cm /Im1 Do Q", "/XObject << /Im1 10 0 R >>",
                    [](PdfBuilder& b) {
                        // A matte means the image's colours were blended with the mask beforehand,
                        // pixel for pixel, so the two must keep equal dimensions; the mask is
                        // therefore written again at 300 x 150. The case looks up the image, not
                        // the mask.
                        b.Stream(kMask, "/Subtype /Image /Width 300 /Height 150 /ColorSpace /DeviceGray "
                                        "/BitsPerComponent 8 /Matte [0]",
                                 "x");
                    }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ContentWalk, FormsNestedPastTheLimitLeaveTheirImagesUnknown)
{
    // Form k draws form k + 1; the last one draws the image.
    const int forms = 6;
    const std::string pdf = pageWith("/Fm12 Do", "/XObject << /Im1 10 0 R /Fm12 12 0 R >>", [](PdfBuilder& b) {
        // Forms 12 to 17 each name the next one /F in their own resources, and form 17 draws the
        // image.
        for (int k = 12; k < 12 + forms; ++k) {
            const std::string next = std::to_string(k + 1);
            const bool last = k == 12 + forms - 1;
            b.Stream(k, "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im1 10 0 R /F " + next + " 0 R >> >>",
                     last ? "72 0 0 72 0 0 cm /Im1 Do" : "/F Do");
        }
        // Form 17 also has an /F entry, so an empty form 18 is added to keep that reference from
        // dangling.
        b.Stream(12 + forms, "/Subtype /Form /BBox [0 0 1 1]", "");
    });
    TContentWalkLimits shallow;
    // Three levels end before form 17, the sixth, so the image's drawing is not reached.
    shallow.MaxFormDepth = 3;
    const Found limited = resolutionOf(pdf, kImage, shallow);
    EXPECT_TRUE(!limited.Listed || limited.Resolution.Unknown);
    // The same file under the default limits shows that depth alone made the difference: 300
    // pixels across 72 points are 300 per inch.
    const Found deep = resolutionOf(pdf);
    ASSERT_TRUE(deep.Listed);
    EXPECT_FALSE(deep.Resolution.Unknown);
    EXPECT_NEAR(deep.Resolution.X, 300, 1e-6);
}

TEST(ContentWalk, StopsAtItsWorkLimitWithNothingKnown)
{
    TContentWalkLimits tight;
    // The content has twenty operands and operators, with Do the eighteenth, so five run out well
    // before the image is drawn.
    tight.MaxTokens = 5;
    const Found found = resolutionOf(pageWith("q 1 0 0 1 0 0 cm q 144 0 0 72 0 0 cm /Im1 Do Q Q"), kImage, tight);
    // Stricter than the unknown cases above: here the image must be absent, not just marked
    // Unknown.
    EXPECT_FALSE(found.Listed);
}

}  // namespace
}  // namespace qz::test
