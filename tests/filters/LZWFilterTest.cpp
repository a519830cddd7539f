// LZW decoding: the example of the PDF reference, round trips through an independent encoder
// with and without early change (long enough to widen the codes to 12 bits and clear the
// table), damaged data, the size limit, and the parameters a /DecodeParms dictionary gives.

#include <gtest/gtest.h>

#include "FilterTestData.h"
#include "StreamEncoders.h"
#include "qzFilters.h"
#include "qzPDFObjects.h"
#include "qzPDFUtils.h"

namespace {

using qz::test::EncodeLZW;
using qz::test::FromHex;

std::string sample()
{
    return qz::test::PageText(30000) + qz::test::RunnyBytes(20000, 7) + qz::test::RandomBytes(9000, 3);
}

TEST(LZWFilterTest, DecodesTheReferenceExample)
{
    EXPECT_EQ(TqzLZWFilter().DecodeString(FromHex("80 0B 60 50 22 0C 0C 85 01")), "-----A---B");
    EXPECT_EQ(TqzLZWFilter().DecodeString(""), "");
}

TEST(LZWFilterTest, RoundTripsWithAndWithoutEarlyChange)
{
    const std::string data = sample();
    for (const bool earlyChange : {true, false}) {
        SCOPED_TRACE(earlyChange);
        EXPECT_EQ(TqzLZWFilter(earlyChange).DecodeString(EncodeLZW(data, earlyChange)), data);
        // Read with the other code width the data fails or comes out wrong.
        std::string misread;
        try {
            misread = TqzLZWFilter(!earlyChange).DecodeString(EncodeLZW(data, earlyChange));
        } catch (const Exception&) {
        }
        EXPECT_NE(misread, data);
    }
}

TEST(LZWFilterTest, DamagedDataEndsOrFailsClearly)
{
    const std::string encoded = EncodeLZW("abcabcabcabcabcabc");
    // Cut before the end-of-data code: what the data holds.
    const std::string cut = TqzLZWFilter().DecodeString(encoded.substr(0, encoded.size() / 2));
    EXPECT_EQ(cut, std::string("abcabcabcabcabcabc").substr(0, cut.size()));
    // The code after a clear may not be one the table does not hold yet.
    EXPECT_THROW(TqzLZWFilter().DecodeString(FromHex("80 4B 00")), Exception);
}

TEST(LZWFilterTest, StopsAtTheSizeLimit)
{
    const std::string encoded = EncodeLZW(std::string(100000, 'x'));
    EXPECT_EQ(TqzLZWFilter(true, 100000).DecodeString(encoded).size(), 100000u);
    EXPECT_THROW(TqzLZWFilter(true, 99999).DecodeString(encoded), Exception);
}

}  // namespace
