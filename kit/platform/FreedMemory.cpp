#include "FreedMemory.h"

#include <cstdlib>  // defines __GLIBC__ under glibc
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace qz {

namespace {

// Buffers of this size and more (an image's pixels, rows, coded forms) are mapped on their own.
constexpr int kOwnMappingBytes = 4 << 20;

}  // namespace

void ReturnLargeBuffersWhenFreed()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
}

}  // namespace qz
