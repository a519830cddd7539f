// Writes a generated deck of slides: bench_make_slides_pdf PAGES OUTPUT
//
// The shape of slide decks, catalogues and photo reports: each page draws one mid-sized
// photograph-like image (100 to 180 KB deflated) under four content streams (a background, a
// title, a chart of two thousand points and a footer). Every stream is deflated as most producers do, at zlib's
// default level; every second image goes through the PNG Up predictor first.

#include "GeneratorMain.h"
#include "Photograph.h"
#include "SamplePdf.h"

#include "../tests/support/PdfBuilder.h"

#include <array>
#include <string>

namespace {

using qz::bench::Size;

constexpr std::array<Size, 4> kSizes = {{{280, 180}, {320, 200}, {300, 240}, {340, 240}}};

// A line chart of measured values: numbers that deflate about as well as a real chart's.
std::string chart(int page)
{
    constexpr int kPoints = 2000;
    qz::bench::Random random(static_cast<uint32_t>(page) + 7919);
    std::string path = "q 0.2 0.4 0.8 RG 0.5 w 40 100 m\n";
    for (int i = 1; i <= kPoints; ++i)
        path += std::to_string(40 + i * 300 / kPoints) + "." + std::to_string(i % 100) + " " +
                std::to_string(100 + random.Next() % 300) + "." + std::to_string(random.Next() % 100) + " l\n";
    return path + "S Q\n";
}

// The page's four content streams, in drawing order.
std::array<std::string, 4> slideContents(int page, Size image)
{
    const std::string number = std::to_string(page);
    return {
        "q 0.95 0.95 0.97 rg 0 0 720 540 re f Q\nq " + std::to_string(image.Width) + " 0 0 " +
            std::to_string(image.Height) + " 360 120 cm /Im1 Do Q\n",
        "BT /F1 28 Tf 40 480 Td (Slide " + number + ": results of the quarter) Tj ET\n",
        chart(page),
        "BT /F1 9 Tf 40 20 Td (Brevlet bench deck, page " + number + ") Tj ET\n",
    };
}

std::string makeSlidesPdf(int pageCount)
{
    constexpr int kCatalog = 1, kPageTree = 2, kFont = 3, kFirstPage = 4, kObjectsPerPage = 6;
    auto ref = [](int number) { return std::to_string(number) + " 0 R"; };
    qz::test::PdfBuilder pdf("1.4");
    pdf.Object(kCatalog, "<< /Type /Catalog /Pages " + ref(kPageTree) + " >>");
    std::string kids;
    for (int i = 0; i < pageCount; ++i)
        kids += ref(kFirstPage + i * kObjectsPerPage) + " ";
    pdf.Object(kPageTree, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pageCount) +
                              " /MediaBox [0 0 720 540] >>");
    pdf.Object(kFont, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pageCount; ++i) {
        const int page = kFirstPage + i * kObjectsPerPage, firstContent = page + 1, image = page + 5;
        const Size size = kSizes[static_cast<size_t>(i) % kSizes.size()];
        const std::array<std::string, 4> contents = slideContents(i + 1, size);
        std::string contentRefs;
        for (size_t k = 0; k < contents.size(); ++k) {
            const int number = firstContent + static_cast<int>(k);
            contentRefs += ref(number) + " ";
            pdf.Stream(number, "/Filter /FlateDecode", qz::bench::Deflate(contents[k]));
        }
        pdf.Object(page, "<< /Type /Page /Parent " + ref(kPageTree) + " /Resources << /Font << /F1 " + ref(kFont) +
                             " >> /XObject << /Im1 " + ref(image) + " >> >> /Contents [ " + contentRefs + "] >>");
        const std::string width = std::to_string(size.Width);
        const std::string pixels = qz::bench::PhotographPixels(i, size);
        std::string dictionary = "/Type /XObject /Subtype /Image /Width " + width + " /Height " +
                                 std::to_string(size.Height) +
                                 " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode";
        if (i % 2 == 1) {
            dictionary += " /DecodeParms << /Predictor 15 /Colors 3 /Columns " + width + " >>";
            pdf.Stream(image, dictionary, qz::bench::Deflate(qz::bench::PredictUp(pixels, size.Width * 3)));
        } else {
            pdf.Stream(image, dictionary, qz::bench::Deflate(pixels));
        }
    }
    pdf.Trailer("/Root " + ref(kCatalog));
    return pdf.Build();
}

}  // namespace

int main(int argc, char** argv)
{
    return qz::bench::RunGenerator(argc, argv, "PAGES", makeSlidesPdf);
}
