/*
 * Checks the stream classes on short in-memory data. The filter tests wrap a TMemoryStream and
 * look at both ends, because a filter shares the position and size of its source: moving one moves
 * the other. The TqzExtMemStream tests write values first, set the position back, and then read or
 * pad from there.
 */
#include "qzClasses.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteStreamAdapters, NullStreamsAreRefused)
{
    // The plus turns each captureless lambda into a plain function pointer. Three closures have
    // three different types, and the braced list needs a single one.
    for (const auto& create : {+[] { TqzReadOnlyFilter f(nullptr); }, +[] { TqzRandomAccessFilter f(nullptr); },
                               +[] { TqzWriteOnlyFilter f(nullptr); }}) {
        try {
            create();
            FAIL();
        } catch (const EInvalidStream& e) {
            EXPECT_STREQ(e.what(), "Invalid Stream! Cannot create with null stream");
        }
    }
}

TEST(ByteStreamAdapters, ReadOnlyByteOperations)
{
    TMemoryStream source("abcdef");
    TqzRandomAccessFilter filter(&source);
    EXPECT_EQ(filter.Size(), 6);
    EXPECT_EQ(filter.PeekByte(), 'a');
    EXPECT_EQ(filter.ReadByte(), 'a'); // peek then read gives the same byte
    // Leaves the position at 3, so that Unread has one byte to step back over, to 2.
    EXPECT_EQ(filter.ReadBytes(2), "bc");
    filter.Unread();
    EXPECT_EQ(filter.Position(), 2);
    EXPECT_EQ(filter.PeekBytes(7), "cdef"); // fewer when fewer are left, position kept
    EXPECT_EQ(filter.Position(), 2);
    EXPECT_EQ(filter.ReadBytes(10), "cdef");
    EXPECT_EQ(filter.ReadBytes(1), "");
    EXPECT_EQ(filter.PeekBytes(3), "");
    EXPECT_EQ(filter.ReadBytes(-1), "");

    // No byte left: an error, and the position stays.
    EXPECT_THROW(filter.ReadByte(), EStreamReadError);
    EXPECT_THROW(filter.PeekByte(), EStreamReadError);
    EXPECT_EQ(filter.Position(), 6);
}

TEST(ByteStreamAdapters, PositionAndSizeFollowTheSource)
{
    TMemoryStream source("0123456789");
    TqzReadOnlyFilter filter(&source);
    source.SetPosition(7);
    EXPECT_EQ(filter.Position(), 7);
    // The offset counts from the end: 10 bytes and -3 give position 7.
    filter.Seek(-3, TSeekOrigin::soEnd);
    EXPECT_EQ(source.Position(), 7);
    filter.SetPosition(2);
    EXPECT_EQ(source.Position(), 2);
    // Written at position 2, the three bytes replace "234" and the size stays 10. Only the byte
    // written at the end makes it 11.
    source.Write("xyz", 3);
    source.Seek(0, TSeekOrigin::soEnd);
    source.Write("!", 1);
    EXPECT_EQ(filter.Size(), 11);
    EXPECT_EQ(filter.Position(), 11);
}

TEST(ByteStreamAdapters, ReadOnlyRefusesWrites)
{
    TMemoryStream source("abc");
    TqzReadOnlyFilter filter(&source);
    EXPECT_THROW(filter.Write("x", 1), EReadError);
    EXPECT_EQ(source.View(), "abc");
}

TEST(ByteStreamAdapters, WriteOnly)
{
    TMemoryStream target;
    TqzWriteOnlyFilter filter(&target);
    EXPECT_EQ(filter.Write("%PDF", 4), 4);
    filter.WriteBuffer("-1.4", 4);
    EXPECT_EQ(filter.Position(), 8);
    EXPECT_EQ(filter.Size(), 8);
    EXPECT_EQ(target.View(), "%PDF-1.4");
    char byte;
    try {
        filter.Read(&byte, 1);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "A write-only filter cannot read");
    }
}

TEST(ExtMemStream, WritesAndReads)
{
    TqzExtMemStream stream;
    EXPECT_EQ(stream.PadCount(), 0);
    stream.WriteUInt32BE(1);
    stream.WriteUInt16BE(0x12345678); // the two low bytes
    stream.WriteByte(0xFF);
    stream.WriteString("ab");
    stream.WriteBytes({1, 2});
    // The length is given because the text starts with zero bytes: 4 + 2 + 1 + 2 + 2 = 11. The
    // literal is split after \xFF, or the hex escape would take in the letters a and b.
    EXPECT_EQ(stream.View(), std::string("\0\0\0\1\x56\x78\xFF" "ab\1\2", 11));

    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadUInt32BE(), 1u);
    EXPECT_EQ(stream.ReadUInt16BE(), 0x5678);
    EXPECT_EQ(stream.ReadByte(), 0xFF);
    EXPECT_EQ(stream.ReadBytes(10), std::string("ab\1\2", 4));
    EXPECT_THROW(stream.ReadByte(), EStreamReadError);
    // Two of the 11 bytes are left here, too few for a four-byte value.
    stream.SetPosition(9);
    EXPECT_THROW(stream.ReadUInt32BE(), EStreamReadError);
}

TEST(ExtMemStream, SkipIsClamped)
{
    TqzExtMemStream stream;
    stream.WriteString("12345");
    stream.SetPosition(2);
    stream.Skip(2);
    EXPECT_EQ(stream.Position(), 4);
    // 4 + 10 would be 14, so the position stops at the size, 5.
    stream.Skip(10);
    EXPECT_EQ(stream.Position(), 5);
    stream.Skip(-3);
    EXPECT_EQ(stream.Position(), 2);
    stream.Skip(-10);
    EXPECT_EQ(stream.Position(), 0);
}

TEST(ExtMemStream, PadToFour)
{
    const struct {
        int size;
        int64_t padded, pad;
    } cases[] = {{5, 8, 3}, {8, 8, 0}, {0, 0, 0}, {7, 8, 1}, {6, 8, 2}};
    for (const auto& c : cases) {
        TqzExtMemStream stream;
        stream.WriteString(std::string(static_cast<size_t>(c.size), 'x'));
        // Padding must go to the end of the data wherever the position is. From 0, a stream of 5
        // bytes gets 3 zeros and ends at position 8.
        stream.SetPosition(0);
        stream.PadToFour();
        EXPECT_EQ(stream.Size(), c.padded) << c.size;
        EXPECT_EQ(stream.PadCount(), c.pad) << c.size;
        EXPECT_EQ(stream.Position(), c.padded) << c.size;
        EXPECT_EQ(stream.View().substr(static_cast<size_t>(c.size)), std::string(static_cast<size_t>(c.pad), '\0'));
    }
}

} // namespace
