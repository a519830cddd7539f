#pragma once

// JPEG data re-coded without touching a single coefficient: the same image, decoded to the same
// pixels by every decoder, with Huffman tables made for it and, where that alone gains nothing,
// its scans laid out progressively.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

// jpeg re-coded losslessly, or nothing when it is no smaller than jpeg or when
// libjpeg cannot read it without complaint (damaged data stays exactly as it was). The markers
// that change how the data decodes (JFIF, and Adobe's with its colour transform) are written
// as the input had them.
std::optional<std::string> RecodeJpegLosslessly(std::string_view jpeg);

// The bytes of coefficients that re-coding jpeg holds whole, from its header; nothing when the
// header cannot be read.
std::optional<size_t> JpegCoefficientBytes(std::string_view jpeg);

}  // namespace qz
