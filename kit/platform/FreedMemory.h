#pragma once

// What the allocator does with large buffers once they are freed. A save works through images
// on several threads, in buffers of tens of megabytes; glibc raises its bound for buffers mapped
// on their own to the largest one freed and then keeps such buffers in the heap, so that the
// peaks of work on several threads add up in the process's size long after the work gave them
// back. Mapping them on their own hands each back to the system when it is freed, which keeps a
// save within its memory budget.
//
// A process-wide setting, like the signal handlers: the command line, which runs one job and
// exits, asks for it at start; a long-lived host leaves the allocator as it is.

namespace qz {

void ReturnLargeBuffersWhenFreed();

}  // namespace qz
