/*
 * Computes MD5 over input that arrives in pieces, keeping less than one block of leftover bytes
 * between calls. MD5Start comes first, MD5Add runs transform on each full 64-byte block, and
 * MD5Finish sends padding and length through MD5Add before it reads the digest from the chaining
 * words. BitCount also gives the fill position in Block, so the two must stay in step. MD5Of runs
 * the whole sequence over a list of parts.
 */
#include "qzMD5.h"

#include <cstring>

namespace {

constexpr size_t kBlockSize = 64;
constexpr size_t kLengthOffset = 56;  // where the bit count goes in the last block

// Per-step shift amounts and additive constants of RFC 1321.
constexpr uint32_t kShifts[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// count must be 1 to 31, since 0 would shift by 32, which is undefined; kShifts holds 4 to 23.
uint32_t rotateLeft(uint32_t value, uint32_t count)
{
    return value << count | value >> (32 - count);
}

void transform(uint32_t state[4], const uint8_t block[kBlockSize])
{
    uint32_t words[16];
    // Assembles words low byte first whatever the host's byte order or the block's alignment:
    // bytes 01 02 03 04 give 0x04030201.
    for (size_t i = 0; i < 16; ++i)
        words[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 | uint32_t{block[4 * i + 2]} << 16 |
                   uint32_t{block[4 * i + 3]} << 24;

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (uint32_t step = 0; step < 64; ++step) {
        uint32_t mixed = 0;
        uint32_t word = 0;
        // Four rounds of 16 steps. The factors 5, 3 and 7 are odd, so each round reads each of the
        // 16 words once; step 16 takes word (5 * 16 + 1) % 16 = 1.
        switch (step / 16) {
        case 0:
            mixed = (b & c) | (~b & d);
            word = step;
            break;
        case 1:
            mixed = (d & b) | (~d & c);
            word = (5 * step + 1) % 16;
            break;
        case 2:
            mixed = b ^ c ^ d;
            word = (3 * step + 5) % 16;
            break;
        default:
            mixed = c ^ (b | ~d);
            word = (7 * step) % 16;
            break;
        }
        // Needs the old a and b, so it is computed before the variables move along. Sums wrap
        // modulo 2^32, as MD5 requires.
        const uint32_t next = b + rotateLeft(a + mixed + kSines[step] + words[word], kShifts[step]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void MD5Start(TqzMD5Context& context)
{
    context.State[0] = 0x67452301;
    context.State[1] = 0xefcdab89;
    context.State[2] = 0x98badcfe;
    context.State[3] = 0x10325476;
    context.BitCount = 0;
    std::memset(context.Block, 0, sizeof context.Block);
}

void MD5Add(TqzMD5Context& context, const void* bytes, size_t count)
{
    if (count == 0)
        return;  // an empty part may come without memory behind it
    const auto* input = static_cast<const uint8_t*>(bytes);
    // Must be read before BitCount grows: 592 bits are 74 bytes, so 10 bytes wait in Block.
    size_t filled = static_cast<size_t>(context.BitCount / 8 % kBlockSize);
    context.BitCount += uint64_t{count} * 8;
    if (filled > 0) {
        // With 60 bytes waiting and 10 arriving, 4 complete the block and 6 go on to the code
        // below.
        const size_t taken = count < kBlockSize - filled ? count : kBlockSize - filled;
        std::memcpy(context.Block + filled, input, taken);
        input += taken;
        count -= taken;
        filled += taken;
        if (filled < kBlockSize)
            return;
        transform(context.State, context.Block);
    }
    for (; count >= kBlockSize; input += kBlockSize, count -= kBlockSize)
        transform(context.State, input);
    // Block is free here: it was empty or has just been transformed, so the rest goes to its
    // start.
    if (count > 0)
        std::memcpy(context.Block, input, count);
}

TqzMD5Digest MD5Finish(TqzMD5Context& context)
{
    // Saved first, because the MD5Add below counts the padding too and the digest needs the length
    // of the message alone.
    const uint64_t bitCount = context.BitCount;
    const size_t filled = static_cast<size_t>(bitCount / 8 % kBlockSize);
    // Between 1 and 64, so the 0x80 marker has room and the tail ends on a block boundary: 55
    // waiting bytes take 1, while 56 take 64 and run into another block.
    const size_t padding = filled < kLengthOffset ? kLengthOffset - filled : kBlockSize + kLengthOffset - filled;
    uint8_t tail[kBlockSize + 8] = {0x80};
    for (size_t i = 0; i < 8; ++i)
        tail[padding + i] = static_cast<uint8_t>(bitCount >> (8 * i));
    MD5Add(context, tail, padding + 8);

    TqzMD5Digest digest{};
    for (size_t i = 0; i < 16; ++i)
        digest[i] = static_cast<uint8_t>(context.State[i / 4] >> (8 * (i % 4)));
    // A wiped context is not a started one; it needs MD5Start before it is used again.
    std::memset(&context, 0, sizeof context);
    return digest;
}

namespace qz {

TqzMD5Digest MD5Of(std::initializer_list<std::string_view> parts)
{
    TqzMD5Context context;
    MD5Start(context);
    // Nothing separates the parts: "ab", "c" and "a", "bc" give the same digest.
    for (std::string_view part : parts)
        MD5Add(context, part.data(), part.size());
    return MD5Finish(context);
}

}  // namespace qz
