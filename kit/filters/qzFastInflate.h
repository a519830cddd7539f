#pragma once

// Inflating a whole Flate buffer with libdeflate, which decodes about twice as fast as zlib but
// needs room for the whole result up front.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

// The inflated zlib data, or none when libdeflate cannot finish it: damaged or truncated data,
// or a result of more than limit bytes. Callers hand those to zlib, which yields what truncated
// data holds and says what is wrong with the rest. Bytes after the end of the data are ignored.
std::optional<std::string> InflateWhole(std::string_view data, size_t limit);

} // namespace qz
