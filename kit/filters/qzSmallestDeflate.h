#pragma once

// The smallest lossless Flate data Brevlet writes: libdeflate at its strongest level, still
// plain zlib-format data that every reader inflates.

#include "qzCompressionChoice.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// The level code of the compression settings that asks for it.
inline constexpr uint8_t kSmallestLevelCode = static_cast<uint8_t>(TLevel::Smallest);

std::string DeflateSmallest(std::string_view data);

// libdeflate at one of its levels (1 to 12), for callers that weigh time against size.
std::string DeflateWithLibdeflate(std::string_view data, int level);

}  // namespace qz
