#include "FreedMemory.h"

#include <cstdlib>  // defines __GLIBC__ under glibc
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace qz {

void KeepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    // Large blocks come from the heap rather than from mappings of their own, which are unmapped
    // when freed, and the top of the heap is never trimmed.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
#endif
}

}  // namespace qz
