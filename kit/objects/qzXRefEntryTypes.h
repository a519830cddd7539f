#pragma once

#include <cstdint>

namespace qz {

// The first field of a row in a cross-reference stream: what kind of entry the row is.
enum XRefEntryType : uint8_t {
    xeFree = 0,
    xeInFile = 1,    // second field: the object's offset in the file
    xePacked = 2,    // second field: the object stream's number; third: the index in it
};

} // namespace qz
