// Lossless re-coding of bilevel images, whole or band by band: the smaller of CCITT G4 and Flate,
// with every pixel as a renderer shows it unchanged.

#include "ImageTestSupport.h"
#include "qzBandedRecoding.h"
#include "qzCompressionChoice.h"
#include "qzImageRecoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qz {
namespace {

using TEncoding = TRecodedImage::TEncoding;

// Bits in no order at all, which G4's runs code worse than Flate does.
std::string noiseRows(size_t bytes)
{
    std::string rows;
    uint32_t state = 3;
    for (size_t i = 0; i < bytes; ++i) {
        state = state * 1664525u + 1013904223u;
        rows += static_cast<char>(state >> 24);
    }
    return rows;
}

// The entries of a bilevel gray image with its data under the filter and parameters of encoding.
std::string entriesOf(TEncoding encoding, const TSampleLayout& layout)
{
    const std::string width = std::to_string(layout.Width), height = std::to_string(layout.Height);
    const std::string entries = "/Width " + width + " /Height " + height + " /ColorSpace /DeviceGray /BitsPerComponent 1 ";
    if (encoding == TEncoding::CcittG4)
        return entries + "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " + width + " /Rows " + height +
               " /BlackIs1 true >>";
    return entries + "/Filter /FlateDecode";
}

TEST(ImageRecoding, BilevelImagesTakeTheSmallerOfCcittG4AndFlate)
{
    struct Case {
        const char* Name;
        std::string Rows;
        int32_t Width;
        TEncoding Encoding;
    };
    const Case cases[] = {
        {"scanned page of text", test::ScannedTextRows(20), 2550, TEncoding::CcittG4},
        {"noise", noiseRows(64 * 96), 512, TEncoding::Flate},
    };
    const auto level = static_cast<uint8_t>(TLevel::Smallest);
    // Images too large for the save's budget are re-coded band by band, and choose the same way.
    for (const bool inBands : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(inBands ? "in bands" : "whole");
            TImageDescription description;
            description.Family = TColorFamily::Gray;
            const size_t rowBytes = (static_cast<size_t>(c.Width) + 7) / 8;
            description.Layout = {c.Width, static_cast<int32_t>(c.Rows.size() / rowBytes), 1, 1};
            const TRowReader rows = [&](size_t offset, size_t size) { return std::string_view(c.Rows).substr(offset, size); };
            // As read, the rows were stored twice as large as they are.
            const std::optional<TRecodedImage> recoded =
                inBands ? RecodeImageInBands(description, rows, 2 * c.Rows.size(), level, nullptr)
                        : RecodeImage(description, c.Rows, 2 * c.Rows.size(), level);
            ASSERT_TRUE(recoded) << c.Name;
            EXPECT_EQ(recoded->Encoding, c.Encoding) << c.Name;
            // Drawn at one pixel a sample.
            const int width = description.Layout.Width / 10, height = description.Layout.Height / 10;
            const std::string recodedPdf =
                test::OneImagePdf(entriesOf(recoded->Encoding, description.Layout), recoded->Data, width, height);
            const std::string asReadPdf = test::OneImagePdf(entriesOf(TEncoding::Flate, description.Layout),
                                                            DeflateAtLevel(c.Rows, 1), width, height);
            EXPECT_EQ(test::RenderGray(recodedPdf, 720).Samples, test::RenderGray(asReadPdf, 720).Samples) << c.Name;
        }
    }
}

}  // namespace
}  // namespace qz
