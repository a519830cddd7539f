#pragma once

// Keeping freed memory in the process for the next allocation rather than handing it back to
// the system. A save works through images and streams one after the other, in buffers of tens of
// megabytes of much the same sizes; memory handed back comes back page by page, each page
// faulted in and zeroed again, which on a virtual machine costs as much as the work on the data.
//
// A process-wide setting, like the signal handlers: the command line, which runs one job and
// exits, asks for it at start; a long-lived host leaves the allocator as it is.

namespace qz {

void KeepFreedMemoryForReuse();

}  // namespace qz
