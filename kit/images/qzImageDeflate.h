#pragma once

// Rows of image samples deflated at the smallest level: which of libdeflate's levels serves them,
// and whether deflating them again pays at all, judged on a band of rows before the whole image
// is worked on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz {

struct TDeflatedRows {
    std::string Data;  // zlib-format data
    int32_t Level = 0; // the libdeflate level that made it
};

// rows deflated (through the PNG predictors when predicted is true, one tag byte a row), or
// nothing where a band of them shows Deflate cannot bring the image clearly below encoded bytes.
std::optional<TDeflatedRows> DeflateImageRows(std::string_view rows, size_t rowBytes, size_t bytesPerPixel,
                                              bool predicted, size_t encoded);

// For rows too large to try whole: the bands of rows (first row, row count) a sample of them is
// made of, and the libdeflate level that sample chooses for all totalBytes of them, or nothing
// where it shows Deflate cannot bring them clearly below encoded bytes.
std::vector<std::pair<size_t, size_t>> SampleBands(size_t rowCount, size_t rowBytes);
std::optional<int32_t> DeflateLevelForRows(std::string_view sample, size_t rowBytes, size_t bytesPerPixel,
                                           bool predicted, size_t totalBytes, size_t encoded);

}  // namespace qz
