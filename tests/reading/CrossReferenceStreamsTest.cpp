// Cross-reference streams and object streams: an update written as a stream over a classic
// table, objects taken from an object stream (and neither stream kept for writing), damaged
// object streams, and a wrong offset found while the structure is read.

#include "LoadedDocument.h"
#include "StreamEncoders.h"
#include "qzPDFLoader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qz::test::Describe;
using qz::test::LoadPdf;
using qz::test::MinimalDocument;
using qz::test::PdfBuilder;
using qz::test::RegisteredCount;
using ::testing::HasSubstr;

// A row of a cross-reference stream with /W [1 4 1].
std::string row(int type, int64_t second, int third)
{
    // Each row is six bytes: the type, four bytes with the highest first, and one last byte.
    // row(2, 10, 1) gives 02 00 00 00 0A 01, which says "second member of object stream 10"; in a
    // type 1 row the middle field is a file offset and the last a generation.
    std::string bytes(1, static_cast<char>(type));
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((second >> shift) & 0xFF);
    return bytes + static_cast<char>(third);
}

// The object stream `number` holding the members' bodies in order.
std::string objectStream(int number, const std::vector<std::pair<int, std::string>>& members,
                         const std::string& extraEntries = "")
{
    std::string list;
    std::string bodies;
    for (const auto& [member, body] : members) {
        // The offset is taken before the body is added, so it counts from the first body. With the
        // default page of 66 characters and its space, the list becomes "3 0 4 67 ", and its 9
        // characters are the value of /First.
        list += std::to_string(member) + " " + std::to_string(bodies.size()) + " ";
        bodies += body + " ";
    }
    // List and bodies are compressed as one block: /First counts in the decoded data, but /Length
    // counts the encoded bytes.
    const std::string data = qz::test::EncodeFlate(list + bodies);
    // Entries given first win over the stream's own of the same key.
    return std::to_string(number) + " 0 obj\n<< " + extraEntries + " /Type /ObjStm /N " +
           std::to_string(members.size()) + " /First " + std::to_string(list.size()) +
           " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream\nendobj\n";
}

// The minimal document (catalog 1, pages 2, page 3) updated by a cross-reference stream 11:
// the page replaced by one in the object stream 10 together with the new object 4.
struct MixedUpdate {
    explicit MixedUpdate(const std::string& objectStreamEntries = "", const std::string& pageBody = kNewPage)
    {
        PdfBuilder base = MinimalDocument();
        bytes = base.Build();
        // The size before appending is the offset at which the next object will start, so each
        // position has to be taken just before its object is added.
        const int64_t objectStreamAt = static_cast<int64_t>(bytes.size());
        bytes += objectStream(10, {{3, pageBody}, {4, "(four)"}}, objectStreamEntries);
        const int64_t xrefAt = static_cast<int64_t>(bytes.size());
        // The rows follow /Index [3 2 10 2]: two entries from object 3, then two from object 10.
        // The stream also lists itself, as object 11.
        const std::string rows = row(2, 10, 0) + row(2, 10, 1) + row(1, objectStreamAt, 0) + row(1, xrefAt, 0);
        // The row width of 6 must agree with the sum of /W and with /Columns, or the reader would
        // undo the predictor on shifted rows.
        const std::string data = qz::test::EncodeFlate(qz::test::PredictPng(rows, 6, 1));
        // /Prev leads to the classic table, which still supplies the objects that the update does
        // not list, such as the catalog.
        bytes += "11 0 obj\n<< /Type /XRef /W [1 4 1] /Index [3 2 10 2] /Size 12 /Root 1 0 R /Prev " +
                 std::to_string(base.XRefOffsetOf(0)) +
                 " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 6 >> /Length " +
                 std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" +
                 std::to_string(xrefAt) + "\n%%EOF\n";
    }

    static constexpr const char* kNewPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Rotate 90 >>";
    std::string bytes;
};

TEST(CrossReferenceStreamsTest, AnUpdateAsAStreamOverAClassicTable)
{
    TMemoryStream input(MixedUpdate().bytes);
    TqzCustomPDFDocument document;
    document.Loader().ReadFromStream(input);
    // /Size 12 covers the numbers 0 to 11, so an object's number is its index here. The assertion
    // guards the indexing below.
    ASSERT_EQ(document.XRefItems.size(), 12u);
    EXPECT_EQ(document.XRefItems[3].EntryType, TqzXRefItem::kCompressedEntry);
    // For a type 2 row the middle field is the number of the containing stream, not an offset.
    EXPECT_EQ(document.XRefItems[3].StreamNumber, 10);
    EXPECT_EQ(document.Trailer->RootObjectNumber, 1);

    EXPECT_EQ(Describe(document.Loader().ReadNumberedObject(4)->Value.get()), "(four)");
    std::unique_ptr<TqzPDFIndirectObject> page = document.Loader().ReadNumberedObject(3);
    // The object carries its own number from the list, not the number 10 of the stream it was
    // taken from.
    EXPECT_EQ(page->ObjectNumber, 3);
    EXPECT_EQ(Describe(qz::KindCast<TqzPDFDictObject>(page->Value.get())->Lookup("/Rotate")), "90");
    // The catalog still comes from the classic table.
    EXPECT_EQ(document.Loader().ReadNumberedObject(1)->ObjectNumber, 1);
}

TEST(CrossReferenceStreamsTest, ObjectsOfObjectStreamsLoadAndTheStreamsAreNotKept)
{
    // Declared before the document because the handler keeps a reference to it.
    std::vector<std::string> warnings;
    auto document = LoadPdf(MixedUpdate().bytes, [&](TqzPDFDocument& doc) {
        doc.OnWarning = [&](TqzCustomPDFDocument*, const std::string& warning) { warnings.push_back(warning); };
    });
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(document->PageCount(), 1);
    EXPECT_EQ(Describe(qz::test::PageDictionary(*document, 0)->Lookup("/Rotate")), "90");
    // Both streams only package other data: once their members and entries are read, nothing in
    // the document refers to them.
    EXPECT_EQ(RegisteredCount(*document, 10), 0);
    EXPECT_EQ(RegisteredCount(*document, 11), 0);
}

TEST(CrossReferenceStreamsTest, DamagedObjectStreamsFailWithAClearError)
{
    // The entries work by overriding the stream's own. /N 40 promises 40 pairs where the list has
    // two, /First 9999 lies beyond the 83 decoded bytes, and /Length 4 0 R names an object stored
    // in the very stream whose length is wanted.
    const struct {
        const char* name;
        std::string entries;
        std::string error;
    } cases[] = {
        {"more objects than its list holds", "/N 40", "Object stream 10 has a damaged list of its objects"},
        {"/First beyond the data", "/First 9999", "Object stream 10 has a damaged list of its objects"},
        {"length inside itself", "/Length 4 0 R", "Object stream 10 needs itself to be read"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(qz::test::LoadError(MixedUpdate(c.entries).bytes), HasSubstr(c.error)) << c.name;
    }
}

TEST(CrossReferenceStreamsTest, AWrongOffsetFoundWhileReadingRebuildsTheTable)
{
    PdfBuilder pdf = MinimalDocument(2).Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The first Build is needed for its offsets: only then can OffsetOf(3) say where object 3
    // lies. The second one writes the file again with the altered entry.
    pdf.Build();
    // A reader following the entry for object 4 now lands on the header of object 3, which is a
    // valid object with the wrong number.
    pdf.XRefOffset(4, pdf.OffsetOf(3));
    std::vector<std::string> warnings;
    auto document = LoadPdf(pdf.Build(), [&](TqzPDFDocument& doc) {
        doc.OnWarning = [&](TqzCustomPDFDocument*, const std::string& warning) { warnings.push_back(warning); };
    });
    // Both pages are back, so the rebuilt table was used for the rest of the load.
    EXPECT_EQ(document->PageCount(), 2);
    // Just one warning is allowed: the table is rebuilt once, not again for later objects.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("object 4 is not at offset"));
}

}  // namespace
