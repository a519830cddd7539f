// A whole save with image reduction: images come out smaller where they are drawn finely, the
// file stays valid, and the pages look as they did.

#include "../reading/LoadedDocument.h"
#include "ImageTestSupport.h"
#include "StreamEncoders.h"
#include "qzPDFDoc.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qz::test {
namespace {

std::string photoSamples(int32_t width, int32_t height, int32_t components)
{
    std::string samples;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < components; ++c)
                samples += static_cast<char>(128 + 100 * std::sin((x + 30 * c) / 40.0) * std::cos(y / 25.0));
    return samples;
}

std::string bilevelRows(int32_t width, int32_t height)
{
    std::string rows;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width / 8; ++x)
            rows += static_cast<char>((y / 16 + x / 4) % 2 == 0 ? 0xFF : 0x00);
    return rows;
}

// Page 1: a 600 x 300 photo with a soft mask, at 2 x 1 inches and again smaller. Page 2: a
// 1200 x 600 bilevel scan at 2 x 1 inches, and the photo inside a form scaled up to 4 x 2 inches.
std::string photoAndScan()
{
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /Resources << /XObject << /Photo 10 0 R "
                   "/Scan 11 0 R /Fm 13 0 R >> >> >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>")
        .Stream(4, "", "q 144 0 0 72 10 10 cm /Photo Do Q q 72 0 0 36 10 150 cm /Photo Do Q")
        .Object(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 7 0 R >>")
        .Stream(7, "", "q 144 0 0 72 10 10 cm /Scan Do Q q 1 0 0 1 0 100 cm /Fm Do Q")
        .Stream(10, "/Type /XObject /Subtype /Image /Width 600 /Height 300 /ColorSpace /DeviceRGB "
                    "/BitsPerComponent 8 /SMask 12 0 R /Filter /FlateDecode",
                EncodeFlate(photoSamples(600, 300, 3)))
        .Stream(11, "/Type /XObject /Subtype /Image /Width 1200 /Height 600 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 1 /Filter /FlateDecode",
                EncodeFlate(bilevelRows(1200, 600)))
        .Stream(12, "/Type /XObject /Subtype /Image /Width 600 /Height 300 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8 /Filter /FlateDecode",
                EncodeFlate(std::string(600 * 300, '\xC0')))
        .Stream(13, "/Type /XObject /Subtype /Form /BBox [0 0 300 200] /Matrix [2 0 0 2 0 0]",
                "144 0 0 72 0 0 cm /Photo Do");
    return pdf.Trailer("/Root 1 0 R").Build();
}

std::string savedWith(const std::string& input, TImageMode mode, bool objectStreams)
{
    auto document = LoadPdf(input);
    document->EnableStreamDecoding();
    document->SetCompression(0, 2);
    document->SetObjectStreams(objectStreams);
    document->SetImageOptions(TImageOptions{mode, 150, 80});
    TMemoryStream output;
    document->SaveToStream(output);
    return std::string(output.View());
}

// The /Width and /Height of every image in a loaded document, by its /Width before.
std::string imageSizes(const std::string& pdf)
{
    auto document = LoadPdf(pdf);
    std::vector<std::string> sizes;
    for (int32_t i = 0; i < document->ObjectStore->Count(); ++i) {
        const auto* stream = KindCast<TqzPDFStreamObject>(document->ObjectStore->Items(i)->Value.get());
        if (stream == nullptr || Describe(stream->Dictionary->Lookup("/Subtype")) != "/Image")
            continue;
        sizes.push_back(Describe(stream->Dictionary->Lookup("/Width")) + "x" +
                        Describe(stream->Dictionary->Lookup("/Height")) + " " +
                        Describe(stream->Dictionary->Lookup("/Filter")));
    }
    std::sort(sizes.begin(), sizes.end());
    std::string text;
    for (const std::string& size : sizes)
        text += size + "; ";
    return text;
}

double meanDifference(const TPixels& a, const TPixels& b)
{
    EXPECT_EQ(a.Samples.size(), b.Samples.size());
    double sum = 0;
    for (size_t i = 0; i < std::min(a.Samples.size(), b.Samples.size()); ++i)
        sum += std::abs(a.Samples[i] - b.Samples[i]);
    return sum / static_cast<double>(a.Samples.size());
}

TEST(ReducingSave, ResamplesEachImageForItsLargestUseAndKeepsThePagesLooking)
{
    const std::string input = photoAndScan();
    for (bool objectStreams : {false, true}) {
        const std::string output = savedWith(input, TImageMode::Reduce, objectStreams);
        // The photo is drawn largest through the form, 4 inches wide: 600 pixels are 150 dpi
        // there, so it keeps them and is only coded as JPEG. Its mask follows it at up to 300 dpi;
        // the scan comes down from 600 to 300 dpi.
        EXPECT_EQ(imageSizes(output), "600x300 /DCTDecode; 600x300 /FlateDecode; 600x300 /FlateDecode; ")
            << objectStreams;
        EXPECT_LT(output.size(), input.size() / 2);
        TempFile saved(output);
        EXPECT_EQ(std::system(("qpdf --check " + saved.Path() + " >/dev/null 2>&1").c_str()), 0);
    }
    const std::string output = savedWith(input, TImageMode::Reduce, false);
    for (int page : {1, 2})
        EXPECT_LT(meanDifference(RenderGray(input, 100, page), RenderGray(output, 100, page)), 3.0) << page;
}

TEST(ReducingSave, LeavesImagesAloneUnlessAsked)
{
    const std::string input = photoAndScan();
    const std::string output = savedWith(input, TImageMode::Keep, false);
    EXPECT_EQ(imageSizes(output), imageSizes(input));
}

}  // namespace
}  // namespace qz::test
