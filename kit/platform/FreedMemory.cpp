#include "FreedMemory.h"

#include <cstdlib>  // defines __GLIBC__ under glibc
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace qz {

namespace {

// Buffers of this size and more (an image's pixels, rows, coded forms) are mapped on their own.
constexpr int kOwnMappingBytes = 4 << 20;
// Free memory at the top of a heap is kept up to this size. Fixing the bound above also fixes
// this one at glibc's 128 KB, and then every buffer of a megabyte or two that an image's work
// frees and asks for again went back to the system and was faulted in anew: a third of the time
// of reducing a colour scan.
constexpr int kKeptFreeBytes = 8 << 20;

}  // namespace

void ReturnLargeBuffersWhenFreed()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
#endif
}

}  // namespace qz
