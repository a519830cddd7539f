#pragma once

// Byte-string helpers of PDF syntax: literal-string escapes, hexadecimal text and integer
// parsing. Everything works on 8-bit byte strings and raises nothing of its own.

#include "qzEnumSet.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using TqzByteArray = std::vector<uint8_t>;

// Replaces backspace, tab, line feed, form feed, carriage return, "(", ")" and "\" by their
// two-character escapes; every other byte is copied.
std::string EscapeString(std::string_view s);

// Resolves the escapes of a literal string's inside (without its parentheses): the escape pairs,
// one to three octal digits (value modulo 256); a backslash before anything else is kept.
std::string UnescapeString(std::string_view s);

// Two upper-case hexadecimal digits per byte.
std::string BytesToHex(std::string_view s);

// True when every character is a hexadecimal digit (also for the empty string).
bool IsHexText(std::string_view s);

// One or two hexadecimal digits to their value. Fails (b = 0) when s is not hexadecimal text
// or is longer than two digits.
bool HexPairToByte(std::string_view s, uint8_t& b);

// Hexadecimal text to bytes, two digits a byte; every non-digit character is skipped. A final
// digit without a partner is read as if followed by 0 ("4" gives 0x40).
std::string HexToBytes(std::string_view s);
TqzByteArray HexToByteArray(std::string_view s);

// One to three octal digits to a byte (the value modulo 256); a non-octal character gives 0.
uint8_t OctalToByte(std::string_view s);

// Leading spaces, an optional sign, then decimal digits: PDF writes integers in no other base.
// The whole string must be used and the value must fit in 32 bits.
bool TryParseInteger(std::string_view s, int32_t& n);
// The same parsing for values that fit in 64 bits.
bool TryParseInteger(std::string_view s, int64_t& n);
