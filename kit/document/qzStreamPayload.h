#pragma once

// A stream's data on its way to the output: the bytes as loaded when the stream keeps them, or the
// bytes its stages made, in memory or in a temporary file.

#include "SpillBuffer.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace qz {

struct StreamPayload {
    std::string_view AsRead;            // the loaded data, which outlives the save
    std::unique_ptr<TSpillBuffer> Made; // when set, the data written instead

    size_t Size() const { return Made ? Made->Size() : AsRead.size(); }
    // The bytes from the first, in pieces.
    void ReadPieces(const std::function<void(std::string_view piece)>& use) const
    {
        if (Made)
            Made->ReadPieces(use);
        else if (!AsRead.empty())
            use(AsRead);
    }
};

}  // namespace qz
