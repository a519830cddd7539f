/*
 * Builds complete PDF files in memory and returns their bytes as strings. Each function numbers
 * its objects by hand, hands them to a PdfBuilder and lets Build lay them out, so a reference such
 * as "5 0 R" must agree with the number given to Object or Stream elsewhere in the same function.
 * Where a document needs byte positions, to point at a stream or to damage the file, Build runs
 * once first, the positions are read from the builder, and the final bytes come from a second
 * Build.
 */
#include "TestDocuments.h"

#include <string>
#include <vector>

#include "PdfBuilder.h"
#include "StreamEncoders.h"

namespace qz::test {

namespace {

// The label goes into a PDF string unescaped, so it must hold no backslash or unbalanced
// parenthesis. A page that uses this text needs a font named /F1 in its resources. The filled
// rectangle and the line give the page visible content besides the text.
std::string pageText(const std::string& label) {
    return "BT /F1 18 Tf 20 150 Td (" + label + ") Tj ET 0.2 0.6 0.3 rg 20 20 100 60 re f "
           "0 0 1 RG 2 w 150 30 m 280 120 l S";
}

constexpr int kImageWidth = 16;
constexpr int kImageHeight = 12;

std::string rgbPixels() {
    std::string pixels;
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            // At this size no sample overflows a byte: x reaches 15 and gives 240, y reaches 11
            // and gives 220, and their sum gives 208. The whole is 16 * 12 * 3 = 576 bytes.
            pixels += static_cast<char>(x * 16);
            pixels += static_cast<char>(y * 20);
            pixels += static_cast<char>((x + y) * 8);
        }
    return pixels;
}

// One byte a pixel, 192 in all. The formula reaches 600 at x 15, y 11, and the mask wraps that to
// 88, so the rows do not rise evenly.
std::string grayPixels() {
    std::string pixels;
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) pixels += static_cast<char>((x * y * 3 + x * 7) & 0xFF);
    return pixels;
}

// Leaves out /Filter and /DecodeParms, which each caller appends to suit its data.
std::string imageDict(const std::string& colorSpace) {
    return "/Type /XObject /Subtype /Image /Width " + std::to_string(kImageWidth) + " /Height " +
           std::to_string(kImageHeight) + " /ColorSpace " + colorSpace + " /BitsPerComponent 8";
}

}  // namespace

std::string StructureDocument() {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R /Names << /Dests 30 0 R >> "
                "/AcroForm 40 0 R /PageMode /UseOutlines /OpenAction [ 6 0 R /Fit ] "
                "/ViewerPreferences << /FitWindow true /DisplayDocTitle true >> >>");
    // Three levels: 2 -> (3 -> 6, 7) (4 -> (11 -> 8, 9) 10); attributes inherited on the way.
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 5 /MediaBox [ 0 0 300 200 ] "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [ 6 0 R 7 0 R ] /Count 2 /Rotate 90 >>");
    // This /MediaBox overrides the root's for pages 8, 9 and 10, while 6 and 7 keep 300 by 200 and
    // take /Rotate 90 from node 3. Node 11 sets nothing, so a lookup from 8 or 9 has to climb two
    // levels.
    b.Object(4, "<< /Type /Pages /Parent 2 0 R /Kids [ 11 0 R 10 0 R ] /Count 3 "
                "/MediaBox [ 0 0 200 300 ] >>");
    b.Object(11, "<< /Type /Pages /Parent 4 0 R /Kids [ 8 0 R 9 0 R ] /Count 2 >>");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Entry i is the parent of page object 6 + i and must match the /Kids lists above.
    const int parents[] = {3, 3, 11, 11, 4};
    for (int i = 0; i < 5; ++i) {
        std::string extra;
        if (i == 0) extra = " /Annots [ 50 0 R ]";
        if (i == 2) extra = " /Annots [ 41 0 R ]";
        b.Object(6 + i, "<< /Type /Page /Parent " + std::to_string(parents[i]) + " 0 R /Contents " +
                            std::to_string(12 + i) + " 0 R" + extra + " >>");
        b.Stream(12 + i, "", pageText("Page " + std::to_string(i + 1)));
    }
    // Outline: Chapter 1, Chapter 2 (closed, two sections), Chapter 3 (an action).
    b.Object(20, "<< /Type /Outlines /First 21 0 R /Last 23 0 R /Count 3 >>");
    // The root's /Count 3 leaves out the sections of the closed chapter.
    b.Object(21, "<< /Title (Chapter 1) /Parent 20 0 R /Next 22 0 R /Dest [ 6 0 R /Fit ] >>");
    // The negative /Count marks the item closed with two children. Its destination is a name,
    // found through the name tree 30 as object 31, which shows page object 7; the link 50 takes
    // the same way.
    b.Object(22, "<< /Title (Chapter 2) /Parent 20 0 R /Prev 21 0 R /Next 23 0 R /Dest (chapter2) "
                 "/First 24 0 R /Last 25 0 R /Count -2 /C [ 1 0 0 ] /F 2 >>");
    b.Object(24, "<< /Title (Section 2.1) /Parent 22 0 R /Next 25 0 R /Dest [ 7 0 R /XYZ 0 200 0 ] >>");
    // The FEFF at the start marks the title as UTF-16BE, unlike the other titles, which are plain
    // strings.
    b.Object(25, "<< /Title <FEFF00530065006300740069006F006E00200032002E0032> /Parent 22 0 R "
                 "/Prev 24 0 R /Dest [ 8 0 R /Fit ] >>");
    b.Object(23, "<< /Title (Chapter 3) /Parent 20 0 R /Prev 22 0 R "
                 "/A << /S /GoTo /D [ 10 0 R /XYZ 0 0 0 ] >> >>");
    b.Object(30, "<< /Names [ (chapter2) 31 0 R ] >>");
    b.Object(31, "[ 7 0 R /Fit ]");
    b.Object(40, "<< /Fields [ 41 0 R ] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >>");
    // Field and widget share this one dictionary, so it is listed both in the form's /Fields and
    // in the /Annots of page 8. The /Rect is 180 by 30, the size of the /BBox of its appearance
    // 42.
    b.Object(41, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (hello) /F 4 "
                 "/Rect [ 20 20 200 50 ] /P 8 0 R /AP << /N 42 0 R >> >>");
    b.Stream(42, "/Type /XObject /Subtype /Form /BBox [ 0 0 180 30 ] "
                 "/Resources << /Font << /Helv 5 0 R >> >>",
             "0.9 g 0 0 180 30 re f BT /Helv 12 Tf 0 g 4 10 Td (hello) Tj ET");
    b.Object(50, "<< /Type /Annot /Subtype /Link /Rect [ 10 10 60 30 ] /Border [ 0 0 1 ] "
                 "/Dest (chapter2) >>");
    b.Object(60, "<< /Title (Structure test) /Author (Brevlet tests) "
                 "/CreationDate (D:20260101000000Z) >>");
    b.Trailer("/Root 1 0 R /Info 60 0 R /ID [ <00112233445566778899AABBCCDDEEFF> "
              "<00112233445566778899AABBCCDDEEFF> ]");
    return b.Build();
}

std::string FilterDocument() {
    struct Variant {
        std::string label;
        std::string dict;  // the stream's own entries
        std::string data;
    };
    auto content = [](const std::string& label) { return pageText(label); };
    // A /Filter array lists the filters in the order of decoding, so the first one named is the
    // outermost encoder call. Objects 90 and 91 hold filters given by reference, and two streams
    // share 91. With /EarlyChange 0 the encoder must be told the same, hence the false.
    std::vector<Variant> contents = {
        {"no filter", "", content("no filter")},
        {"ASCIIHex", "/Filter /ASCIIHexDecode", EncodeASCIIHex(content("ASCIIHex"))},
        {"ASCII85", "/Filter /ASCII85Decode", EncodeASCII85(content("ASCII85"))},
        {"Flate", "/Filter /FlateDecode", EncodeFlate(content("Flate"))},
        {"RunLength", "/Filter /RunLengthDecode", EncodeRunLength(content("RunLength"))},
        {"A85 over Flate", "/Filter [ /ASCII85Decode /FlateDecode ]",
         EncodeASCII85(EncodeFlate(content("A85 over Flate")))},
        {"Hex over RunLength", "/Filter [ /ASCIIHexDecode /RunLengthDecode ]",
         EncodeASCIIHex(EncodeRunLength(content("Hex over RunLength")))},
        {"Flate over A85", "/Filter [ /FlateDecode /ASCII85Decode ]",
         EncodeFlate(EncodeASCII85(content("Flate over A85")))},
        {"Filter by reference", "/Filter 90 0 R", EncodeFlate(content("Filter by reference"))},
        {"Shared array one", "/Filter 91 0 R", EncodeASCII85(EncodeFlate(content("Shared array one")))},
        {"Shared array two", "/Filter 91 0 R", EncodeASCII85(EncodeFlate(content("Shared array two")))},
        {"LZW", "/Filter /LZWDecode", EncodeLZW(content("LZW"))},
        {"LZW, no early change", "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>",
         EncodeLZW(content("LZW, no early change"), false)},
    };

    const std::string rgb = rgbPixels();
    const std::string gray = grayPixels();
    const std::string columns = std::to_string(kImageWidth);
    // Each predicted row is a tag byte and 48 sample bytes, so index 0 is the first row's tag. It
    // is changed before EncodeFlate, which leaves the Flate data itself intact.
    std::string broken = PredictPng(rgb, kImageWidth, 3);
    broken[0] = 7;  // a row tag that no predictor knows
    // /Columns and /Colors must match what the predictor was given, or rows would be split at the
    // wrong bytes. For PNG predictors the tag in each row decides, so 12 and 15 read the same
    // data. In the array form, null stands for the ASCII85 filter, which has no parameters.
    std::vector<Variant> images = {
        {"PNG predictor", imageDict("/DeviceRGB") + " /Filter /FlateDecode /DecodeParms << "
                          "/Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns " + columns + " >>",
         EncodeFlate(PredictPng(rgb, kImageWidth, 3))},
        {"TIFF predictor", imageDict("/DeviceGray") + " /Filter /FlateDecode /DecodeParms << "
                           "/Predictor 2 /Columns " + columns + " >>",
         EncodeFlate(PredictTiff(gray, kImageWidth, 1))},
        {"Predictor in an array", imageDict("/DeviceRGB") +
             " /Filter [ /ASCII85Decode /FlateDecode ] /DecodeParms [ null << /Predictor 12 "
             "/Colors 3 /Columns " + columns + " >> ]",
         EncodeASCII85(EncodeFlate(PredictPng(rgb, kImageWidth, 3)))},
        {"LZW with PNG predictor", imageDict("/DeviceRGB") + " /Filter /LZWDecode /DecodeParms << "
                                   "/Predictor 15 /Colors 3 /Columns " + columns + " >>",
         EncodeLZW(PredictPng(rgb, kImageWidth, 3))},
        {"Unknown row tag", imageDict("/DeviceRGB") + " /Filter /FlateDecode /DecodeParms << "
                            "/Predictor 15 /Colors 3 /Columns " + columns + " >>",
         EncodeFlate(broken)},
    };

    PdfBuilder b;
    const int pageCount = static_cast<int>(contents.size() + images.size());
    constexpr int kFirstPage = 100;
    std::string kids;
    // Every page has three numbers set aside: the page, its content and its image. The 13 text
    // pages leave the third unused, so the first image page is 100 + 3 * 13 = 139.
    for (int i = 0; i < pageCount; ++i) kids += std::to_string(kFirstPage + 3 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pageCount) +
                    " /MediaBox [ 0 0 300 200 ] >>");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(90, "/FlateDecode");
    b.Object(91, "[ /ASCII85Decode /FlateDecode ]");
    int page = kFirstPage;
    for (const Variant& v : contents) {
        b.Object(page, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> "
                       "/Contents " + std::to_string(page + 1) + " 0 R >>");
        b.Stream(page + 1, v.dict, v.data);
        page += 3;
    }
    for (const Variant& v : images) {
        b.Object(page, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> "
                       "/XObject << /Im1 " + std::to_string(page + 2) + " 0 R >> >> /Contents " +
                           std::to_string(page + 1) + " 0 R >>");
        // The 16 by 12 image is drawn at ten times its size. The q and Q keep that scaling from
        // the label's text, which is painted afterwards and partly covers the image.
        b.Stream(page + 1, "", "q 160 0 0 120 20 20 cm /Im1 Do Q " + content(v.label));
        b.Stream(page + 2, v.dict, v.data);
        page += 3;
    }
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

std::string HybridDocument()
{
    // The page's resources (9) and font (10) sit in the object stream 5, numbered above what
    // the table lists, as readers of tables alone need not see them.
    const std::string resources = "<< /Font << /F1 10 0 R >> >>";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // Pairs of object number and offset, counted from /First. The resources take 28 characters and
    // a space follows them, so the font starts at 29; the list is then "9 0 10 29 " and /First is
    // 10.
    const std::string list = "9 0 10 " + std::to_string(resources.size() + 1) + " ";
    // Rows of the cross-reference stream: type 2, object stream 5, index 0 and 1.
    const std::string rows = std::string("\x02\x00\x00\x00\x05\x00\x00\x02\x00\x00\x00\x05\x00\x01", 14);
    PdfBuilder b("1.5");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 /MediaBox [ 0 0 300 200 ] >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Resources 9 0 R /Contents 4 0 R >>");
    b.Stream(4, "/Filter /FlateDecode", EncodeFlate(pageText("hybrid")));
    b.Stream(5, "/Type /ObjStm /N 2 /First " + std::to_string(list.size()) + " /Filter /FlateDecode",
             EncodeFlate(list + resources + " " + font));
    b.Stream(6, "/Type /XRef /W [ 1 4 2 ] /Index [ 9 2 ] /Size 11 /Filter /FlateDecode "
                "/DecodeParms << /Predictor 12 /Columns 7 >>",
             EncodeFlate(PredictPng(rows, 7, 1)));
    b.Trailer("/Root 1 0 R /XRefStm 0000000000");
    b.Build();
    std::string offset = std::to_string(b.OffsetOf(6));
    // Pads to ten digits, the width of the zeros in the first trailer: 987 becomes 0000000987.
    offset.insert(0, 10 - offset.size(), '0');
    // The table covers numbers 0 to 6, but the hidden objects go up to 10, so /Size is raised to
    // 11.
    return b.Trailer("/Root 1 0 R /XRefStm " + offset).Patch("<< /Size 7 ", "<< /Size 11 ").Build();
}

std::string DamagedDocument(Damage damage)
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R 5 0 R ] /Count 2 /MediaBox [ 0 0 300 200 ] >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 7 0 R >> >> /Contents 4 0 R >>");
    b.Stream(4, "/Filter /FlateDecode", EncodeFlate(pageText("damaged one")));
    b.Object(5, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 7 0 R >> >> /Contents 6 0 R >>");
    b.Stream(6, "", pageText("damaged two"));
    b.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Trailer("/Root 1 0 R");
    // Lays the objects out so that the offsets used in the cases below are known.
    b.Build();
    switch (damage) {
    // Entries 3 and 4 are swapped and 7 falls nine bytes short; the other entries stay right.
    case Damage::WrongOffsets:
        // Each entry points at the object before or after its own.
        b.XRefOffset(3, b.OffsetOf(4)).XRefOffset(4, b.OffsetOf(3)).XRefOffset(7, b.OffsetOf(7) - 9);
        return b.Build();
    case Damage::Truncated: {
        const std::string whole = b.Build();
        // The table and trailer stay, but the pointer to the table and all after it are gone.
        return whole.substr(0, whole.rfind("startxref"));
    }
    case Damage::MissingXRef: {
        const std::string whole = b.Build();
        const size_t xref = static_cast<size_t>(b.XRefOffsetOf(0));
        // Joins the part before the table to the trailer. The startxref number is left as it was,
        // though no table stands there now.
        return whole.substr(0, xref) + whole.substr(whole.find("trailer", xref));
    }
    }
    // Reached only by a value that none of the cases names; the result is then empty.
    return {};
}

std::string JpegDocument(const std::string& jpeg)
{
    // The caller's JPEG must be 64 by 48 pixels in three colours, as these entries say. Nothing
    // here reads its header.
    const std::string image = "/Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 ";
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 /MediaBox [ 0 0 300 200 ] >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im1 5 0 R /Im2 6 0 R >> >> "
                "/Contents 4 0 R >>");
    b.Stream(4, "", "q 128 0 0 96 10 50 cm /Im1 Do Q q 128 0 0 96 160 50 cm /Im2 Do Q");
    b.Stream(5, image + "/Filter /DCTDecode /DecodeParms << /ColorTransform 1 >>", jpeg);
    // The same JPEG under a second, outer filter, so both images should look alike. The null keeps
    // /ColorTransform in step with /DCTDecode.
    b.Stream(6, image + "/Filter [ /FlateDecode /DCTDecode ] /DecodeParms [ null << /ColorTransform 1 >> ]",
             EncodeFlate(jpeg));
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

}  // namespace qz::test
