#pragma once

#include "CommandLine.h"

#include <ostream>
#include <string>
#include <vector>

namespace qz::cli {

// Runs one parsed command. Results go to out; a failure is reported on err as one line
// "brevlet-cli: MESSAGE". Returns the exit status: 0 done, 1 the work failed.
int RunCommand(const TCommandLine& line, std::ostream& out, std::ostream& err);

// The whole program for the arguments after its name: parses them (a usage error gives status
// 2 with a hint on err), then runs the command.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qz::cli
