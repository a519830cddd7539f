// Damaged files of every kind: a small document with most structures is broken at random
// places, and every load must either succeed or fail with one of the kit's errors (the
// sanitizer build also sees that nothing reads out of bounds or leaks on the way).

#include "qzPDFDoc.h"

#include "PdfBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

std::string RichDocument()
{
    qz::test::PdfBuilder pdf = qz::test::MinimalDocument(3);
    pdf.Object(6, "<< /Type /Outlines /First 7 0 R /Last 7 0 R /Count 1 >>")
        .Object(7, "<< /Title (A \\(b\\) <c>) /Parent 6 0 R /Dest [3 0 R /Fit] >>")
        .Stream(8, "/Filter /FlateDecode /Length 9 0 R", "xyzxyzxyz")
        .Object(9, "9")
        .Object(10, "[1 2.5 -3 /N (s) <41> true false null << /K [ ] >> 8 0 R]");
    pdf.Update()
        .Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R /Names << /Dests 11 0 R >> /OpenAction 10 0 R >>")
        .Object(11, "<< /Names [(a) [3 0 R /Fit]] >>")
        .Trailer("/Root 1 0 R /ID [<01> <02>]");
    return pdf.Build();
}

// A file of qpdf's with a cross-reference stream and an object stream.
std::string ObjectStreamDocument()
{
    std::ifstream file(std::string(BREVLET_FIXTURES_DIR) + "/qpdf-objstm.pdf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class MutatedFiles : public testing::TestWithParam<std::string (*)()> {};

TEST_P(MutatedFiles, LoadOrFailWithAKitError)
{
    const std::string original = GetParam()();
    ASSERT_FALSE(original.empty());
    const std::string pieces = "()<>[]/%\n\r 0123456789Robjtrailerxrefstreamend-.";
    std::mt19937 random(20261215);
    auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
    constexpr int kFiles = 1500;
    int loaded = 0;
    for (int i = 0; i < kFiles; ++i) {
        std::string bytes = original;
        const size_t edits = 1 + below(4);
        for (size_t e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = below(bytes.size());
            const char piece = pieces[below(pieces.size())];
            switch (below(4)) {
            case 0: bytes[at] = piece; break;
            case 1: bytes.erase(at, 1 + below(8)); break;
            case 2: bytes.insert(at, 1 + below(3), piece); break;
            default: bytes.resize(at); break;
            }
        }
        qz::test::TempFile file(bytes);
        TqzPDFDocument document;
        try {
            loaded += document.LoadFromFile(file.Path()) ? 1 : 0;
        } catch (const Exception&) {
            // A clear failure is as good as a load.
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not a kit error: " << e.what() << " in file " << i;
        }
    }
    // Some edits fall where they change nothing that matters.
    EXPECT_GT(loaded, 0);
}

INSTANTIATE_TEST_SUITE_P(Documents, MutatedFiles, testing::Values(&RichDocument, &ObjectStreamDocument));

}  // namespace
