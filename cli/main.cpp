// brevlet-cli: Brevlet's command-line front end.

#include "Commands.h"

#include "InterruptCleanup.h"

#include <malloc.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Buffers of this size and more (an image's pixels, rows, coded forms) are mapped on their own.
constexpr int kOwnMappingBytes = 4 << 20;

}  // namespace

int main(int argc, char** argv)
{
    // Each such buffer then goes back to the system when it is freed: glibc otherwise raises this
    // bound to the largest buffer freed and keeps the freed memory, so that the peaks of image work
    // on several threads add up in the process's size long after the work gave them back.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    qz::RemoveInterruptedFilesOnSignals();
    // A reader that went away is reported as a failed write, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return qz::cli::RunCommandLine(args, std::cout, std::cerr);
}
