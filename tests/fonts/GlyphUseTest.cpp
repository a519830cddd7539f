// Which glyphs of a font program the document draws, and which programs keep every glyph
// because their uses cannot all be known.

#include "../reading/LoadedDocument.h"
#include "qzGlyphUse.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::test {
namespace {

// Object number of the font file stream. Fonts 5 and 6 both reach it through descriptor 7, and
// keptGlyphs looks up its uses by this number.
constexpr int kProgram = 8;

// One document and the glyphs expected to survive in its font program; documentWith splices the
// text fields into a fixed set of objects.
struct UseCase {
    const char* Name;
    std::string Content;
    std::string FontEntries;  // more entries of font /F1 (object 5)
    std::string More;         // more catalog entries and objects, as "key value" text of the catalog
    std::string Annotations;  // the page's /Annots array, inside
    std::string Kept;         // the glyph names kept, or "all"
    // Last and defaulted, so that cases without a second page font can leave it out.
    std::string MoreFonts = "";  // more of the page's fonts
};

// Font 6 and form 9 are in every document but count only when a case refers to them.
// StandardBaseEncoding keeps just "a", although form 9 shows a z; a stamp whose appearance is form
// 9 brings the z in.
std::string documentWith(const UseCase& c)
{
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R " + c.More + " >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                   "/Resources << /Font << /F1 5 0 R " + c.MoreFonts + " >> >> /Annots [" + c.Annotations + "] >>")
        .Stream(4, "", c.Content)
        .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+CMR10 /FontDescriptor 7 0 R " + c.FontEntries + " >>")
        .Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+CMR10 /FontDescriptor 7 0 R >>")
        .Object(7, "<< /Type /FontDescriptor /FontName /ABCDEF+CMR10 /FontFile 8 0 R >>")
        .Stream(kProgram, "/Length1 1 /Length2 1 /Length3 0", "x")
        .Stream(9, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /Helv 6 0 R >> >>",
                "BT /Helv 8 Tf (z) Tj ET");
    return pdf.Trailer("/Root 1 0 R").Build();
}

// Runs the analysis and reduces its answer for the one font program to a string. Names are joined
// by spaces in the order GlyphsShown returns them, so Kept must list them in that order.
std::string keptGlyphs(const UseCase& c)
{
    auto document = LoadPdf(documentWith(c));
    const TqzGlyphUses uses = FindGlyphUses(*document->ObjectStore, document->Pages, document->Catalog->AcroForm.get());
    const auto* program = KindCast<TqzPDFStreamObject>(Registered(*document, kProgram)->Value.get());
    // The uses are keyed by the address of the stream object, so the lookup needs the very object
    // that document holds, not an equal one.
    const auto use = uses.find(program);
    // A program without an entry is one whose uses are not fully known, which the cases write as
    // "all".
    if (use == uses.end())
        return "all";
    std::string names;
    for (const std::string& name : GlyphsShown(use->second.Codes, TqzFontEncoding{}))
        names += (names.empty() ? "" : " ") + name;
    return names;
}

// Each UseCase becomes one test of this suite.
class GlyphUse : public ::testing::TestWithParam<UseCase> {};

TEST_P(GlyphUse, KeepsTheGlyphsShownOrAllWhereUsesAreUnknown)
{
    EXPECT_EQ(keptGlyphs(GetParam()), GetParam().Kept);
}

// Font 6 shares font 5's program; form 9 shows text in it.
const std::string kFieldWithAppearance =
    "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [0 0 10 10] /DA (/Helv 0 Tf 0 g) /AP << /N 9 0 R >> >>";

// The stamp and the form field both draw form 9, yet only the stamp gives a glyph list; the field
// keeps the program whole. In the last case /F2 is a page resource that no text selects, and that
// alone is enough for "all". The lambda makes Name part of the test's name, so it must be unique
// and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Fonts, GlyphUse,
    ::testing::Values(
        UseCase{"ShownCodesInBothEncodings", "BT /F1 10 Tf (AB) Tj ET", "/Encoding << /Differences [65 /alpha] >>", "",
                "", "A B alpha"},
        UseCase{"StandardBaseEncoding", "BT /F1 10 Tf (a) Tj ET",
                "/Encoding << /BaseEncoding /StandardEncoding /Differences [66 /beta] >>", "", "", "a"},
        UseCase{"BaseEncodingWithoutATable", "BT /F1 10 Tf (a) Tj ET", "/Encoding /WinAnsiEncoding", "", "", "all"},
        UseCase{"FontOfAnAppearanceSharesTheProgram", "BT /F1 10 Tf (a) Tj ET", "", "",
                "<< /Type /Annot /Subtype /Stamp /Rect [0 0 10 10] /AP << /N 9 0 R >> >>", "a z"},
        UseCase{"FormDefaultResourcesKeepAll", "BT /F1 10 Tf (a) Tj ET", "",
                "/AcroForm << /Fields [] /DR << /Font << /F1 5 0 R >> >> >>", "", "all"},
        UseCase{"FieldAppearanceFontKeepsAll", "BT /F1 10 Tf (a) Tj ET", "", "", kFieldWithAppearance, "all"},
        UseCase{"UnparsableContentKeepsAll", "BT /F1 10 Tf (a) Tj [(b Tj ET", "", "", "", "all"},
        UseCase{"AFontNeverShownKeepsItsProgramWhole", "BT /F1 10 Tf (a) Tj ET", "", "", "", "all", "/F2 6 0 R"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace qz::test
