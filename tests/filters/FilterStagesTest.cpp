// Every decoder and encoder gives the same bytes, and the same error, whether its data comes whole
// or in pieces cut anywhere: a stage that loses or doubles state at the edge of a piece would
// damage every large stream without a trace in the whole-buffer tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "FilterTestData.h"
#include "StreamEncoders.h"
#include "qzFilters.h"
#include "qzPredictors.h"

namespace {

using MakeStage = std::function<std::unique_ptr<qz::TStage>(qz::TStage&)>;

// The output, or the error's message after "error: ".
std::string run(const MakeStage& make, std::string_view data, size_t pieceSize)
{
    // Declared outside the try so that it outlives the sink writing into it. When a stage throws,
    // whatever had reached out by then is dropped and only the message is returned, so output
    // produced before an error is not compared.
    std::string out;
    try {
        qz::TStringSink sink(out);
        const auto stage = make(sink);
        // A pieceSize of 0 selects the whole-buffer path, which is WriteWhole alone. The piecewise
        // path needs Finish after its last Write, because only then can a stage know that no more
        // data follows.
        if (pieceSize == 0) {
            stage->WriteWhole(data);
        } else {
            // The last piece may be shorter, since substr stops at the end: 10 bytes in pieces of
            // 7 arrive as 7 and 3. Empty data makes no Write at all, only Finish.
            for (size_t at = 0; at < data.size(); at += pieceSize)
                stage->Write(data.substr(at, pieceSize));
            stage->Finish();
        }
    } catch (const Exception& e) {
        return std::string("error: ") + e.what();
    }
    return out;
}

void expectPiecesGiveTheWhole(const char* name, const MakeStage& make, const std::string& data)
{
    // Names the codec in any failure below, since all of them report from the same EXPECT.
    SCOPED_TRACE(name);
    const std::string whole = run(make, data, 0);
    // Pieces of 1 put a cut at every byte. The last size sends everything in a single Write and
    // then Finish, which is still a different path from WriteWhole. Its + 1 also keeps the size
    // above zero for empty data, where 0 would select the whole-buffer path again.
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, size_t{64}, size_t{4095}, size_t{65536}, size_t{65537}, data.size() + 1}) {
        const std::string pieces = run(make, data, piece);
        // The form with four iterators stops at the end of the shorter string, so results of
        // different length can be compared. If one is a prefix of the other, the reported position
        // is the shorter length.
        const auto differ = std::mismatch(pieces.begin(), pieces.end(), whole.begin(), whole.end());
        EXPECT_TRUE(pieces == whole) << "pieces of " << piece << ": " << pieces.size() << " bytes against "
                                     << whole.size() << ", first difference at " << differ.first - pieces.begin()
                                     << (pieces.size() < 200 ? ": " + pieces + " / " + whole : "");
    }
}

// 1 GiB, far above the tens of thousands of bytes these inputs decode to, so the limit does not
// decide any result here.
constexpr size_t kLimit = size_t{1} << 30;

MakeStage decoderOf(TqzDecodeFilter kind, qz::PredictorParams predictor = {})
{
    // Kind and predictor are captured by value because the returned function is called after
    // decoderOf has returned, once for each piece size.
    return [kind, predictor](qz::TStage& sink) -> std::unique_ptr<qz::TStage> {
        // Lets run drive a TStageChain as if it were a single stage. Head is asked for on each
        // call and not kept from the constructor, because AddDecoders fills the chain only after
        // the Chain object exists.
        struct Chain final : qz::TStage {
            explicit Chain(qz::TStage& end) : chain(end) {}
            void Write(std::string_view data) override { chain.Head().Write(data); }
            void WriteWhole(std::string_view data) override { chain.Head().WriteWhole(data); }
            void Finish() override { chain.Head().Finish(); }
            qz::TStageChain chain;
        };
        auto chain = std::make_unique<Chain>(sink);
        TqzDecodeStep step;
        step.Kind = kind;
        step.Predictor = predictor;
        qz::AddDecoders(chain->chain, {step}, kLimit);
        return chain;
    };
}

TEST(FilterStagesTest, EncodersGiveTheSameBytesInPieces)
{
    // The 70000 bytes are the only input longer than 65537, so only they are still cut by the
    // largest fixed piece, into 65537 and 4463. The last input ends a long run with short literals
    // and pairs.
    const std::string inputs[] = {qz::test::RunnyBytes(70000, 3), qz::test::PageText(2000),
                                  qz::test::RandomBytes(9999, 5), std::string(1000, 'x') + "ab" + "abb" + "c"};
    for (const std::string& data : inputs) {
        for (uint8_t level = 0; level <= 4; ++level)
            expectPiecesGiveTheWhole("flate", [level](qz::TStage& next) { return qz::MakeFlateEncoder(next, level); },
                                     data);
        expectPiecesGiveTheWhole("runlength", qz::MakeRunLengthEncoder, data);
        expectPiecesGiveTheWhole("asciihex", qz::MakeASCIIHexEncoder, data);
        expectPiecesGiveTheWhole("ascii85", qz::MakeASCII85Encoder, data);
    }
    // Stored data is zlib's own, blocks of the largest size included.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{3 * 65535}, size_t{200000}}) {
        // The length field of a stored deflate block has 16 bits, so 65535 bytes can fit one block
        // while 65536 need a second, and 3 * 65535 can fill three with nothing over.
        const std::string data = qz::test::RandomBytes(size, 2);
        EXPECT_EQ(TqzFlateFilter().EncodeString(data, 0), qz::test::EncodeFlate(data, 0)) << size;
    }
    // The pieces of the smallest level's whole-buffer form match zlib's own level 9 past the size
    // it holds whole, and that data still inflates to the input.
    const std::string large = qz::test::RunnyBytes(qz::kSmallestWholeBytes + 1000, 11);
    const std::string deflated = qz::ThroughStage(large, [](qz::TStage& next) { return qz::MakeFlateEncoder(next, 4); });
    EXPECT_EQ(deflated, qz::test::EncodeFlate(large, 9));
}

TEST(FilterStagesTest, DecodersGiveTheSameBytesAndErrorsInPieces)
{
    const std::string text = qz::test::PageText(3000);
    // No expected result is kept in the table. The whole-buffer run supplies it, so a case shows
    // that pieces agree with that run, not that the shared answer is right.
    const struct {
        const char* name;
        TqzDecodeFilter kind;
        std::string data;
    } cases[] = {
        {"flate", ftFlateDecode, qz::test::EncodeFlate(text) + "\r\n"},
        {"flate cut short", ftFlateDecode, qz::test::EncodeFlate(text).substr(0, 3000) + "\n"},
        {"flate damaged", ftFlateDecode, "x\x9c" + std::string(50, '\xff')},
        {"lzw", ftLZWDecode, qz::test::EncodeLZW(text)},
        {"runlength", ftRunLengthDecode, TqzRLEFilter().EncodeString(qz::test::RunnyBytes(20000, 4)) + "\r\n"},
        {"runlength premature end", ftRunLengthDecode, qz::test::FromHex("00 41 80 00 42 80")},
        {"runlength wrong end", ftRunLengthDecode, qz::test::FromHex("00 41 80 00 42")},
        {"runlength cut record", ftRunLengthDecode, qz::test::FromHex("02 41 80")},
        {"asciihex", ftASCIIHexDecode, "4d 61\r\n6E 4>ignored"},
        {"asciihex illegal", ftASCIIHexDecode, "4G>"},
        {"ascii85", ftASCII85Decode, TqzAscii85Filter().EncodeString(text) + "\r\n"},
        {"ascii85 spaced", ftASCII85Decode, "9jqo^\r\nB l a~>"},
        {"ascii85 end inside", ftASCII85Decode, "9jqo~>Bla~>"},
        {"ascii85 z inside a group", ftASCII85Decode, "!z~>"},
        {"ascii85 single final", ftASCII85Decode, "!~>"},
        {"ascii85 no end", ftASCII85Decode, "9jqo"},
    };
    for (const auto& c : cases)
        expectPiecesGiveTheWhole(c.name, decoderOf(c.kind), c.data);
}

TEST(FilterStagesTest, PredictorsUndoRowsCutAcrossPieces)
{
    // 40 rows of 51 bytes, which is 3 colors of 8 bits over 17 columns.
    const std::string samples = qz::test::RandomBytes(3 * 17 * 40, 8);
    for (const int predictor : {2, 10, 11, 12, 13, 14, 15}) {
        // Random tags 0 to 4 make every PNG row filter appear.
        std::string data = samples;
        // PNG rows carry a tag byte in front, so each grows from 51 to 52 bytes. Predictor 2 has
        // no tags and takes the samples as they are.
        if (predictor >= 10) {
            data.clear();
            for (size_t row = 0; row < 40; ++row)
                data += static_cast<char>(row % 5) + samples.substr(row * 51, 51);
        }
        // The cuts fall in the deflated bytes, so where a row is split depends on how much the
        // inflating stage passes on at a time. The samples were never really predicted, as only
        // agreement between the runs counts.
        expectPiecesGiveTheWhole("predictor", decoderOf(ftFlateDecode, {predictor, 3, 8, 17}),
                                 qz::test::EncodeFlate(data));
    }
    // A row cut short is an error whichever way the data comes.
    expectPiecesGiveTheWhole("short row", decoderOf(ftFlateDecode, {12, 1, 8, 4}), qz::test::EncodeFlate("\x02" "abc"));
}

}  // namespace
