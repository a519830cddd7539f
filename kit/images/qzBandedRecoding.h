#pragma once

// Lossless re-coding of an image too large to hold whole within the save's budget: its rows are
// read twice in bands, once to learn which exact reductions every sample allows and once to write
// them, predicted and deflated as they come.

#include "MemoryBudget.h"
#include "qzImageRecoding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

// size bytes of the image's rows from offset on (fewer at the end), valid until the next call.
using TRowReader = std::function<std::string_view(size_t offset, size_t size)>;

// RecodeImage's form for rows of samples (not JPEG data), made band by band: gray for colour
// pixels that are all gray and fewer bits where every sample survives them, as RecodeImage finds,
// but never a palette, which would need every colour first. At the smallest level, rows whose
// packed form fits twice in work are gathered and deflated as RecodeImage deflates them; others
// are deflated at level as they come, the smallest level waiting for its memory from work.
// Nothing when the result is no smaller than encoded, deflating again does not pay, or the rows
// are shorter than the image.
std::optional<TRecodedImage> RecodeImageInBands(const TImageDescription& image, const TRowReader& rows,
                                                size_t encoded, uint8_t level, TMemoryBudget* work);

}  // namespace qz
