#pragma once

// The two layers of Type 1 encryption: eexec over the private part of the program, and the
// charstring encryption over each glyph and subroutine. Both are the same byte cipher with
// different keys, followed by bytes of no meaning (4 for eexec, lenIV for charstrings).

#include <string>
#include <string_view>

namespace qz {

// The private part's plain text. The cipher text is binary, or hexadecimal when its first four
// bytes are hexadecimal digits (whitespace between hexadecimal digits is skipped).
std::string DecryptEexec(std::string_view encrypted);

// A charstring's plain bytes; lenIV < 0 means the charstrings are not encrypted.
std::string DecryptCharstring(std::string_view encrypted, int lenIV);

// The inverse operations, with the leading bytes given as zeros (tests build programs with them).
std::string EncryptEexec(std::string_view plain);
std::string EncryptCharstring(std::string_view plain, int lenIV);

}  // namespace qz
