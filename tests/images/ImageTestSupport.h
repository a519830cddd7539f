#pragma once

// One-image PDFs built in a test, and their pages as pdftoppm renders them, to judge image data
// by what a real renderer shows.

#include "PdfBuilder.h"
#include "qzPixels.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

namespace qz::test {

// A page of width x height points filled by one image XObject (object 5) with the dictionary
// entries and data given; more objects may follow.
inline std::string OneImagePdf(const std::string& imageEntries, const std::string& data, int width, int height,
                               const std::function<void(PdfBuilder&)>& more = {})
{
    const std::string size = std::to_string(width) + " " + std::to_string(height);
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size +
                       "] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >> >>")
        .Stream(4, "", "q " + std::to_string(width) + " 0 0 " + std::to_string(height) + " 0 0 cm /Im1 Do Q")
        .Stream(5, "/Type /XObject /Subtype /Image " + imageEntries, data);
    if (more)
        more(pdf);
    return pdf.Trailer("/Root 1 0 R").Build();
}

// Page (from 1) rendered in gray at dpi by pdftoppm.
inline TPixels RenderGray(const std::string& pdf, int dpi, int page = 1)
{
    TempFile input(pdf);
    const std::string output = input.Path() + "-page";
    const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -gray -aa no -aaVector no -f " +
                                std::to_string(page) + " -l " + std::to_string(page) + " -singlefile " + input.Path() + " " +
                                output + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("pdftoppm failed");
    std::ifstream file(output + ".pgm", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove((output + ".pgm").c_str());
    int width = 0, height = 0, maxValue = 0, used = 0;
    if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &width, &height, &maxValue, &used) != 3)
        throw std::runtime_error("pdftoppm wrote no PGM");
    TPixels pixels{width, height, 1, {}};
    pixels.Samples.assign(bytes.begin() + used + 1, bytes.end());
    return pixels;
}

// A letter page of text as a black-and-white scan gives it: lines of Helvetica rendered by
// pdftoppm at 300 dpi without smoothing (2550 x 3300 pixels), packed 8 pixels a byte with 1 for
// white as in DeviceGray; lines of text from the top, blank below.
inline std::string ScannedTextRows(int lines)
{
    constexpr const char* kWords[] = {"image", "deflate", "the", "rows", "of", "a", "scanned", "page",
                                      "level", "lazy", "matching", "near-optimal", "parser", "and", "bits"};
    std::string content = "BT /F1 10 Tf 12 TL 72 740 Td";
    for (int line = 0; line < lines; ++line) {
        std::string text;
        for (size_t word = static_cast<size_t>(line); text.size() < 90; word += 7)
            text += std::string(kWords[word % std::size(kWords)]) + " ";
        content += " (" + text + ") '";
    }
    content += " ET";
    const std::string pdf = PdfBuilder()
                                .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                                .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
                                .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                                           "/Resources << /Font << /F1 5 0 R >> >> >>")
                                .Stream(4, "", content)
                                .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
                                .Trailer("/Root 1 0 R")
                                .Build();
    const TPixels page = RenderGray(pdf, 300);
    const size_t rowBytes = (static_cast<size_t>(page.Width) + 7) / 8;
    std::string rows(rowBytes * static_cast<size_t>(page.Height), '\0');
    for (int y = 0; y < page.Height; ++y)
        for (int x = 0; x < page.Width; ++x)
            if (page.Samples[static_cast<size_t>(y) * static_cast<size_t>(page.Width) + static_cast<size_t>(x)] >= 128)
                rows[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) / 8] |= static_cast<char>(0x80 >> x % 8);
    return rows;
}

}  // namespace qz::test
