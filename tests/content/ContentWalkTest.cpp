// The content walk: which font each string is shown in, through the graphics state, forms,
// patterns, Type 3 glyphs and annotation appearances, and what it gives up on.

#include "../reading/LoadedDocument.h"
#include "qzContentWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qz::test {
namespace {

// Fonts are objects 5 (/F1) and 6 (/F2) of every case.
constexpr int kFonts[] = {5, 6};

// Flattens a walk into one string that a case can compare, such as "6:a 5:b": the font's object
// number, then the bytes, in the order of the calls. Fonts are recognised by address within the
// document, which is held by reference and must outlive the visitor.
class RecordingVisitor final : public TContentVisitor {
public:
    explicit RecordingVisitor(const TqzPDFDocument& document) : FDocument(document) {}

    // Each call adds an entry of its own even when the font stays the same, so [(b) -20 <63>] TJ
    // is expected as "5:b 5:c": the number between the strings shows nothing, and <63> is the hex
    // form of c.
    void ShowText(const TDrawState& state, std::string_view bytes) override
    {
        Shown += (Shown.empty() ? "" : " ") + std::to_string(numberOf(state.Font)) + ":" + std::string(bytes);
    }

    void UseUnknown(const TqzPDFIndirectObject& object) override { Unknown.push_back(object.ObjectNumber); }

    std::string Shown;
    std::vector<int> Unknown;

private:
    // Gives 0 for no font and for any font other than objects 5 and 6. The Type 3 font of the
    // cases below is written directly in the page's resources and has no number of its own, hence
    // "0:a".
    int numberOf(const TqzPDFDictObject* font) const
    {
        for (int number : kFonts)
            if (font != nullptr && Registered(FDocument, number)->Value.get() == font)
                return number;
        return 0;
    }

    const TqzPDFDocument& FDocument;
};

using StreamList = std::vector<std::pair<int, std::pair<std::string, std::string>>>;

// Objects 1 to 6 are taken, so the numbers in streams start at 7. The other texts are pasted in at
// three levels: resources beside /Font in the resource dictionary, moreFonts inside /Font, and
// pageEntries in the page dictionary itself.
std::string documentWith(const std::string& content, const std::string& resources, const StreamList& streams,
                         const std::string& pageEntries, const std::string& moreFonts)
{
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
                   "/F1 5 0 R /F2 6 0 R " + moreFonts + " >> " + resources + " >> " + pageEntries + " >>")
        .Stream(4, "", content)
        .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /CMR10 >>")
        .Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /CMBX10 >>");
    for (const auto& [number, stream] : streams)
        pdf.Stream(number, stream.first, stream.second);
    return pdf.Trailer("/Root 1 0 R").Build();
}

struct Case {
    const char* Name;
    std::string Content;
    std::string Resources;
    StreamList Streams;
    std::string PageEntries;
    std::string Shown;
    // Whether object 5 is expected among the objects passed to UseUnknown.
    bool FontsUnknown;
    std::string MoreFonts = "";
};

// Has no /Resources, so a form that selects a font by name must add them, as the annotation case
// does.
const std::string kForm = "/Type /XObject /Subtype /Form /BBox [0 0 10 10]";

class TextWalk : public ::testing::TestWithParam<Case> {};

TEST_P(TextWalk, ShowsEachStringInItsFont)
{
    const Case& c = GetParam();
    auto document = LoadPdf(documentWith(c.Content, c.Resources, c.Streams, c.PageEntries, c.MoreFonts));
    RecordingVisitor visitor(*document);
    // The walk must return true in every case, including the one whose content cannot be parsed:
    // that is reported through UseUnknown, not through the result.
    ASSERT_TRUE(WalkContent(*document->ObjectStore, document->Pages, visitor));
    EXPECT_EQ(visitor.Shown, c.Shown);
    // Looking for object 5 is enough, because the one case that expects an unknown font selects
    // only /F1.
    const bool unknown = std::find(visitor.Unknown.begin(), visitor.Unknown.end(), 5) != visitor.Unknown.end();
    EXPECT_EQ(unknown, c.FontsUnknown);
}

// Some expected strings show the order and reach of the walk. In the Type 3 case "5:p" precedes
// "0:a", so the glyph's own text is reported before the string that uses the font. The tiling
// pattern is walked although the page content is empty, so being listed in the resources suffices.
// In the last case the array is never closed: "5:a" was shown before that point and still counts,
// while font 5 is reported as unknown too. The names given by the lambda must be letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(
    ContentWalk, TextWalk,
    ::testing::Values(
        Case{"AllShowingOperators", "BT /F1 10 Tf (a) Tj [(b) -20 <63>] TJ (d) ' 1 2 (e) \" ET", "", {}, "",
             "5:a 5:b 5:c 5:d 5:e", false},
        Case{"EscapesInStrings", "BT /F1 10 Tf (\\101\\(x\\)) Tj ET", "", {}, "", "5:A(x)", false},
        Case{"QRestoresTheFont", "BT /F1 10 Tf q /F2 9 Tf (a) Tj Q (b) Tj ET", "", {}, "", "6:a 5:b", false},
        Case{"FormInheritsTheFont", "BT /F2 10 Tf ET /Fm Do", "/XObject << /Fm 7 0 R >>",
             {{7, {kForm, "BT (x) Tj ET"}}}, "", "6:x", false},
        Case{"GraphicsStateSetsTheFont", "BT /GS1 gs (g) Tj ET",
             "/ExtGState << /GS1 << /Type /ExtGState /Font [6 0 R 12] >> >>", {}, "", "6:g", false},
        Case{"Type3GlyphsShowText", "BT /T3 10 Tf (a) Tj ET", "", {{7, {"", "0 0 d0 BT /F1 1 Tf (p) Tj ET"}}}, "",
             "5:p 0:a", false,
             "/T3 << /Type /Font /Subtype /Type3 /CharProcs << /a 7 0 R >> /Resources << /Font << /F1 5 0 R >> >> >>"},
        Case{"TilingPatternsShowText", "", "/Pattern << /P1 7 0 R >>",
             {{7, {"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5", "BT /F1 3 Tf (t) Tj ET"}}},
             "", "5:t", false},
        Case{"AnnotationAppearancesShowText", "", "", {{7, {kForm + " /Resources << /Font << /F2 6 0 R >> >>",
                                                           "BT /F2 8 Tf (n) Tj ET"}}},
             "/Annots [<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /AP << /N 7 0 R >> >>]", "6:n", false},
        Case{"UnparsableContentLeavesItsFontsUnknown", "BT /F1 10 Tf (a) Tj [(b) Tj ET", "", {}, "", "5:a", true}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace qz::test
