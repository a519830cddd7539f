#pragma once

// Inflating a whole Flate buffer with libdeflate, which decodes about twice as fast as zlib but
// needs room for the whole result up front.

#include "MemoryBudget.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace qz {

// Inflates zlib data and hands the result to use in one piece; false, with nothing handed over,
// when libdeflate cannot finish it: damaged or truncated data, a result of more than limit bytes,
// or more room than budget grants (a thread keeps a little room of its own). Callers hand those to
// zlib, which yields what truncated data holds, says what is wrong with the rest and inflates in
// pieces. Bytes after the end of the data are ignored.
bool InflateWhole(std::string_view data, size_t limit, TMemoryBudget* budget,
                  const std::function<void(std::string_view inflated)>& use);

} // namespace qz
