#pragma once

// Small, independent encoders for building test streams. They are written plainly and apart
// from Brevlet's own filters, so a fault in those cannot hide itself by being made twice.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

#include <zlib.h>

namespace qz::test {

inline std::string EncodeFlate(const std::string& data, int level = Z_BEST_COMPRESSION) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

inline std::string EncodeASCIIHex(const std::string& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ">";
}

inline std::string EncodeASCII85(const std::string& data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 4) {
        size_t n = std::min<size_t>(4, data.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k)
            group = group << 8 | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
        if (n == 4 && group == 0) {
            out += 'z';
            continue;
        }
        char chars[5];
        for (int k = 4; k >= 0; --k) {
            chars[k] = static_cast<char>('!' + group % 85);
            group /= 85;
        }
        out.append(chars, n + 1);
    }
    return out + "~>";
}

// LZW as PDF writes it: 9 to 12-bit codes, a clear code first and whenever the table is nearly
// full, the end-of-data code last; with earlyChange the width grows one code early.
inline std::string EncodeLZW(const std::string& data, bool earlyChange = true) {
    const int early = earlyChange ? 1 : 0;
    std::map<std::string, int> table;
    int next = 0;
    int width = 9;
    uint32_t buffer = 0;
    int bits = 0;
    std::string out;
    auto emit = [&](int code) {
        buffer = buffer << width | static_cast<uint32_t>(code);
        bits += width;
        while (bits >= 8) {
            out += static_cast<char>(buffer >> (bits - 8) & 0xFF);
            bits -= 8;
        }
    };
    auto reset = [&] {
        table.clear();
        for (int c = 0; c < 256; ++c) table[std::string(1, static_cast<char>(c))] = c;
        next = 258;
        width = 9;
    };
    reset();
    emit(256);
    std::string w;
    for (char c : data) {
        std::string wc = w + c;
        if (table.count(wc)) {
            w = wc;
            continue;
        }
        emit(table[w]);
        table[wc] = next++;
        // The decoder learns each entry one code later, and widens when its own count says so.
        if (next - 1 + early >= (1 << width) && width < 12) ++width;
        if (next >= 4094) {
            emit(256);
            reset();
        }
        w = std::string(1, c);
    }
    if (!w.empty()) {
        emit(table[w]);
        if (next + early >= (1 << width) && width < 12) ++width;
    }
    emit(257);
    if (bits > 0) out += static_cast<char>(buffer << (8 - bits) & 0xFF);
    return out;
}

// Literal runs only: a valid encoding that every decoder must take.
inline std::string EncodeRunLength(const std::string& data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 128) {
        size_t n = std::min<size_t>(128, data.size() - i);
        out += static_cast<char>(n - 1);
        out.append(data, i, n);
    }
    return out + static_cast<char>(128);
}

// PNG row prediction; the row tags None, Sub, Up, Average and Paeth are used in turn.
inline std::string PredictPng(const std::string& pixels, int columns, int bytesPerPixel) {
    const size_t rowSize = static_cast<size_t>(columns) * static_cast<size_t>(bytesPerPixel);
    const size_t bpp = static_cast<size_t>(bytesPerPixel);
    std::string out;
    for (size_t row = 0; row * rowSize < pixels.size(); ++row) {
        const int tag = static_cast<int>(row % 5);
        out += static_cast<char>(tag);
        auto at = [&](size_t r, size_t x) -> int {
            return static_cast<unsigned char>(pixels[r * rowSize + x]);
        };
        for (size_t x = 0; x < rowSize; ++x) {
            int left = x >= bpp ? at(row, x - bpp) : 0;
            int up = row > 0 ? at(row - 1, x) : 0;
            int upLeft = row > 0 && x >= bpp ? at(row - 1, x - bpp) : 0;
            int predicted = 0;
            switch (tag) {
            case 1: predicted = left; break;
            case 2: predicted = up; break;
            case 3: predicted = (left + up) / 2; break;
            case 4: {
                int p = left + up - upLeft;
                int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
                predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
                break;
            }
            default: break;
            }
            out += static_cast<char>((at(row, x) - predicted) & 0xFF);
        }
    }
    return out;
}

// TIFF predictor 2 for 8-bit components.
inline std::string PredictTiff(const std::string& pixels, int columns, int components) {
    const size_t rowSize = static_cast<size_t>(columns) * static_cast<size_t>(components);
    std::string out = pixels;
    for (size_t start = 0; start < pixels.size(); start += rowSize)
        for (size_t x = static_cast<size_t>(components); x < rowSize; ++x)
            out[start + x] = static_cast<char>(pixels[start + x] - pixels[start + x - static_cast<size_t>(components)]);
    return out;
}

}  // namespace qz::test
