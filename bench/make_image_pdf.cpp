// Writes a generated image-heavy document: bench_make_image_pdf IMAGES OUTPUT
//
// One photograph-like RGB image a page: smooth light over a few octaves of value noise, with a
// fine grain on top, so that Flate shrinks it about as much as it shrinks a photograph. The
// images come in three sizes, the largest inflating to more than 16 MiB, and are deflated as
// most producers do, at zlib's default level; every second one goes through the PNG Up
// predictor first, as PNG files copied into a PDF do.

#include "GeneratorMain.h"
#include "Photograph.h"

#include "../tests/support/PdfBuilder.h"
#include "../tests/support/StreamEncoders.h"

#include <zlib.h>

#include <array>
#include <string>

namespace {

using qz::bench::Size;

constexpr std::array<Size, 3> kSizes = {{{2400, 1600}, {3000, 2000}, {1600, 1200}}};

std::string makeImagePdf(int imageCount)
{
    constexpr int kCatalog = 1, kPageTree = 2, kFirstPage = 3, kObjectsPerPage = 3;
    auto ref = [](int number) { return std::to_string(number) + " 0 R"; };
    qz::test::PdfBuilder pdf("1.4");
    pdf.Object(kCatalog, "<< /Type /Catalog /Pages " + ref(kPageTree) + " >>");
    std::string kids;
    for (int i = 0; i < imageCount; ++i)
        kids += ref(kFirstPage + i * kObjectsPerPage) + " ";
    pdf.Object(kPageTree, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(imageCount) + " >>");
    for (int i = 0; i < imageCount; ++i) {
        const int page = kFirstPage + i * kObjectsPerPage, content = page + 1, image = page + 2;
        const Size size = kSizes[static_cast<size_t>(i) % kSizes.size()];
        const std::string width = std::to_string(size.Width), height = std::to_string(size.Height);
        pdf.Object(page, "<< /Type /Page /Parent " + ref(kPageTree) + " /MediaBox [0 0 " + width + " " + height +
                             "] /Resources << /XObject << /Im1 " + ref(image) + " >> >> /Contents " + ref(content) +
                             " >>");
        pdf.Stream(content, "", "q " + width + " 0 0 " + height + " 0 0 cm /Im1 Do Q\n");
        const std::string pixels = qz::bench::PhotographPixels(i, size);
        std::string dictionary = "/Type /XObject /Subtype /Image /Width " + width + " /Height " + height +
                                 " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode";
        if (i % 2 == 1) {
            dictionary += " /DecodeParms << /Predictor 15 /Colors 3 /Columns " + width + " >>";
            pdf.Stream(image, dictionary, qz::test::EncodeFlate(qz::bench::PredictUp(pixels, size.Width * 3), Z_DEFAULT_COMPRESSION));
        } else {
            pdf.Stream(image, dictionary, qz::test::EncodeFlate(pixels, Z_DEFAULT_COMPRESSION));
        }
    }
    pdf.Trailer("/Root " + ref(kCatalog));
    return pdf.Build();
}

}  // namespace

int main(int argc, char** argv)
{
    return qz::bench::RunGenerator(argc, argv, "IMAGES", makeImagePdf);
}
