// MD5 against RFC 1321's test suite and RC4 against published vectors.

#include <gtest/gtest.h>

#include "Exception.h"
#include "qzMD5.h"
#include "qzRC4.h"
#include "qzUtils.h"

#include <string>
#include <vector>

namespace {

// The digest is an array of raw bytes; BytesToHex gives upper-case digits, which is why the
// expected values are written that way.
std::string hexOf(const TqzMD5Digest& digest)
{
    return BytesToHex(qz::BytesView(digest.data(), digest.size()));
}

struct DigestCase {
    std::string Message;
    std::string Digest;
};

TEST(MD5, MatchesTheRfc1321TestSuite)
{
    const DigestCase cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const DigestCase& c : cases)
        EXPECT_EQ(hexOf(qz::MD5Of({c.Message})), c.Digest) << '"' << c.Message << '"';
}

TEST(MD5, GivesTheSameDigestHoweverTheBytesAreSplit)
{
    // The product passes 255 from i = 37 on and the cast keeps its low byte, so the message holds
    // byte values of the whole range, zero included.
    std::string message;
    for (int i = 0; i < 300; ++i)
        message += static_cast<char>(i * 7);
    const TqzMD5Digest whole = qz::MD5Of({message});
    // MD5 works on blocks of 64 bytes. Pieces of 63, 64 and 65 end just before, on and just after
    // a block's edge, and 200 covers more than one block in a single call.
    for (size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
        TqzMD5Context context;
        MD5Start(context);
        // An empty piece must leave the digest as it is.
        MD5Add(context, message.data(), 0);
        for (size_t at = 0; at < message.size(); at += piece)
            MD5Add(context, message.data() + at, std::min(piece, message.size() - at));
        EXPECT_EQ(MD5Finish(context), whole) << "pieces of " << piece;
        EXPECT_EQ(context.State[0], 0u) << "the context is wiped";
    }
}

// RC4InPlace overwrites its data, so the text is taken by value and the caller's string stays
// intact for the comparison.
std::string rc4(std::string key, std::string data)
{
    qz::RC4InPlace(reinterpret_cast<const uint8_t*>(key.data()), key.size(), reinterpret_cast<uint8_t*>(data.data()),
                   data.size());
    return data;
}

TEST(RC4, MatchesPublishedVectorsAndUndoesItself)
{
    const struct {
        std::string Key, Plain, Cipher;
    } cases[] = {
        {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
        {"Wiki", "pedia", "1021BF0420"},
        {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
    };
    // RC4 combines the data with a key stream by XOR, so a second run with the same key gives the
    // plain text back.
    for (const auto& c : cases) {
        const std::string cipher = rc4(c.Key, c.Plain);
        EXPECT_EQ(BytesToHex(cipher), c.Cipher) << c.Key;
        EXPECT_EQ(rc4(c.Key, cipher), c.Plain) << c.Key;
    }
}

TEST(RC4, AcceptsKeysOfOneTo256Bytes)
{
    TqzRC4State state;
    // One byte longer than the longest valid key, so that the pointer covers the refused length of
    // 257 too.
    const std::vector<uint8_t> key(257, 0x5A);
    for (size_t length : {1u, 5u, 16u, 256u})
        EXPECT_NO_THROW(RC4Setup(state, key.data(), length)) << length;
    for (size_t length : {0u, 257u}) {
        try {
            RC4Setup(state, key.data(), length);
            FAIL() << "a key of " << length << " bytes was accepted";
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), "RC4: Invalid key length");
        }
    }
}

}  // namespace
