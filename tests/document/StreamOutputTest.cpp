// Writing stream values: what each combination of decoding and compression makes of a stream's
// /Filter, /DecodeParms, /Length and data.

#include <gtest/gtest.h>

#include "PdfBuilder.h"
#include "StreamDecoding.h"
#include "StreamEncoders.h"
#include "WriterTestSupport.h"
#include "qzFilters.h"
#include "qzPDFUtils.h"

#include <string>
#include <vector>

namespace {

using qz::test::EncodeASCII85;
using qz::test::EncodeFlate;
using qz::test::EncodeRunLength;
using qz::test::PredictPng;
using qz::test::WriterDocument;

// The ways of saving that the tests compare; prepare() turns each into document settings, and the
// expected results are decoded according to it.
enum class Save { Decompress, CompressFlate, CompressRunLength };

// A serialised stream cut in two, so that the dictionary can be compared as text and the data
// decoded separately.
struct WrittenStream {
    std::string Dictionary;
    std::string Data;
};

// Serialises the stream and cuts the text at the first "stream" line. The dictionary comes before
// the data, so that match is the right one even if the data holds the same bytes, and the end is
// measured from the back of the text for the same reason.
WrittenStream write(WriterDocument& doc, const TqzPDFStreamObject& stream)
{
    const std::string text = doc.Writer().SerializeStream(7, stream);
    const std::string marker = "\r\nstream\r\n";
    const size_t at = text.find(marker);
    const std::string end = "\r\nendstream";
    // These checks do not stop the test, so a malformed result is reported here and usually again
    // by the comparisons that follow.
    EXPECT_NE(at, std::string::npos);
    EXPECT_TRUE(text.ends_with(end));
    return {text.substr(0, at), text.substr(at + marker.size(), text.size() - at - marker.size() - end.size())};
}

// Decoding is on in every mode, which is what lets the writer fall back to the bytes as read with
// a warning. The first argument of SetCompression picks the algorithm, 0 for Flate and 1 for
// RunLength, and 3 is the maximum level.
void prepare(WriterDocument& doc, Save save)
{
    doc.EnableStreamDecoding();
    if (save == Save::CompressFlate)
        doc.SetCompression(0, 3);
    if (save == Save::CompressRunLength)
        doc.SetCompression(1, 3);
}

// Long enough for every compression to make it smaller.
const std::string kContent = "BT /F1 12 Tf (Hello) Tj ET BT /F1 12 Tf (Hello) Tj ET BT /F1 12 Tf (Hello) Tj ET";

// Wraps entries the way the writer lays out a dictionary. Each entry must bring its own line end,
// as the closing brackets follow directly.
std::string dict(const std::string& lines)
{
    return "<<\r\n" + lines + ">>";
}

TEST(StreamOutput, FiltersAndLengthFollowTheDataInEachMode)
{
    const std::string length = std::to_string(kContent.size());
    // The DCT filter is not undone here, so the data need not be a real JPEG. The run of 40 spaces
    // gives RunLength something to shorten; without it the new filter would not pay and the bytes
    // read would stay.
    const std::string jpeg = "\xFF\xD8\xFF\xE0 not really a JPEG" + std::string(40, ' ') + "\xFF\xD9";
    struct Case {
        const char* name;
        Save save;
        std::string input;  // the stream dictionary as PDF text
        std::string data;
        std::string expectedDictionary;
        std::string expectedDecoded;  // the written data once its new first filter is undone
    };
    // A "#" stands for the length of the written data, unknown until the stream is encoded. An
    // empty expectedDecoded means that the data must come out exactly as it went in. Order counts
    // in the expected dictionaries: an existing /Length keeps its place, while a single new
    // /Filter goes last. Parameter arrays stay aligned with their filters, so RunLength put before
    // DCT adds a leading null, and a removed Flate takes its null along.
    const Case cases[] = {
        {"decompress without a filter keeps everything", Save::Decompress, "<< /Length 99 >>", kContent,
         dict("/Length 99\r\n"), kContent},
        {"decompress removes a single filter", Save::Decompress, "<< /Filter /FlateDecode /Length 5 >>",
         EncodeFlate(kContent), dict("/Length " + length + "\r\n"), kContent},
        {"decompress removes a whole filter array", Save::Decompress,
         "<< /Length 5 /Filter [ /ASCII85Decode /FlateDecode ] >>", EncodeASCII85(EncodeFlate(kContent)),
         dict("/Length " + length + "\r\n"), kContent},
        {"decompress stops at the first filter it cannot undo, keeping parameters aligned", Save::Decompress,
         "<< /Filter [ /FlateDecode /DCTDecode ] /DecodeParms [ null << /ColorTransform 0 >> ] /Length 5 >>",
         EncodeFlate(jpeg),
         dict("/Filter [ /DCTDecode ]\r\n/DecodeParms [ <<\r\n/ColorTransform 0\r\n>> ]\r\n/Length " +
              std::to_string(jpeg.size()) + "\r\n"),
         jpeg},
        {"decompress leaves a fax stream alone", Save::Decompress, "<< /Filter /CCITTFaxDecode /Length 4 >>",
         "fax!", dict("/Filter /CCITTFaxDecode\r\n/Length 4\r\n"), "fax!"},
        {"compress adds the filter last", Save::CompressFlate, "<< /Length 99 >>", kContent,
         dict("/Length #\r\n/Filter /FlateDecode\r\n"), kContent},
        {"compress re-encodes a decoded filter: new length in place, filter last", Save::CompressFlate,
         "<< /Filter /FlateDecode /Length 100 >>", EncodeFlate(kContent, Z_NO_COMPRESSION),
         dict("/Length #\r\n/Filter /FlateDecode\r\n"), kContent},
        {"compress over a filter it keeps puts a null before the lone parameters", Save::CompressRunLength,
         "<< /Filter /DCTDecode /DecodeParms << /ColorTransform 0 >> /Length 5 >>", jpeg,
         dict("/Filter [ /RunLengthDecode /DCTDecode ]\r\n/DecodeParms [ null <<\r\n/ColorTransform 0\r\n>> ]\r\n"
              "/Length #\r\n"),
         jpeg},
        {"compress skips an array holding a compression filter and makes the length direct",
         Save::CompressFlate, "<< /Filter [ /CCITTFaxDecode /FlateDecode ] /Length 99 >>", "fax data",
         dict("/Filter [ /CCITTFaxDecode /FlateDecode ]\r\n/Length 8\r\n"), ""},
        {"compress leaves a fax stream alone", Save::CompressRunLength, "<< /Filter /CCITTFaxDecode /Length 4 >>",
         "fax!", dict("/Filter /CCITTFaxDecode\r\n/Length 4\r\n"), ""},
        {"parameters without a filter do not attach to the new one", Save::CompressFlate,
         "<< /DecodeParms << /Predictor 12 /Columns 4 >> /Length 99 >>", kContent,
         dict("/Length #\r\n/Filter /FlateDecode\r\n"), kContent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, so settings and what the writer learned from earlier
        // streams cannot carry over.
        WriterDocument doc;
        prepare(doc, c.save);
        const auto stream = doc.ParseStream(c.input, c.data);
        const WrittenStream written = write(doc, *stream);
        std::string expected = c.expectedDictionary;
        // Filled in from the data actually written, so the test does not depend on the exact size
        // zlib produces.
        if (const size_t hash = expected.find('#'); hash != std::string::npos)
            expected.replace(hash, 1, std::to_string(written.Data.size()));
        EXPECT_EQ(written.Dictionary, expected);
        if (c.expectedDecoded.empty())
            EXPECT_EQ(written.Data, c.data);
        else if (c.save == Save::CompressFlate)
            EXPECT_EQ(TqzFlateFilter().DecodeString(written.Data), c.expectedDecoded);
        else if (c.save == Save::CompressRunLength)
            EXPECT_EQ(TqzRLEFilter().DecodeString(written.Data), c.expectedDecoded);
        else
            EXPECT_EQ(written.Data, c.expectedDecoded);
    }
}

TEST(StreamOutput, PredictorsAreUndoneWithTheirFilterAndTheirParametersGoWithIt)
{
    // Four columns of three 8-bit colours make rows of 12 bytes, and five rows give 60 bytes in
    // all. The predictor parameters further down must describe the same shape.
    constexpr int kColumns = 4;
    std::string pixels;
    for (int i = 0; i < kColumns * 3 * 5; ++i)
        pixels += static_cast<char>(i * 37);
    const std::string predicted = PredictPng(pixels, kColumns, 3);
    const std::string parms = "<< /Predictor 15 /Colors 3 /Columns 4 >>";
    const std::string length = std::to_string(pixels.size());
    struct Case {
        const char* name;
        std::string input;
        std::string data;
    };
    const Case cases[] = {
        // Stored without compression, so that compressing does make them smaller.
        {"single filter", "<< /Filter /FlateDecode /DecodeParms " + parms + " /Length 1 >>", EncodeFlate(predicted, Z_NO_COMPRESSION)},
        {"filter array", "<< /Filter [ /ASCII85Decode /FlateDecode ] /DecodeParms [ null " + parms + " ] /Length 1 >>",
         EncodeASCII85(EncodeFlate(predicted, Z_NO_COMPRESSION))},
        {"parameters by reference", "<< /Filter /FlateDecode /DecodeParms 30 0 R /Length 1 >>",
         EncodeFlate(predicted, Z_NO_COMPRESSION)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Save save : {Save::Decompress, Save::CompressFlate}) {
            WriterDocument doc;
            // Target of the case that gives its parameters by reference; the other cases never
            // refer to it.
            doc.Register(30, parms);
            prepare(doc, save);
            const WrittenStream written = write(doc, *doc.ParseStream(c.input, c.data));
            if (save == Save::Decompress) {
                EXPECT_EQ(written.Dictionary, dict("/Length " + length + "\r\n"));
                EXPECT_EQ(written.Data, pixels);
            } else {
                // Flate now runs over plain pixels. Parameters left behind would make a reader
                // undo a predictor that is no longer there and ruin the samples.
                EXPECT_EQ(written.Dictionary.find("/DecodeParms"), std::string::npos) << written.Dictionary;
                EXPECT_EQ(TqzFlateFilter().DecodeString(written.Data), pixels);
            }
        }
    }
}

TEST(StreamOutput, AStreamThatCannotBeDecodedIsWrittenAsReadWithAWarning)
{
    std::string predicted = PredictPng(std::string(24, 'x'), 2, 3);
    // PNG rows start with a tag from 0 to 4, and the first byte of the predicted data is the tag
    // of the first row.
    predicted[0] = 9;  // no such row tag
    const struct {
        std::string Dictionary, Data, Reason;
    } cases[] = {
        {"<< /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /Columns 2 >> /Length 99 >>",
         EncodeFlate(predicted), "Invalid PNG predictor row type (9)"},
        {"<< /Filter [ /ASCIIHexDecode /FlateDecode ] /Length 99 >>", "6E6F7420666C617465>",
         "Flate data is damaged (incorrect header check)"},
        {"<< /Filter 5 /Length 1 >>", "x", "Unexpected filter object, found (Integer Object)"},
        {"<< /Filter [ /FlateDecode 5 ] /Length 1 >>", "x",
         "The /Filter array holds a value that is not a filter name (Integer Object)"},
    };
    for (const auto& c : cases) {
        for (Save save : {Save::Decompress, Save::CompressFlate, Save::CompressRunLength}) {
            WriterDocument doc;
            prepare(doc, save);
            std::vector<std::string> warnings;
            doc.OnWarning = [&](TqzCustomPDFDocument*, const std::string& warning) { warnings.push_back(warning); };
            const auto stream = doc.ParseStream(c.Dictionary, c.Data);
            const WrittenStream written = write(doc, *stream);
            // The expected text comes from the loaded dictionary, so even the wrong /Length 99 has
            // to survive: falling back means touching nothing.
            EXPECT_EQ(written.Dictionary, doc.Writer().SerializeDictionary(7, *stream->Dictionary));
            EXPECT_EQ(written.Data, c.Data);
            // Comparing the whole list also proves that each stream is reported once and not again
            // on a retry. The stream was parsed here without being registered under a number, and
            // the message calls it "An object".
            EXPECT_EQ(warnings, std::vector<std::string>{"An object: " + c.Reason +
                                                         "; the stream is written as it was read"});
        }
    }
}

// Once the streams decoded for one save come to the budget, the rest are written as read; the
// next save starts with the whole budget again.
TEST(StreamOutput, TheStreamsDecodedForOneSaveShareABudget)
{
    // Three pages' worth of 1000 bytes against a limit of 2500: two streams make 2000, and the
    // third would make 3000, so it keeps its Flate data.
    const std::string page(1000, 'x');
    const std::string file = qz::test::PdfBuilder()
                                 .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                                 .Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>")
                                 .Object(3, "<< /Type /Page /Parent 2 0 R /Contents [ 4 0 R 5 0 R 6 0 R ] >>")
                                 .Stream(4, "/Filter /FlateDecode", EncodeFlate(page))
                                 .Stream(5, "/Filter /FlateDecode", EncodeFlate(page))
                                 .Stream(6, "/Filter /FlateDecode", EncodeFlate(page))
                                 .Trailer("/Root 1 0 R")
                                 .Build();
    TqzPDFDocument doc(nullptr);
    TMemoryStream input(file);
    ASSERT_TRUE(doc.LoadFromStream(input));
    doc.EnableStreamDecoding();
    doc.SetMaxDecodedBytesPerSave(2500);
    std::vector<std::string> warnings;
    doc.OnWarning = [&](TqzCustomPDFDocument*, const std::string& warning) { warnings.push_back(warning); };
    // The second round shows that the count starts anew. If it carried over, all three streams
    // would still be Flate in the second output.
    for (int save = 0; save < 2; ++save) {
        TMemoryStream output;
        doc.SaveToStream(output);
        const std::string_view written = output.View();
        size_t stillFlate = 0;
        // Counts the filter names left in the output, which works because no compression is chosen
        // that could add new ones.
        for (size_t at = written.find("/FlateDecode"); at != std::string_view::npos; at = written.find("/FlateDecode", at + 1))
            ++stillFlate;
        EXPECT_EQ(stillFlate, 1U) << "save " << save;
    }
    // One per save, for the stream that no longer fitted the limit.
    ASSERT_EQ(warnings.size(), 2U);
    for (const std::string& warning : warnings)
        EXPECT_TRUE(warning.ends_with(
            ": The streams decoded for this save pass the limit of 2500 bytes; the stream is written as it was read"))
            << warning;
    // A document that was never given a limit uses the library's default.
    EXPECT_EQ(TqzPDFDocument(nullptr).MaxDecodedBytesPerSave(), qz::kMaxDecodedBytesPerSave);
}

// An image is re-coded from its samples decoded whole: held within the save's memory or in a
// temporary file beyond it, and counted against the save's decoding limit like any stream.
TEST(StreamOutput, AnImageIsReCodedFromItsWholeSamplesWithinTheSavesBudgets)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hexSamples;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            hexSamples += {kDigits[x >> 2], kDigits[(x * 4) & 0xF]};
    // Marks the end of data for the ASCIIHex filter.
    hexSamples += '>';
    const std::string file =
        qz::test::PdfBuilder()
            .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im0 4 0 R >> >> >>")
            .Stream(4, "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 8 /Filter /ASCIIHexDecode",
                    hexSamples)
            .Trailer("/Root 1 0 R")
            .Build();
    struct Case {
        int64_t MemoryBudget;
        int64_t MaxDecoded;
        bool Recoded;
    };
    // The image decodes to 64 * 64 = 4096 bytes. A small memory budget must not change the
    // outcome, as the samples can go to a temporary file, while a decoding limit of 1000 rules the
    // image out, with a warning.
    for (const Case& c : {Case{qz::kDefaultMemoryBudget, qz::kMaxDecodedBytesPerSave, true},
                          Case{4096, qz::kMaxDecodedBytesPerSave, true},
                          Case{qz::kDefaultMemoryBudget, 1000, false}}) {
        TqzPDFDocument doc(nullptr);
        TMemoryStream input(file);
        ASSERT_TRUE(doc.LoadFromStream(input));
        doc.EnableStreamDecoding();
        // Re-coding images is a setting of its own, apart from SetCompression, which stays
        // untouched here.
        doc.SetImageOptions({qz::TImageMode::Lossless});
        doc.SetMemoryBudget(c.MemoryBudget);
        doc.SetMaxDecodedBytesPerSave(c.MaxDecoded);
        std::vector<std::string> warnings;
        doc.OnWarning = [&](TqzCustomPDFDocument*, const std::string& warning) { warnings.push_back(warning); };
        TMemoryStream output;
        doc.SaveToStream(output);
        // The filter's name still being in the output tells that the image was written as read,
        // since the new coding does not use it.
        const bool keptHex = output.View().find("/ASCIIHexDecode") != std::string_view::npos;
        EXPECT_EQ(doc.ImageSavings().Optimised, c.Recoded ? 1 : 0) << c.MemoryBudget << " " << c.MaxDecoded;
        EXPECT_EQ(keptHex, !c.Recoded) << c.MemoryBudget << " " << c.MaxDecoded;
        EXPECT_EQ(warnings.size(), c.Recoded ? 0U : 1U) << c.MemoryBudget << " " << c.MaxDecoded;
    }
}

// Compressing the content anew yields nothing smaller, so the original bytes stay. The dictionary
// is still corrected: a wrong /Length, or one given by a reference that leads nowhere, becomes the
// direct true size.
TEST(StreamOutput, FlateDataThatCompressingCannotShrinkKeepsItsOwnBytes)
{
    const std::string data = EncodeFlate(kContent);
    for (const std::string input : {"<< /Filter /FlateDecode /Length 99 >>", "<< /Filter /FlateDecode /Length 9 0 R >>"}) {
        WriterDocument doc;
        prepare(doc, Save::CompressFlate);
        const WrittenStream written = write(doc, *doc.ParseStream(input, data));
        EXPECT_EQ(written.Data, data);
        EXPECT_EQ(written.Dictionary, dict("/Filter /FlateDecode\r\n/Length " + std::to_string(data.size()) + "\r\n"));
    }
}

// Bytes that no compression shortens, the same on every run.
std::string noise(size_t size)
{
    std::string bytes(size, '\0');
    // A fixed start value makes each call repeat the same sequence, so shorter noise is the
    // beginning of longer noise. Other tests here rely on that to build streams that hardly
    // differ.
    uint32_t state = 12345;
    for (char& byte : bytes) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, which this kind of generator needs.
        state = state * 1103515245 + 12345;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods; the lowest byte cycles every 256 steps and would compress well.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Whatever was read and whatever is chosen, no compression writes a stream larger than it was
// read: the bytes read stay, under their own dictionary, unless new ones are smaller and decode
// to the same data.
TEST(StreamOutput, CompressingNeverMakesAStreamLarger)
{
    const std::string text = kContent + kContent + kContent;
    std::string image;  // a smooth 16 by 16 grey ramp, which a predictor suits
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image += static_cast<char>(x * 3 + y * 5);
    // A stream as it might stand in a loaded file. With keptByEvery set, a changed result is a
    // failure under each choice; left false, it makes no claim either way.
    struct Read {
        const char* name;
        std::string dictionary;
        std::string data;
        bool keptByEvery;  // no algorithm or level can make it smaller
    };
    // Stale or absent /Length entries are deliberate, as the kept bytes must still get a correct
    // one. The list pairs data that can shrink with data that cannot, under no filter, one filter
    // and a chain, and includes inputs small enough for the overhead of zlib's header and checksum
    // to decide.
    const Read reads[] = {
        {"no filter, noise", "<< /Length 1 >>", noise(600), true},
        {"no filter, text", "<< /Length 1 >>", text, false},
        {"Flate at zlib's strongest", "<< /Filter /FlateDecode /Length 1 >>", EncodeFlate(text), false},
        {"Flate over noise", "<< /Filter /FlateDecode /Length 1 >>", EncodeFlate(noise(600)), false},
        {"LZW that Flate cannot beat", "<< /Filter /LZWDecode /Length 1 >>", qz::test::EncodeLZW("LZW!"), false},
        {"LZW of text", "<< /Length 1 /Filter /LZWDecode /DecodeParms << /EarlyChange 0 >> >>",
         qz::test::EncodeLZW(text, false), false},
        {"RunLength of literal runs", "<< /Filter /RunLengthDecode >>", EncodeRunLength(text), false},
        {"RunLength of noise", "<< /Filter /RunLengthDecode >>", EncodeRunLength(noise(600)), true},
        {"a JPEG of noise under the new filter", "<< /Filter /DCTDecode /Length 1 >>", noise(600), true},
        {"ASCII85 over Flate", "<< /Filter [ /ASCII85Decode /FlateDecode ] >>", EncodeASCII85(EncodeFlate(text)),
         false},
        {"Flate over a PNG predictor", "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 16 >> >>",
         EncodeFlate(PredictPng(image, 16, 1)), false},
    };
    struct Choice {
        const char* name;
        uint8_t algorithm;
        uint8_t level;
    };
    // Each algorithm and level is tried on every stream above. Level 0 is left out because it asks
    // for stored data, for which the size rule does not hold.
    const Choice choices[] = {{"Flate fastest", 0, 1}, {"Flate default", 0, 2}, {"Flate maximum", 0, 3},
                              {"Flate smallest", 0, 4}, {"RunLength", 1, 3}};
    for (const Read& read : reads) {
        for (const Choice& choice : choices) {
            SCOPED_TRACE(std::string(read.name) + ", " + choice.name);
            WriterDocument doc;
            doc.EnableStreamDecoding();
            doc.SetCompression(choice.algorithm, choice.level);
            const auto stream = doc.ParseStream(read.dictionary, read.data);
            const WrittenStream written = write(doc, *stream);
            // The rule under test, checked whether the data was kept or encoded anew.
            EXPECT_LE(written.Data.size(), read.data.size());
            const auto writtenDictionary = doc.ParseDictionary(written.Dictionary);
            if (written.Data == read.data) {
                auto asRead = doc.ParseDictionary(read.dictionary);
                // Kept data has the dictionary it was read with, apart from /Length: that is
                // corrected to the true size, or added where the input had none, as in the
                // RunLength cases.
                asRead->SetInteger("/Length", static_cast<int32_t>(read.data.size()));
                EXPECT_EQ(written.Dictionary, doc.Writer().SerializeObject(7, asRead.get()));
            } else {
                EXPECT_FALSE(read.keptByEvery);
                // Decodes both versions through all their filters, each by its own dictionary, so
                // a wrong filter order or leftover parameters show up as different data.
                EXPECT_EQ(qz::test::DecodeStreamData(*writtenDictionary, written.Data),
                          qz::test::DecodeStreamData(*stream->Dictionary, read.data));
            }
        }
    }
}

// A large Flate stream whose start compressing again does not shrink keeps its bytes without
// being inflated whole: damage past that start goes unseen, where decompressing reports it. Data
// that does shrink is compressed again, and so is any stream under level none's stored data.
TEST(StreamOutput, ALargeFlateStreamThatASampleShowsCannotShrinkIsNotInflatedWhole)
{
    std::string grainyRamp = noise(600000);  // smooth light with grain, as in a photograph
    // The light rises by one every 3000 bytes, from 0 to 199, and the grain adds 0 to 23, so the
    // sum stays at or below 222 and fits a byte. The unsigned cast matters: a negative char would
    // give a negative remainder.
    for (size_t i = 0; i < grainyRamp.size(); ++i)
        grainyRamp[i] = static_cast<char>((i / 3000) % 200 + static_cast<unsigned char>(grainyRamp[i]) % 24);
    std::string damaged = EncodeFlate(grainyRamp, Z_DEFAULT_COMPRESSION);
    // A zlib stream ends in an Adler-32 checksum, which is compared after all data has been
    // inflated. The missing warning is thus the proof that a kept stream was not read to its end.
    damaged.back() ^= 1;  // the checksum at the end no longer matches
    const std::string flate = "<< /Filter /FlateDecode /Length 1 >>";
    // The same samples under Flate without any compression, where even a sample shows that
    // compressing pays.
    const std::string stored = EncodeFlate(grainyRamp, Z_NO_COMPRESSION);
    struct Case {
        const char* name;
        Save save;
        std::string data;
        bool keptUnread;
    };
    // The damaged stream goes through both compression modes unnoticed, as the decision to keep it
    // falls early. Decompressing has to inflate it whole and so finds the damage.
    const Case cases[] = {
        {"compressing at maximum", Save::CompressFlate, damaged, true},
        {"compressing with RunLength", Save::CompressRunLength, damaged, true},
        {"decompressing", Save::Decompress, damaged, false},
        {"compressing stored data", Save::CompressFlate, stored, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriterDocument doc;
        prepare(doc, c.save);
        std::vector<std::string> warnings;
        doc.OnWarning = [&](TqzCustomPDFDocument*, const std::string& warning) { warnings.push_back(warning); };
        const WrittenStream written = write(doc, *doc.ParseStream(flate, c.data));
        if (c.keptUnread) {
            // Compared inside EXPECT_TRUE so that a failure does not print hundreds of kilobytes
            // of binary data.
            EXPECT_TRUE(written.Data == c.data);
            EXPECT_EQ(written.Dictionary, dict("/Filter /FlateDecode\r\n/Length " + std::to_string(c.data.size()) +
                                               "\r\n"));
            EXPECT_TRUE(warnings.empty());
        } else if (c.save == Save::Decompress) {
            // The checksum error shows once and the save goes on.
            EXPECT_EQ(warnings.size(), 1U);
        } else {
            // Proves that sampling does not hold back data worth compressing, and that nothing is
            // lost in doing so.
            EXPECT_LT(written.Data.size(), c.data.size());
            EXPECT_TRUE(TqzFlateFilter().DecodeString(written.Data) == grainyRamp);
        }
    }
}

// Streams of one kind fare alike: once the samples of a few in a row have not shrunk, the streams
// of that kind after them are kept as read on that evidence alone, without a sample or being
// inflated (damage in them goes unseen), but for one in so many, sampled to confirm. Streams of
// another kind (another dictionary, predictor, zlib level or size) have samples of their own.
TEST(StreamOutput, StreamsOfAKindThatDidNotShrinkAreKeptOnTheirEvidenceWithTheReason)
{
    // Deflated noise cannot be shrunk further by any zlib level, so its samples reliably speak for
    // keeping it.
    const auto deflatedNoise = [](size_t size, int level) { return EncodeFlate(noise(size), level); };
    const std::string image = "<< /Subtype /Image /Filter /FlateDecode /Length 1 >>";
    const std::string png = "<< /Subtype /Image /Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 100 >> "
                            "/Length 1 >>";
    std::string upRows;  // noise under the PNG Up predictor, a row tag in front of each 100 bytes
    for (size_t row = 0; row < 200; ++row)
        upRows += '\2' + noise(100 + row).substr(row);
    std::string damaged = deflatedNoise(30000, Z_DEFAULT_COMPRESSION);
    // Overwrites the start of the deflated data, so any attempt to inflate this stream, even for a
    // sample, would fail and leave a trace.
    damaged.replace(2, 6, "broken");  // the zlib header, which tells the kind, stays
    // One stream of the sequence and the plan expected for it: what becomes of the stream, and the
    // reason if it is kept.
    struct Planned {
        const char* name;
        std::string dictionary;
        std::string data;
        TqzStreamFate fate;
        TqzKeepReason reason;
    };
    constexpr auto kept = TqzStreamFate::KeepAsRead;
    constexpr auto sampled = TqzKeepReason::SampleDidNotShrink;
    constexpr auto earlier = TqzKeepReason::EarlierStreamsDidNotShrink;
    // The order is part of the test, as each decision rests on the streams planned before it.
    std::vector<Planned> plans;
    // Sizes differ by a byte or so from one stream to the next and still count as the same kind.
    for (int i = 0; i < qz::RecompressionHistory::kAgreeingSamples; ++i)
        plans.push_back({"sampled until the kind settles", image, deflatedNoise(20000 + i, Z_DEFAULT_COMPRESSION),
                         kept, sampled});
    // The streams of other kinds stand between those of the settled kind to show that they neither
    // use its evidence nor reset it.
    plans.push_back({"stored text, another kind", "<< /Filter /FlateDecode >>", EncodeFlate(kContent, Z_NO_COMPRESSION),
                     TqzStreamFate::Reencode, TqzKeepReason::None});
    plans.push_back({"another zlib level, another kind", image, deflatedNoise(20000, Z_BEST_SPEED), kept, sampled});
    plans.push_back({"another predictor, another kind", png, EncodeFlate(upRows, Z_DEFAULT_COMPRESSION), kept, sampled});
    plans.push_back({"damaged, kept unread", image, damaged, kept, earlier});
    // Starts at 2 because the damaged stream was the first one kept without a sample. Together
    // they make kResampledEvery - 1 such streams, so the next of this kind is the one sampled:
    // with a value of 8, one damaged and six more, then a sample.
    for (int i = 2; i < qz::RecompressionHistory::kResampledEvery; ++i)
        plans.push_back({"settled", image, deflatedNoise(20000 + i, Z_DEFAULT_COMPRESSION), kept, earlier});
    plans.push_back({"sampled again", image, deflatedNoise(21000, Z_DEFAULT_COMPRESSION), kept, sampled});
    // A sample that confirms the evidence is enough; the kind does not have to go through the
    // first round of samples again.
    plans.push_back({"settled again", image, deflatedNoise(21000, Z_DEFAULT_COMPRESSION), kept, earlier});
    plans.push_back({"another size, another kind", image, deflatedNoise(9000, Z_DEFAULT_COMPRESSION), kept, sampled});

    // One document serves the whole sequence, because the evidence about earlier streams has to
    // carry over from one plan to the next.
    WriterDocument doc;
    prepare(doc, Save::CompressFlate);
    std::vector<std::string> warnings;
    doc.OnWarning = [&](TqzCustomPDFDocument*, const std::string& warning) { warnings.push_back(warning); };
    for (size_t i = 0; i < plans.size(); ++i) {
        const Planned& expected = plans[i];
        SCOPED_TRACE(std::to_string(i) + ": " + expected.name);
        const auto stream = doc.ParseStream(expected.dictionary, expected.data);
        // Planning settles the outcome and its reason without producing output, and EncodeStream
        // then carries the same plan out.
        const TqzPDFWriter::StreamPlan plan = doc.Writer().PlanStream(*stream);
        EXPECT_EQ(plan.Fate, expected.fate);
        EXPECT_EQ(plan.Reason, expected.reason);
        if (plan.Fate == TqzStreamFate::KeepAsRead) {
            // A kept stream must come out with exactly the bytes read, the damaged one included.
            EXPECT_TRUE(doc.Writer().EncodeStream(*stream, plan).Payload.Size() == expected.data.size());
        }
    }
    // Also covers the damaged stream: a warning would mean that something had tried to inflate it.
    EXPECT_TRUE(warnings.empty());
}

// Level none asks for stored data, larger than the data read; Flate data read keeps its bytes.
TEST(StreamOutput, LevelNoneStoresDataReadWithoutFlate)
{
    for (const bool flate : {false, true}) {
        WriterDocument doc;
        doc.EnableStreamDecoding();
        // Algorithm 0 at level 0 is Flate storing its data. This is the one setting where output
        // may exceed input: zlib's framing is added around the plain content, while data already
        // under Flate is left alone rather than blown up.
        doc.SetCompression(0, 0);
        const std::string data = flate ? EncodeFlate(kContent) : kContent;
        const WrittenStream written =
            write(doc, *doc.ParseStream(flate ? "<< /Filter /FlateDecode >>" : "<< >>", data));
        if (flate)
            EXPECT_EQ(written.Data, data);
        else
            EXPECT_EQ(written.Data, EncodeFlate(kContent, Z_NO_COMPRESSION));
    }
}

TEST(StreamOutput, AnEmptyParameterListStaysValidBesideANewFilter)
{
    WriterDocument doc;
    prepare(doc, Save::CompressFlate);
    // Ninety-nine equal bytes shrink well, so Flate is sure to be added in front of DCT. The empty
    // parameter list has no entry to align with two filters, so it is dropped instead of being
    // given a lone null.
    const auto stream = doc.ParseStream("<< /Filter /DCTDecode /DecodeParms [ ] /Length 4 >>", std::string(99, 'j'));
    const WrittenStream written = write(doc, *stream);
    EXPECT_EQ(written.Dictionary, dict("/Filter [ /FlateDecode /DCTDecode ]\r\n/Length " +
                                       std::to_string(written.Data.size()) + "\r\n"));
}

TEST(StreamOutput, AFilterGivenByReferenceIsDecodedOnACopy)
{
    WriterDocument doc;
    // An array that other streams could refer to as well, so a filter removed in place would break
    // them.
    TqzPDFIndirectObject* shared = doc.Register(9, "[ /FlateDecode /DCTDecode ]", 9);
    prepare(doc, Save::Decompress);
    const auto stream = doc.ParseStream("<< /Filter 9 0 R /Length 5 >>", EncodeFlate("jpeg"));
    // Kept for the comparison below, which shows that writing has no effect on later writing.
    const std::string first = doc.Writer().SerializeStream(7, *stream);
    // The reference gives way to a direct array of the filters that remain, and /Length becomes 4,
    // the size of "jpeg" once Flate is undone.
    EXPECT_EQ(write(doc, *stream).Dictionary, dict("/Filter [ /DCTDecode ]\r\n/Length 4\r\n"));
    // Neither the loaded stream nor the shared array changed: the same save writes the same bytes.
    EXPECT_EQ(doc.Writer().SerializeDictionary(-1, *stream->Dictionary), dict("/Filter 9 0 R\r\n/Length 5\r\n"));
    // With -1 as the object number the loaded value is rendered as it stands in memory, which
    // reveals a change made in place.
    EXPECT_EQ(doc.Writer().SerializeObject(-1, shared->Value.get()), "[ /FlateDecode /DCTDecode ]");
    EXPECT_EQ(doc.Writer().SerializeStream(7, *stream), first);

    // RunLength replaces the Flate that was undone. It needs 6 bytes for "jpeg" (a length byte,
    // four literals and the end marker), fewer than the zlib data read, so the new coding is used.
    doc.SetCompression(1, 0);
    const WrittenStream compressed = write(doc, *stream);
    EXPECT_EQ(compressed.Dictionary, dict("/Filter [ /RunLengthDecode /DCTDecode ]\r\n/Length " +
                                          std::to_string(compressed.Data.size()) + "\r\n"));
    // Checked again, since compressing edits the filter list in a different way from plain
    // decoding: it adds a name in front.
    EXPECT_EQ(doc.Writer().SerializeObject(-1, shared->Value.get()), "[ /FlateDecode /DCTDecode ]");
}

TEST(StreamOutput, AFilterThatIsNeitherANameNorAnArrayIsAnErrorWhenCompressingWithoutDecoding)
{
    WriterDocument doc;
    // Decoding is left off. With it on, the same stream is written as read with a warning, as
    // tested above; without it the error leaves the writer, and a whole save fails.
    doc.SetCompression(0, 3);
    const auto stream = doc.ParseStream("<< /Filter 5 /Length 1 >>", "x");
    // Caught by hand to compare the exact message, which names the kind of object found in place
    // of a filter.
    try {
        doc.Writer().SerializeStream(7, *stream);
        FAIL() << "no error";
    } catch (const TqzCustomPDFDocument::EUnexpectedObjectError& e) {
        EXPECT_STREQ(e.what(), "Unexpected filter object, found (Integer Object)");
    }
}

}  // namespace
