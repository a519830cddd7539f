// brevlet-cli: Brevlet's command-line front end.

#include "Commands.h"

#include "FreedMemory.h"
#include "InterruptCleanup.h"

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    qz::ReturnLargeBuffersWhenFreed();
    qz::RemoveInterruptedFilesOnSignals();
    // A reader that went away is reported as a failed write, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return qz::cli::RunCommandLine(args, std::cout, std::cerr);
}
