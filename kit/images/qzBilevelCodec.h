#pragma once

// CCITT Group 4 (T.6) encoding of bilevel rows through libtiff, as /CCITTFaxDecode reads them.

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// packedRows are rows of 1-bit pixels, each starting on a byte boundary, in which a 1 bit is
// black: the data is read back right with /K -1 and /BlackIs1 true. Raises Exception when
// libtiff fails.
std::string EncodeG4(std::string_view packedRows, int32_t width, int32_t height);

}  // namespace qz
