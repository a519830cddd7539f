#pragma once

// Byte strings shared by the filter tests: hex notation for expected encodings and
// a set of inputs with the shapes the codecs care about (runs, literals, zeros,
// every byte value, text, noise).

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Exception.h"

namespace qz::test {

// "00 41 80" -> the three bytes 00 41 80; spaces are ignored.
inline std::string FromHex(std::string_view hex)
{
    std::string bytes;
    int pending = -1;
    for (const char c : hex) {
        if (c == ' ')
            continue;
        const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (pending < 0) {
            pending = v;
        } else {
            bytes.push_back(static_cast<char>(pending << 4 | v));
            pending = -1;
        }
    }
    return bytes;
}

inline std::string ToHex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        if (!hex.empty())
            hex.push_back(' ');
        hex.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
        hex.push_back(kDigits[static_cast<unsigned char>(c) & 0x0F]);
    }
    return hex;
}

inline std::string RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Random mix of runs (1..300 copies) and literal stretches, so run boundaries fall everywhere.
inline std::string RunnyBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < count) {
        const size_t length = 1 + random() % (random() % 4 == 0 ? 300 : 4);
        bytes.append(length, static_cast<char>(random() % 3 == 0 ? 0 : random() & 0xFF));
    }
    bytes.resize(count);
    return bytes;
}

inline std::string AllByteValues()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

inline std::string PageText(size_t count)
{
    std::string text;
    for (int i = 0; text.size() < count; ++i)
        text += "BT /F1 12 Tf 72 " + std::to_string(700 - i % 600) + " Td (Line " + std::to_string(i) +
                " of the page) Tj ET\n";
    text.resize(count);
    return text;
}

// Named inputs for round trips over every codec.
inline std::vector<std::pair<std::string, std::string>> RoundTripInputs()
{
    return {
        {"empty", ""},
        {"one byte", "A"},
        {"one zero byte", std::string(1, '\0')},
        {"pair", "AA"},
        {"all byte values", AllByteValues()},
        {"zeros", std::string(1000, '\0')},
        {"long run", std::string(1000, 'x')},
        {"run of 129", std::string(129, 'x')},
        {"alternating pairs", []{ std::string s; for (int i = 0; i < 300; ++i) s += (i % 2 ? "ab" : "bb"); return s; }()},
        {"page text", PageText(20000)},
        {"random", RandomBytes(10007, 1)},
        {"runny", RunnyBytes(20011, 2)},
        {"runny 2", RunnyBytes(3001, 3)},
        {"sizes 1..9 tail", RandomBytes(9, 4)},
    };
}

}  // namespace qz::test

// Expects the statement to raise exactly the base exception class with the message.
#define EXPECT_BASE_EXCEPTION(statement, message)                                   \
    do {                                                                            \
        try {                                                                       \
            statement;                                                              \
            ADD_FAILURE() << "no exception, expected \"" << (message) << "\"";      \
        } catch (const Exception& e) {                                              \
            EXPECT_EQ(typeid(e), typeid(Exception)) << e.what();                    \
            EXPECT_EQ(std::string(e.what()), (message));                            \
        }                                                                           \
    } while (0)
