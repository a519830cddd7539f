#include "qzFastInflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>

namespace qz {
namespace {

// Most streams inflate to a few times their size; the buffer doubles from this guess.
constexpr size_t kFirstGuessPerByte = 4;
constexpr size_t kSmallestBuffer = 64 * 1024;
// Each thread keeps its buffer for the next stream up to this size; a larger one is given back
// once used, so that one huge stream does not stay in memory for the rest of a save.
constexpr size_t kLargestKeptBuffer = size_t{4} << 20;

struct DecompressorRelease {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

struct ThreadBuffer {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;

    void EnsureSize(size_t wanted)
    {
        if (size >= wanted)
            return;
        bytes.reset();
        bytes = std::make_unique_for_overwrite<char[]>(wanted);
        size = wanted;
    }
    void ShrinkWhenLarge()
    {
        if (size > kLargestKeptBuffer) {
            bytes.reset();
            size = 0;
        }
    }
};

} // namespace

std::optional<std::string> InflateWhole(std::string_view data, size_t limit)
{
    thread_local const std::unique_ptr<libdeflate_decompressor, DecompressorRelease> decompressor(
        libdeflate_alloc_decompressor());
    thread_local ThreadBuffer buffer;
    if (!decompressor || limit == 0)
        return std::nullopt;

    std::optional<std::string> inflated;
    size_t room = std::min(limit, std::max(kSmallestBuffer, data.size() * kFirstGuessPerByte));
    for (;;) {
        buffer.EnsureSize(room);
        room = std::min(buffer.size, limit);
        size_t used = 0;
        size_t produced = 0;
        const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor.get(), data.data(), data.size(),
                                                                       buffer.bytes.get(), room, &used, &produced);
        if (result == LIBDEFLATE_SUCCESS)
            inflated.emplace(buffer.bytes.get(), produced);
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room == limit)
            break;
        room = room > limit / 2 ? limit : room * 2;
    }
    buffer.ShrinkWhenLarge();
    return inflated;
}

} // namespace qz
