/*
 * Holds the flate filter against zlib itself: what the filter encodes must equal compress2's
 * output byte for byte, and what zlib encodes must decode to the original data. The helpers build
 * streams directly with zlib, with its header or without, and the tests then damage, cut or extend
 * them to pin down which input is an error and which yields the data it still holds. The remaining
 * tests cover the limit on inflated size, the level codes, and which encoder overload each filter
 * answers.
 */
#include <zlib.h>

#include <gtest/gtest.h>

#include "FilterTestData.h"
#include "qzFilters.h"

namespace {

using qz::test::PageText;
using qz::test::RandomBytes;

std::string zlibCompress(std::string_view data, int level)
{
    // compress2 reads size as the room available and overwrites it with the length written.
    // compressBound gives the worst case for this input, so the buffer suffices at every level,
    // and the resize below drops the unused tail.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a string.
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}

std::string rawDeflate(std::string_view data)
{
    z_stream z{};
    // Negative window bits make zlib write bare deflate data, without the two-byte header and the
    // checksum at the end.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound depends on the settings of the stream, so it comes after deflateInit2. With
    // this much room, a single deflate call with Z_FINISH can reach Z_STREAM_END.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // total_out is read while the stream is still open, before deflateEnd releases its state.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void expectFlateError(const std::string& data)
{
    try {
        TqzFlateFilter().DecodeString(data);
        ADD_FAILURE() << "no exception";
    } catch (const ECompressionError& e) {
        // rfind with position 0 can match only at the very start, so this is a prefix test. The
        // detail after the parenthesis is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Flate data is damaged (", 0), 0u) << e.what();
    }
}

// The level codes map onto zlib levels with window 15, memory level 8 and the default
// strategy, which are exactly compress2's settings: the bytes must agree.
TEST(FlateFilterTest, LevelCodesGiveZlibsOwnBytes)
{
    const std::string data = PageText(50000) + RandomBytes(5000, 7);
    // Code 2 stands for zlib's default level, whose constant is -1, so the codes cannot simply be
    // passed through as levels.
    const struct { uint8_t code; int zlibLevel; } levels[] = {{0, 0}, {1, 1}, {2, Z_DEFAULT_COMPRESSION}, {3, 9}};
    for (const auto& level : levels) {
        SCOPED_TRACE(int{level.code});
        const std::string encoded = TqzFlateFilter().EncodeString(data, level.code);
        EXPECT_EQ(encoded, zlibCompress(data, level.zlibLevel));
        EXPECT_EQ(TqzFlateFilter().DecodeString(encoded), data);
    }
    // Stored blocks: larger than the input by a few bytes.
    EXPECT_GT(TqzFlateFilter().EncodeString(data, 0).size(), data.size());
}

TEST(FlateFilterTest, RoundTripsEveryInputAtEveryLevel)
{
    for (const auto& [name, data] : qz::test::RoundTripInputs()) {
        // Stops at 3 because code 4 has no zlib level to match; it has its own test below.
        for (uint8_t level = 0; level <= 3; ++level) {
            SCOPED_TRACE(name + " level " + std::to_string(level));
            EXPECT_EQ(TqzFlateFilter().DecodeString(TqzFlateFilter().EncodeString(data, level)), data);
        }
    }
}

TEST(FlateFilterTest, EmptyInputs)
{
    const std::string encodedEmpty = TqzFlateFilter().EncodeString("", 2);
    // Empty input still encodes to a complete zlib stream, not to an empty string. The decoder
    // accepts both forms as no data.
    EXPECT_EQ(encodedEmpty, zlibCompress("", Z_DEFAULT_COMPRESSION));
    EXPECT_EQ(TqzFlateFilter().DecodeString(encodedEmpty), "");
    EXPECT_EQ(TqzFlateFilter().DecodeString(""), "");
}

TEST(FlateFilterTest, DecodesSizesAroundChunkMultiples)
{
    for (const size_t size : {size_t{10240}, size_t{20480}, size_t{10239}, size_t{10241}, size_t{65536}, size_t{65537}}) {
        // Random bytes hardly compress, so the encoded length lies close to the decoded one and
        // both come near the same multiples.
        const std::string data = RandomBytes(size, static_cast<uint32_t>(size));
        EXPECT_EQ(TqzFlateFilter().DecodeString(zlibCompress(data, 6)), data) << size;
    }
}

TEST(FlateFilterTest, RejectsWhatZlibRejects)
{
    const std::string data = PageText(3000);
    expectFlateError(rawDeflate(data));  // no zlib header
    // The first two bytes, 0x6E6F, are 28271 and leave 30 when divided by 31, while a zlib header
    // must leave 0.
    expectFlateError("not flate data at all");

    std::string badChecksum = zlibCompress(data, 6);
    // The last byte belongs to the checksum, so the compressed blocks are intact and the error can
    // appear only after all the data has been inflated.
    badChecksum.back() ^= 0x01;
    expectFlateError(badChecksum);

    std::string badBlock = zlibCompress(data, 6);
    // Bytes 0 and 1 are the zlib header, so the first block starts at byte 2. Its lowest bit marks
    // the final block and the next two give the type.
    badBlock[2] = '\xFF';  // block type 3 does not exist
    expectFlateError(badBlock);

    // A header asking for a preset dictionary cannot be decoded without it.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 6), Z_OK);
    // Must come between deflateInit and the first deflate call, since that call writes the header
    // that announces the dictionary.
    ASSERT_EQ(deflateSetDictionary(&z, reinterpret_cast<const Bytef*>("dict"), 4), Z_OK);
    std::string withDictionary(256, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    // Only the first 100 bytes of the text are compressed, which is why 256 bytes of output are
    // enough for one call.
    z.avail_in = 100;
    z.next_out = reinterpret_cast<Bytef*>(withDictionary.data());
    z.avail_out = 256;
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    withDictionary.resize(z.total_out);
    deflateEnd(&z);
    expectFlateError(withDictionary);
}

TEST(FlateFilterTest, TruncatedDataDecodesToWhatItHolds)
{
    const std::string data = PageText(200000);
    const std::string encoded = zlibCompress(data, 9);
    // Without the checksum, or with part of it: the whole data, no error.
    for (size_t cut = 1; cut <= 4; ++cut)
        EXPECT_EQ(TqzFlateFilter().DecodeString(encoded.substr(0, encoded.size() - cut)), data) << cut;
    // Cut inside the compressed data: a prefix of the data.
    const std::string partial = TqzFlateFilter().DecodeString(encoded.substr(0, encoded.size() / 2));
    // Without this check an empty result would pass the prefix comparison below.
    EXPECT_GT(partial.size(), 0u);
    EXPECT_LT(partial.size(), data.size());
    EXPECT_EQ(partial, data.substr(0, partial.size()));
    // Only the header: nothing.
    EXPECT_EQ(TqzFlateFilter().DecodeString(encoded.substr(0, 2)), "");
}

TEST(FlateFilterTest, BytesAfterTheCompressedDataAreIgnored)
{
    const std::string data = PageText(5000);
    EXPECT_EQ(TqzFlateFilter().DecodeString(zlibCompress(data, 6) + "\r\nendstream garbage"), data);
}

TEST(FlateFilterTest, InflateLimitStopsDecompressionBombs)
{
    // Deflate shrinks zeros by roughly a thousand to one, so 4 MiB become a few kilobytes. The
    // ASSERT makes sure that the input is small before the limit is tried.
    const std::string bomb = zlibCompress(std::string(4 << 20, '\0'), 9);
    ASSERT_LT(bomb.size(), 10000u);

    TqzFlateFilter limited(1 << 20);
    try {
        limited.DecodeString(bomb);
        ADD_FAILURE() << "no exception";
    } catch (const ECompressionError& e) {
        EXPECT_STREQ(e.what(), "Flate data inflates beyond the limit of 1048576 bytes");
    }

    // Exactly at the limit is still fine, and the setter moves the limit.
    limited.SetMaxInflatedSize(4 << 20);
    // The limit is inclusive: 4194304 bytes pass under a limit of 4194304.
    EXPECT_EQ(limited.DecodeString(bomb).size(), size_t{4} << 20);
    EXPECT_EQ(TqzFlateFilter().MaxInflatedSize(), int64_t{2} << 30);
    // A limit of 0 means that no bytes may come out, not that there is no limit: empty data passes
    // and a single byte throws.
    EXPECT_EQ(TqzFlateFilter(0).DecodeString(zlibCompress("", 6)), "");
    EXPECT_THROW(TqzFlateFilter(0).DecodeString(zlibCompress("x", 6)), ECompressionError);
}

TEST(FlateFilterTest, TheSmallestLevelGivesZlibDataNoLargerThanLevelNine)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "BT /F1 12 Tf " + std::to_string(i % 97) + " 700 Td (line " + std::to_string(i) + ") Tj ET\n";
    const std::string smallest = TqzFlateFilter().EncodeString(text, 4);
    EXPECT_EQ(TqzFlateFilter().DecodeString(smallest), text);
    // A tie is allowed, since level code 4 need not beat zlib's level 9 on every text.
    EXPECT_LE(smallest.size(), TqzFlateFilter().EncodeString(text, 3).size());
}

TEST(FlateFilterTest, LevelCodeOutsideTheTableIsAnError)
{
    EXPECT_THROW(TqzFlateFilter().EncodeString("data", 5), ECompressionError);
}

// Each filter answers only its own pair of encoders; the other pair keeps the base answers.
TEST(FilterFamilyTest, UnansweredEncodersGiveNothing)
{
    TqzFlateFilter flate;
    EXPECT_EQ(flate.EncodeString("data"), "");

    TqzRLEFilter runLength;
    TqzAsciiHexFilter hex;
    TqzAscii85Filter ascii85;
    // The list type is spelled out because the three addresses have different types, from which no
    // common element type could be deduced.
    for (TqzFilter* filter : std::initializer_list<TqzFilter*>{&runLength, &hex, &ascii85}) {
        EXPECT_EQ(filter->EncodeString("data", 2), "");
        EXPECT_NE(filter->EncodeString("data"), "");
    }
}

}  // namespace
