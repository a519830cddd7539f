/*
 * Builds a PDF in memory from a page count alone, with no random input. Object numbers are worked
 * out by arithmetic first, so that an object can refer to others added after it; then the shared
 * objects, the page tree nodes and a group of six objects per page go into the builder. The
 * helpers make each page's text and pixels, which are compressed before they become streams. At
 * least one page is needed, because the outline names a first and a last item.
 */
#pragma once

// A generated document shaped like a real one, for load and save measurements: every page has
// a Flate-compressed text content stream, its own small image, two link annotations (a web
// link and a jump to the next page) and an outline item; the pages hang in a two-level page
// tree whose root carries the inherited media box.

#include "../tests/support/PdfBuilder.h"
#include "../tests/support/StreamEncoders.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace qz::bench {

// Sample streams are compressed as a typical producer does, at zlib's default level.
inline std::string Deflate(const std::string& bytes)
{
    return qz::test::EncodeFlate(bytes, Z_DEFAULT_COMPRESSION);
}

// The caller counts pages from 1 here. The number repeated in each line makes the text differ from
// page to page.
inline std::string SamplePageText(int page)
{
    constexpr int kLines = 40;
    std::string text = "BT /F1 10 Tf 12 TL 72 740 Td\n";
    // T* moves down by the 12 units that TL set, so the 40 lines run from y 740 to y 272, clear of
    // the image below.
    for (int line = 1; line <= kLines; ++line)
        text += "(Page " + std::to_string(page) + ", line " + std::to_string(line) +
                ": the quick brown fox jumps over the lazy dog 0123456789) Tj T*\n";
    // An image fills a unit square, so cm scales it to 64 by 64 at (450, 60), and q and Q confine
    // that matrix to the image. Im1 must match the name in the page's resources.
    return text + "ET\nq 64 0 0 64 450 60 cm /Im1 Do Q\n";
}

// Pages count from 0 here. Adding the page to two channels makes neighbouring images differ; the
// pattern repeats after 256 pages.
inline std::string SampleImagePixels(int page)
{
    constexpr int kSide = 64;
    std::string pixels;
    pixels.reserve(kSide * kSide * 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // For x = y = 63, page 0 gives 252 in all three channels; page 1 gives 253, 252 and
            // 259 & 0xFF = 3.
            pixels += static_cast<char>((x * 4 + page) & 0xFF);
            pixels += static_cast<char>((y * 4) & 0xFF);
            pixels += static_cast<char>(((x + y) * 2 + page * 7) & 0xFF);
        }
    return pixels;
}

// The whole file for a document of pageCount pages.
inline std::string MakeSamplePdf(int pageCount)
{
    constexpr int kCatalog = 1, kPageTree = 2, kInfo = 3, kFont = 4, kOutlines = 5, kFirstNode = 6;
    constexpr int kPagesPerNode = 100;
    constexpr int kObjectsPerPage = 6;
    // Rounds up, so a partly filled node is counted: 250 pages need 3 nodes.
    const int nodeCount = (pageCount + kPagesPerNode - 1) / kPagesPerNode;
    const int firstPageObject = kFirstNode + nodeCount;
    // Takes a page counted from 0. With 250 pages the nodes are objects 6 to 8, page 0 starts at 9
    // and page 1 at 15. A change to what a page holds must keep kObjectsPerPage in step, or the
    // numbers overlap.
    auto pageObject = [&](int page) { return firstPageObject + page * kObjectsPerPage; };
    auto ref = [](int number) { return std::to_string(number) + " 0 R"; };

    qz::test::PdfBuilder pdf("1.4");
    pdf.Object(kCatalog, "<< /Type /Catalog /Pages " + ref(kPageTree) + " /Outlines " + ref(kOutlines) +
                             " /PageMode /UseOutlines >>");
    std::string nodes;
    for (int node = 0; node < nodeCount; ++node)
        nodes += ref(kFirstNode + node) + " ";
    pdf.Object(kPageTree, "<< /Type /Pages /Kids [ " + nodes + "] /Count " + std::to_string(pageCount) +
                              " /MediaBox [0 0 612 792] >>");
    pdf.Object(kInfo, "<< /Title (Generated sample) /Producer (sample generator) >>");
    pdf.Object(kFont, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    pdf.Object(kOutlines, "<< /Type /Outlines /First " + ref(pageObject(0) + 5) + " /Last " +
                              ref(pageObject(pageCount - 1) + 5) + " /Count " + std::to_string(pageCount) + " >>");
    for (int node = 0; node < nodeCount; ++node) {
        const int first = node * kPagesPerNode;
        // The last node may hold fewer pages: for 250 pages it covers 200 to 249 and its Count is
        // 50.
        const int last = std::min(pageCount, first + kPagesPerNode);
        std::string kids;
        for (int page = first; page < last; ++page)
            kids += ref(pageObject(page)) + " ";
        pdf.Object(kFirstNode + node, "<< /Type /Pages /Parent " + ref(kPageTree) + " /Kids [ " + kids +
                                          "] /Count " + std::to_string(last - first) + " >>");
    }
    for (int page = 0; page < pageCount; ++page) {
        const int object = pageObject(page);
        const int content = object + 1, image = object + 2, webLink = object + 3, jump = object + 4,
                  outlineItem = object + 5;
        const int node = kFirstNode + page / kPagesPerNode;
        // The last page wraps round to the first, so the jump always has an existing target.
        const int nextPage = pageObject((page + 1) % pageCount);
        pdf.Object(object, "<< /Type /Page /Parent " + ref(node) + " /Resources << /Font << /F1 " + ref(kFont) +
                               " >> /XObject << /Im1 " + ref(image) + " >> >> /Contents " + ref(content) +
                               " /Annots [ " + ref(webLink) + " " + ref(jump) + " ] >>");
        pdf.Stream(content, "/Filter /FlateDecode", Deflate(SamplePageText(page + 1)));
        pdf.Stream(image,
                   "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
                   "/BitsPerComponent 8 /Filter /FlateDecode",
                   Deflate(SampleImagePixels(page)));
        pdf.Object(webLink, "<< /Type /Annot /Subtype /Link /Rect [72 40 200 52] /Border [0 0 0] /A << /S /URI "
                            "/URI (https://example.com/page" + std::to_string(page + 1) + ") >> >>");
        pdf.Object(jump, "<< /Type /Annot /Subtype /Link /Rect [400 40 540 52] /Border [0 0 0] /Dest [ " +
                             ref(nextPage) + " /XYZ 0 792 0 ] >>");
        std::string item = "<< /Title (Page " + std::to_string(page + 1) + ") /Parent " + ref(kOutlines) +
                           " /Dest [ " + ref(object) + " /Fit ]";
        // The first item has no Prev and the last no Next, which ends the linked list of outline
        // items at both sides.
        if (page > 0)
            item += " /Prev " + ref(pageObject(page - 1) + 5);
        if (page + 1 < pageCount)
            item += " /Next " + ref(pageObject(page + 1) + 5);
        pdf.Object(outlineItem, item + " >>");
    }
    pdf.Trailer("/Root " + ref(kCatalog) + " /Info " + ref(kInfo));
    return pdf.Build();
}

}  // namespace qz::bench
