#pragma once

// What a save re-encodes streams with: the algorithm and its level, by the codes the document's
// compression settings hold.

#include <cstdint>

namespace qz {

enum class TAlgorithm : uint8_t { Flate = 0, RunLength = 1 };
// Smallest is libdeflate at its strongest, after the four zlib levels.
enum class TLevel : uint8_t { None = 0, Fastest = 1, Default = 2, Maximum = 3, Smallest = 4 };
// The zlib level each level code below Smallest stands for; libdeflate's level of the same number
// is alike in strength and faster.
inline constexpr int kZlibLevelOfCode[] = {0, 1, 6, 9};

}  // namespace qz
