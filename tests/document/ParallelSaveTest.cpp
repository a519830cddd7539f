// Streams encoded on worker threads: the file and the warnings are those of a save on one thread.

#include <gtest/gtest.h>

#include "StreamEncoders.h"
#include "WriterTestSupport.h"
#include "qzPDFDoc.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using qz::test::EncodeFlate;
using qz::test::WriterDocument;

// Saves the same content with one worker and with several and requires identical bytes. A mode is
// applied to a document by applyMode, and savedBytes sets the worker count and returns the file.
// The first test runs each mode over the fixture files, and the other two build streams that test
// the order of warnings and decisions that depend on earlier streams.
struct SaveMode {
    const char* Name;
    bool Compress;
    // 0 selects Flate and 1 run length; this and Level are ignored when Compress is false.
    uint8_t Algorithm;
    uint8_t Level;
    bool ObjectStreams;
};

// Tests below pick modes by position: 0 decompress, 3 default, 4 maximum and 7 packed. Insert new
// modes only at the end.
constexpr SaveMode kModes[] = {
    {"decompress", false, 0, 0, false},       {"flate none", true, 0, 0, false},
    {"flate fastest", true, 0, 1, false},     {"flate default", true, 0, 2, false},
    {"flate maximum", true, 0, 3, false},     {"flate smallest", true, 0, 4, false},
    {"runlength", true, 1, 3, false},         {"packed smallest", true, 0, 4, true},
};

void applyMode(TqzCustomPDFDocument& doc, const SaveMode& mode)
{
    // Decoding is on in each mode.
    doc.EnableStreamDecoding();
    if (mode.Compress)
        doc.SetCompression(mode.Algorithm, mode.Level);
    doc.SetObjectStreams(mode.ObjectStreams);
}

std::string savedBytes(TqzCustomPDFDocument& doc, size_t workers)
{
    doc.SetSaveWorkers(workers);
    TMemoryStream output;
    doc.SaveToStream(output);
    // The bytes are copied out because output ends with this function.
    return std::string(output.View());
}

TEST(ParallelSave, EveryFixtureIsWrittenAsOnOneThreadAtEveryLevel)
{
    // The iterator does not enter subfolders.
    for (const auto& entry : std::filesystem::directory_iterator(BREVLET_FIXTURES_DIR)) {
        if (entry.path().extension() != ".pdf")
            continue;
        for (const SaveMode& mode : kModes) {
            TqzPDFDocument doc;
            doc.OnPassword = [](TqzCustomPDFDocument*, std::string& password, bool&) { password = "user"; };
            ASSERT_TRUE(doc.LoadFromFile(entry.path().string())) << entry.path();
            applyMode(doc, mode);
            // Both saves use one loaded document, so the first must leave it able to give the same
            // file again.
            const std::string serial = savedBytes(doc, 1);
            // Comparing inside EXPECT_TRUE keeps a failure from printing two whole files.
            EXPECT_TRUE(savedBytes(doc, 4) == serial) << entry.path().filename() << ", " << mode.Name;
        }
    }
}

TEST(ParallelSave, WarningsAndStreamsWrittenInChunksKeepTheirPlaceInObjectOrder)
{
    const std::string content = EncodeFlate("BT /F1 12 Tf (Hello) Tj ET");
    const std::string large = EncodeFlate(std::string(size_t{24} << 20, '\0'), 0);
    const auto build = [&](WriterDocument& doc) {
        for (int32_t number = 1; number <= 12; ++number) {
            // Objects 5 and 10 cannot be decoded and each give a warning; the large stream, 7,
            // lies between them.
            if (number % 5 == 0)
                doc.RegisterStream(number, "<< /Filter /FlateDecode /Length 5 >>", "broken");
            else if (number == 7)
                doc.RegisterStream(number, "<< /Filter /FlateDecode /Length 5 >>", large);
            else
                doc.RegisterStream(number, "<< /Filter /FlateDecode /Length 5 >>", content);
        }
    };
    for (const SaveMode& mode : {kModes[0], kModes[3]}) {
        std::vector<std::string> files;
        std::vector<std::vector<std::string>> warnings;
        for (size_t workers : {1, 3}) {
            WriterDocument doc;
            build(doc);
            applyMode(doc, mode);
            // The handler appends to the last list, so this run's list must exist before the save
            // starts.
            warnings.emplace_back();
            doc.OnWarning = [&](TqzCustomPDFDocument*, const std::string& warning) { warnings.back().push_back(warning); };
            files.push_back(savedBytes(doc, workers));
        }
        EXPECT_TRUE(files[0] == files[1]) << mode.Name;
        ASSERT_EQ(warnings[0].size(), 2u);
        // Object 5 is reported before object 10 whichever a worker finishes first.
        EXPECT_TRUE(warnings[0][0].starts_with("Object 5 0: ")) << warnings[0][0];
        EXPECT_TRUE(warnings[0][1].starts_with("Object 10 0: ")) << warnings[0][1];
        EXPECT_EQ(warnings[1], warnings[0]);
    }
}

// Whether an image is compressed again follows from the images before it in the file; a worker
// that reaches one early decides as the serial save does.
TEST(ParallelSave, StreamsJudgedByTheStreamsBeforeThemAreWrittenAsOnOneThread)
{
    const auto build = [](WriterDocument& doc) {
        for (int32_t number = 1; number <= 80; ++number) {
            // Grain over a ramp, which compresses, among pure noise, which does not: the kinds
            // settle, unsettle and settle again as the file goes on.
            std::string pixels(size_t{9000} + number * 37, '\0');
            // Seeding with the object number gives the same pixels in each build, so files can
            // differ only through the save.
            uint32_t state = static_cast<uint32_t>(number);
            for (size_t i = 0; i < pixels.size(); ++i) {
                state = state * 1103515245 + 12345;
                // Every seventh image is a ramp that rises by one each 64 bytes plus grain of 0 to
                // 7, so byte 640 lies between 10 and 17. The others take the top eight bits of the
                // state.
                pixels[i] = static_cast<char>(number % 7 == 0 ? i / 64 + (state >> 29) : state >> 24);
            }
            doc.RegisterStream(number, "<< /Subtype /Image /Filter /FlateDecode >>", EncodeFlate(pixels, 6));
        }
    };
    for (const SaveMode& mode : {kModes[3], kModes[4], kModes[7]}) {
        std::vector<std::string> files;
        // The run with one worker is the reference for the other two.
        for (size_t workers : {1, 2, 5}) {
            WriterDocument doc;
            build(doc);
            applyMode(doc, mode);
            files.push_back(savedBytes(doc, workers));
        }
        EXPECT_TRUE(files[1] == files[0]) << mode.Name;
        EXPECT_TRUE(files[2] == files[0]) << mode.Name;
    }
}

}  // namespace
