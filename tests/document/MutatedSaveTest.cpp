// Damaged files through a whole save: a document whose streams use every filter, predictors and
// filter arrays has its stream data cut or changed and values of the wrong kind put into its
// dictionaries. Each copy that loads is saved decoded and compressed both ways; each save must
// succeed or fail with one of the kit's errors, and a failed save leaves nothing in the output folder.

#include "qzPDFDoc.h"

#include "PdfBuilder.h"
#include "StreamEncoders.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

struct TqzTestObject {
    int Number;
    std::string Text;  // the dictionary entries of a stream, or the whole value
    std::string Data;
    bool IsStream;
};

std::vector<TqzTestObject> FilteredObjects()
{
    const std::string content = "BT /F1 12 Tf 72 700 Td (Hello, damaged world) Tj ET\n";
    std::string pixels;
    for (int i = 0; i < 4 * 3 * 8; ++i)
        pixels += static_cast<char>(i * 7);
    using qz::test::EncodeFlate;
    return {
        {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 13 0 R /PageMode /UseOutlines >>", "", false},
        {2, "<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 2 >>", "", false},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [ 5 0 R 6 0 R 7 0 R ] >>", "", false},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [ 8 0 R 12 0 R ] "
            "/Resources << /XObject << /A 9 0 R /B 10 0 R >> >> >>", "", false},
        {5, "/Filter /FlateDecode", EncodeFlate(content), true},
        {6, "/Filter [ /ASCII85Decode /FlateDecode ]", qz::test::EncodeASCII85(EncodeFlate(content)), true},
        {7, "/Filter /ASCIIHexDecode", qz::test::EncodeASCIIHex(content), true},
        {8, "/Filter /RunLengthDecode", qz::test::EncodeRunLength(content), true},
        {9, "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 3 /Columns 4 >>",
         EncodeFlate(qz::test::PredictPng(pixels, 4, 3)), true},
        {10, "/Filter [ /FlateDecode /DCTDecode ] /DecodeParms [ << /Predictor 2 /Colors 3 /Columns 4 >> null ]",
         EncodeFlate(qz::test::PredictTiff(pixels, 4, 3)), true},
        {11, "[ /FlateDecode ]", "", false},
        {12, "/Filter 11 0 R", EncodeFlate(content), true},
        {13, "<< /Type /Outlines /First 14 0 R /Last 14 0 R /Count 1 >>", "", false},
        {14, "<< /Title (One) /Parent 13 0 R /Dest [ 3 0 R /Fit ] >>", "", false},
        {15, "<< /Title (Damaged) /Producer (Test) >>", "", false},
    };
}

std::string Build(const std::vector<TqzTestObject>& objects)
{
    qz::test::PdfBuilder pdf;
    for (const TqzTestObject& object : objects) {
        if (object.IsStream)
            pdf.Stream(object.Number, object.Text, object.Data);
        else
            pdf.Object(object.Number, object.Text);
    }
    pdf.Trailer("/Root 1 0 R /Info 15 0 R");
    return pdf.Build();
}

TEST(MutatedSave, SavesOrFailsWithAKitErrorAndLeavesNoFile)
{
    const std::vector<std::string> values = {"0", "-1", "null", "2147483648", "1.5", "()", "[ ]", "<< >>",
                                             "/X", "[ 5 ]", "[ null /FlateDecode ]", "99 0 R", "<< /Columns 0 >>",
                                             "<< /Predictor 12 /Columns -4 >>", "/RunLengthDecode", "11 0 R"};
    const std::vector<std::string> keys = {"/Filter ", "/DecodeParms ", "/Predictor ", "/Columns ", "/Colors ",
                                           "/Contents ", "/Outlines ", "/First ", "/Dest ", "/Kids ", "/Pages ",
                                           "/Title ", "/PageMode ", "/XObject ", "/Parent "};
    const std::vector<TqzTestObject> original = FilteredObjects();
    std::mt19937 random(20261216);
    auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
    qz::test::TempDirectory folder;
    const std::filesystem::path target = folder / "out.pdf";

    constexpr int kFiles = 600;
    int saved = 0;
    for (int i = 0; i < kFiles; ++i) {
        // The objects are damaged before the file is built, so that the file stays readable.
        std::vector<TqzTestObject> objects = original;
        const size_t edits = 1 + below(3);
        for (size_t e = 0; e < edits; ++e) {
            TqzTestObject& object = objects[below(objects.size())];
            if (object.IsStream && !object.Data.empty() && below(2) == 0) {
                if (below(3) == 0)
                    object.Data.resize(below(object.Data.size()));
                else
                    object.Data[below(object.Data.size())] = static_cast<char>(random());
                continue;
            }
            // A value of the wrong kind in front of the one a key has (the old one then follows
            // as a stray item or a key of its own).
            const std::string& key = keys[below(keys.size())];
            const size_t at = object.Text.find(key);
            if (at != std::string::npos)
                object.Text.insert(at + key.size(), values[below(values.size())] + " ");
            else
                object.Text.insert(object.Text.size() - (object.IsStream ? 0 : 2), " " + key + values[below(values.size())] + " ");
        }
        std::string bytes = Build(objects);
        if (below(4) == 0)
            bytes[below(bytes.size())] ^= static_cast<char>(1 << below(8));
        qz::test::TempFile input(bytes);
        for (int mode = 0; mode < 3; ++mode) {
            TqzPDFDocument document;
            try {
                document.LoadFromFile(input.Path());
            } catch (const Exception&) {
                break;
            }
            document.EnableStreamDecoding();
            if (mode > 0)
                document.SetCompression(static_cast<uint8_t>(mode - 1), 3);
            try {
                document.SaveToFile(target.string());
                ++saved;
                std::filesystem::remove(target);
            } catch (const Exception&) {
                EXPECT_FALSE(std::filesystem::exists(target)) << "file " << i << ", mode " << mode;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not a kit error: " << e.what() << " in file " << i << ", mode " << mode;
            }
            EXPECT_TRUE(folder.Files().empty()) << "file " << i << ", mode " << mode;
        }
    }
    EXPECT_GT(saved, 0);
}

}  // namespace
