#pragma once

// The byte classes of PDF syntax: white space ends a token and separates tokens, a delimiter
// ends a token and may start the next one. The tokenizer and the scan that rebuilds a damaged
// file both go by these.

#include <array>
#include <cstdint>

namespace qz {

namespace syntax_detail {

enum : uint8_t { kWhitespace = 1, kDelimiter = 2 };

constexpr std::array<uint8_t, 256> makeByteClasses()
{
    std::array<uint8_t, 256> classes{};
    for (unsigned char c : {'\0', '\t', '\n', '\f', '\r', ' '})
        classes[c] = kWhitespace | kDelimiter;
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
        classes[c] = kDelimiter;
    return classes;
}

inline constexpr std::array<uint8_t, 256> kByteClasses = makeByteClasses();

}  // namespace syntax_detail

// NUL, tab, line feed, form feed, carriage return and space.
constexpr bool IsPDFWhitespace(char c)
{
    return (syntax_detail::kByteClasses[static_cast<unsigned char>(c)] & syntax_detail::kWhitespace) != 0;
}

// White space, and ( ) < > [ ] { } / %.
constexpr bool IsPDFDelimiter(char c)
{
    return (syntax_detail::kByteClasses[static_cast<unsigned char>(c)] & syntax_detail::kDelimiter) != 0;
}

constexpr bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace qz
