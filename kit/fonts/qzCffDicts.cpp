/*
 * Finds DICT entries by Type 1 key and appends operands and operators to a byte string. The
 * functions keep no state and add only at the end, so the caller sets the order: in a CFF DICT the
 * operands come first and their operator follows. Number operands take the shortest integer form
 * that holds them, or a decimal real.
 */
#include "qzCffDicts.h"

namespace qz {

const TqzCffKey* CffKeyNamed(std::string_view name)
{
    for (const TqzCffKey& key : kCffKeys)
        if (key.Name == name)
            return &key;
    return nullptr;
}

void AppendDictInt32(std::string& out, int32_t value)
{
    // The unsigned copy makes the shifts give two's-complement bytes, highest first: -2 becomes
    // 29, FF, FF, FF, FE.
    auto u = static_cast<uint32_t>(value);
    out.push_back(29);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((u >> shift) & 0xFF));
}

void AppendDictNumber(std::string& out, const TqzDecimal& value)
{
    if (auto integer = value.Integer(); integer && *integer >= INT32_MIN && *integer <= INT32_MAX) {
        int64_t v = *integer;
        // 1000 takes two bytes, 892 / 256 + 247 = 250 and 892 % 256 = 124; -1000 takes 254 and
        // 124.
        if (v >= -107 && v <= 107) {
            out.push_back(static_cast<char>(v + 139));
        } else if (v >= 108 && v <= 1131) {
            out.push_back(static_cast<char>((v - 108) / 256 + 247));
            out.push_back(static_cast<char>((v - 108) % 256));
        } else if (v >= -1131 && v <= -108) {
            out.push_back(static_cast<char>((-v - 108) / 256 + 251));
            out.push_back(static_cast<char>((-v - 108) % 256));
        } else if (v >= -32768 && v <= 32767) {
            out.push_back(28);
            out.push_back(static_cast<char>((v >> 8) & 0xFF));
            out.push_back(static_cast<char>(v & 0xFF));
        } else {
            AppendDictInt32(out, static_cast<int32_t>(v));
        }
        return;
    }
    // Digits, then E- and the exponent's digits: nibbles 0-9, b (E), c (E-), e (minus), f (end).
    std::string nibbles;
    int64_t digits = value.Digits;
    if (digits < 0) {
        nibbles.push_back(0xe);
        digits = -digits;
    }
    for (char ch : std::to_string(digits))
        nibbles.push_back(static_cast<char>(ch - '0'));
    if (value.Exponent != 0) {
        nibbles.push_back(value.Exponent < 0 ? 0xc : 0xb);
        for (char ch : std::to_string(value.Exponent < 0 ? -value.Exponent : value.Exponent))
            nibbles.push_back(static_cast<char>(ch - '0'));
    }
    // 6 with exponent -2 gives the nibbles 6 c 2 f. With a minus there are five, e 6 c 2 f, so a
    // second f fills the last byte.
    nibbles.push_back(0xf);
    if (nibbles.size() % 2)
        nibbles.push_back(0xf);
    out.push_back(30);
    for (size_t i = 0; i < nibbles.size(); i += 2)
        out.push_back(static_cast<char>((nibbles[i] << 4) | nibbles[i + 1]));
}

void AppendDictOperator(std::string& out, int op)
{
    if (op >= 1200) {
        out.push_back(12);
        out.push_back(static_cast<char>(op - 1200));
    } else {
        out.push_back(static_cast<char>(op));
    }
}

}  // namespace qz
