#pragma once

// The bounds that keep a damaged or hostile file from using up the stack, the memory or the time
// of a load or a save. Each is far above what real files need; passing one raises the kit's own
// error, which names the bound.

#include <algorithm>
#include <cstdint>

namespace qz {

// Arrays and dictionaries nested deeper than this are refused, so that neither reading nor
// any later walk over the values can run out of stack.
inline constexpr int kMaxNestingDepth = 500;

// Stream objects whose dictionaries lead to further stream objects (forms among the resources of
// forms, soft masks) are read inside each other; real files nest them a few levels deep.
inline constexpr int32_t kMaxStreamNesting = 256;

// Object numbers above this are refused, so that a damaged entry cannot make the table of
// entries grow without bound; it is the number of objects PDF readers are required to handle.
inline constexpr int32_t kLargestObjectNumber = 8'388'607;

// Below the largest object number, a file may use numbers up to its size in bytes (an object
// takes more than a byte even packed in a compressed object stream), and any file this many,
// so that a cross-reference entry far beyond what the file can hold allocates no huge table.
inline constexpr int32_t kObjectNumbersInAnyFile = 65'536;

// The largest object number a file of fileSize bytes may use.
constexpr int32_t LargestObjectNumberFor(int64_t fileSize)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(fileSize, kObjectNumbersInAnyFile, kLargestObjectNumber));
}

// The bytes one stream may decode to, through each of its filters; far above any real page
// resource, low enough to stop a decompression bomb before memory runs out.
inline constexpr int64_t kDefaultMaxInflatedSize = int64_t{2} << 30;

// The bytes all the streams decoded for one save, or for one load, may come to together.
inline constexpr int64_t kMaxDecodedBytesPerSave = int64_t{16} << 30;

// The memory a save or load holds stream data in before it turns to temporary files.
inline constexpr int64_t kDefaultMemoryBudget = int64_t{48} << 20;

// The longest string and name the reader takes (the escaped or hexadecimal form as written).
inline constexpr int64_t kMaxStringLength = int64_t{64} << 20;
inline constexpr int64_t kMaxNameLength = int64_t{8} << 20;

}  // namespace qz
