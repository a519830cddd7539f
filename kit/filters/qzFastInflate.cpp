#include "qzFastInflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>

namespace qz {
namespace {

// Most streams inflate to a few times their size; the buffer doubles from this guess.
constexpr size_t kFirstGuessPerByte = 4;
constexpr size_t kSmallestBuffer = 64 * 1024;
// Each thread keeps its buffer for the next stream up to this size, outside any budget; a larger
// one is counted against the budget while it is used and given back afterwards.
constexpr size_t kLargestKeptBuffer = size_t{1} << 20;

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

bool InflateWhole(std::string_view data, size_t limit, TMemoryBudget* budget,
                  const std::function<void(std::string_view inflated)>& use)
{
    thread_local const std::unique_ptr<libdeflate_decompressor, DecompressorRelease> decompressor(
        libdeflate_alloc_decompressor());
    thread_local ThreadBuffer buffer;
    if (!decompressor || limit == 0)
        return false;

    TBudgetShare share(budget);
    struct Shrink {
        ThreadBuffer& buffer;
        ~Shrink() { buffer.ShrinkWhenLarge(); }
    } shrinkAfter{buffer};
    size_t room = std::min(limit, std::max(kSmallestBuffer, data.size() * kFirstGuessPerByte));
    for (;;) {
        if (room > kLargestKeptBuffer && !share.GrowTo(room))
            return false;
        buffer.EnsureSize(room);
        size_t used = 0;
        size_t produced = 0;
        const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor.get(), data.data(), data.size(),
                                                                       buffer.bytes.get(), room, &used, &produced);
        if (result == LIBDEFLATE_SUCCESS) {
            use(std::string_view(buffer.bytes.get(), produced));
            return true;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room == limit)
            return false;
        room = room > limit / 2 ? limit : room * 2;
    }
}

} // namespace qz
