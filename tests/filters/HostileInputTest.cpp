// Damaged and random input to every decoder: each either decodes or raises one of
// the kit's exceptions; under the sanitizers this also proves no read or write
// goes astray.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "FilterTestData.h"
#include "StreamEncoders.h"
#include "qzFilters.h"
#include "qzPredictors.h"

namespace {

// Bit flips, cut-offs, inserted and deleted bytes of a valid encoding.
std::string damaged(std::string data, std::mt19937& random)
{
    // Each branch draws further numbers from the caller's generator, so the damage done in one
    // round shifts what every later round gets.
    switch (random() % 4) {
    case 0:
        // One to four flips. Two may hit the same bit and cancel out, which does no harm because a
        // normal decode is accepted too. The empty check avoids a remainder by zero.
        for (int flips = 1 + static_cast<int>(random() % 4); flips > 0 && !data.empty(); --flips)
            data[random() % data.size()] ^= static_cast<char>(1 << (random() % 8));
        break;
    case 1:
        // The new size is at most one less than the old, so data that is not empty always loses
        // something.
        data.resize(data.empty() ? 0 : random() % data.size());
        break;
    case 2:
        data.insert(data.empty() ? 0 : random() % data.size(), 1, static_cast<char>(random() & 0xFF));
        break;
    default:
        // erase cuts its count off at the end of the string, so a request for 8 bytes near the end
        // is valid.
        if (!data.empty())
            data.erase(random() % data.size(), 1 + random() % 8);
        break;
    }
    return data;
}

void expectDecodesOrRaises(const std::function<std::string(const std::string&)>& decode, const std::string& input)
{
    // The decoded bytes are not looked at. An exception that does not derive from Exception passes
    // this handler and fails the test.
    try {
        decode(input);
    } catch (const Exception&) {
        // a clear error is a fine answer to damaged data
    }
}

TEST(HostileInputTest, DamagedEncodingsNeverEscapeTheDecoders)
{
    const std::string sample = qz::test::PageText(4000) + qz::test::RunnyBytes(3000, 5);
    TqzFlateFilter flate;
    TqzRLEFilter runLength;
    TqzAsciiHexFilter hex;
    TqzAscii85Filter ascii85;
    // The returned function holds a reference to the filter, so the filters are declared before
    // the table and outlive it. One object serves all rounds, so state left by a failed decode
    // would meet the next input.
    const auto decodeWith = [](TqzFilter& filter) {
        return [&filter](const std::string& in) { return filter.DecodeString(in); };
    };
    const auto decodeLZW = [](const std::string& in) {
        return qz::ThroughStage(in, [](qz::TStage& next) {
            return qz::MakeLZWDecoder(next, true, qz::DecodedSizeLimit(qz::kDefaultMaxInflatedSize));
        });
    };
    const struct {
        const char* name;
        std::string encoded;
        std::function<std::string(const std::string&)> decode;
    } codecs[] = {
        {"flate", flate.EncodeString(sample, 2), decodeWith(flate)},
        {"runlength", runLength.EncodeString(sample), decodeWith(runLength)},
        {"asciihex", hex.EncodeString(sample), decodeWith(hex)},
        {"ascii85", ascii85.EncodeString(sample), decodeWith(ascii85)},
        {"lzw", qz::test::EncodeLZW(sample), decodeLZW},
    };
    // The fixed seed lets a failing round be repeated. All codecs share the generator, so a new
    // table row changes the damage for those after it.
    std::mt19937 random(2024);
    for (const auto& codec : codecs) {
        SCOPED_TRACE(codec.name);
        for (int round = 0; round < 300; ++round)
            expectDecodesOrRaises(codec.decode, damaged(codec.encoded, random));
        for (int round = 0; round < 100; ++round)
            expectDecodesOrRaises(codec.decode, qz::test::RandomBytes(random() % 200, static_cast<uint32_t>(round)));
    }
}

TEST(HostileInputTest, RandomPredictorParametersAndData)
{
    std::mt19937 random(77);
    // 3 is not a supported predictor, nor are 0 and 5 valid bit counts, so valid and invalid
    // settings mix.
    const int predictors[] = {1, 2, 10, 12, 15, 3};
    const int bits[] = {1, 2, 4, 8, 16, 0, 5};
    for (int round = 0; round < 2000; ++round) {
        // Colors range from -1 to 4 and columns from -2 to 37. The cast comes before the
        // subtraction because the remainder is unsigned and would wrap instead of going negative.
        const qz::PredictorParams params{predictors[random() % std::size(predictors)],
                                         static_cast<int>(random() % 6) - 1, bits[random() % std::size(bits)],
                                         static_cast<int>(random() % 40) - 2};
        const std::string data = qz::test::RandomBytes(random() % 300, static_cast<uint32_t>(round));
        expectDecodesOrRaises([&](const std::string& in) { return qz::DecodePredictor(in, params); }, data);
    }
}

}  // namespace
