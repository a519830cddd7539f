// Streams that inflate to more than is held whole: decoded and compressed again a chunk at a
// time, with the dictionary, the data and the file's offsets exactly as a whole stream gets them.

#include <gtest/gtest.h>

#include "StreamEncoders.h"
#include "WriterTestSupport.h"
#include "qzFilters.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using qz::test::EncodeFlate;
using qz::test::WriterDocument;

// Far past what is written whole.
const std::string kZeros(size_t{24} << 20, '\0');

struct SavedStream {
    std::string Dictionary;
    std::string Data;
    std::vector<std::string> Warnings;
};

// Saves a document holding the one stream (written as object 4) and takes the stream apart
// again, after checking that the cross-reference table points at every object.
SavedStream saveStream(const std::string& dictionary, const std::string& data, bool compress, uint8_t level)
{
    WriterDocument doc;
    doc.EnableStreamDecoding();
    if (compress)
        doc.SetCompression(0, level);
    SavedStream saved;
    doc.OnWarning = [&](TqzCustomPDFDocument*, const std::string& warning) { saved.Warnings.push_back(warning); };
    doc.RegisterStream(1, dictionary, data);
    TMemoryStream output;
    doc.SaveToStream(output);
    const std::string file(output.View());

    const size_t xref = file.rfind("\r\nxref\r\n") + 2;
    for (int number = 1; number <= 4; ++number) {
        const size_t entry = file.find("\r\n", xref + 6) + 2 + 20 * static_cast<size_t>(number);
        const size_t offset = std::strtoull(file.substr(entry, 10).c_str(), nullptr, 10);
        // An object's offset is that of the line end in front of its header.
        EXPECT_EQ(file.find("\r\n" + std::to_string(number) + " 0 obj\r\n", offset), offset) << "object " << number;
    }
    const size_t start = file.find("4 0 obj\r\n") + 9;
    const size_t dataStart = file.find("\r\nstream\r\n", start);
    const size_t dataEnd = file.find("\r\nendstream\r\nendobj", dataStart);
    saved.Dictionary = file.substr(start, dataStart - start);
    saved.Data = file.substr(dataStart + 10, dataEnd - dataStart - 10);
    return saved;
}

TEST(ChunkedStreamOutput, ALargeStreamIsDecodedOrCompressedAgainWithItsLength)
{
    const std::string stored = EncodeFlate(kZeros, 0);
    const SavedStream decompressed = saveStream("<< /Length 9 /Filter /FlateDecode >>", stored, false, 0);
    EXPECT_EQ(decompressed.Dictionary, "<<\r\n/Length " + std::to_string(kZeros.size()) + "\r\n>>");
    EXPECT_TRUE(decompressed.Data == kZeros);

    for (uint8_t level : {1, 2, 3, 4}) {
        const SavedStream compressed =
            saveStream("<< /Length 9 /Filter /FlateDecode /DecodeParms << /Predictor 1 >> >>", stored, true, level);
        EXPECT_EQ(compressed.Dictionary,
                  "<<\r\n/Length " + std::to_string(compressed.Data.size()) + "\r\n/Filter /FlateDecode\r\n>>");
        EXPECT_TRUE(TqzFlateFilter().DecodeString(compressed.Data) == kZeros) << "level " << int{level};
        EXPECT_TRUE(compressed.Warnings.empty());
    }
}

TEST(ChunkedStreamOutput, FlateDataThatCompressingCannotShrinkKeepsItsOwnBytes)
{
    const std::string strongest = EncodeFlate(kZeros);
    const SavedStream saved = saveStream("<< /Filter /FlateDecode /Length 9 0 R >>", strongest, true, 1);
    EXPECT_EQ(saved.Dictionary,
              "<<\r\n/Filter /FlateDecode\r\n/Length " + std::to_string(strongest.size()) + "\r\n>>");
    EXPECT_TRUE(saved.Data == strongest);
}

TEST(ChunkedStreamOutput, ALargeStreamDamagedPastItsStartIsWrittenAsReadWithAWarning)
{
    std::string damaged = EncodeFlate(kZeros, 0);
    damaged.back() ^= 1;  // the checksum at the end no longer matches
    const SavedStream saved = saveStream("<< /Filter /FlateDecode /Length 5 >>", damaged, false, 0);
    EXPECT_EQ(saved.Dictionary, "<<\r\n/Filter /FlateDecode\r\n/Length 5\r\n>>");
    EXPECT_TRUE(saved.Data == damaged);
    EXPECT_EQ(saved.Warnings, std::vector<std::string>{"Object 1 0: Flate data is damaged (incorrect data check); "
                                                       "the stream is written as it was read"});
}

}  // namespace
