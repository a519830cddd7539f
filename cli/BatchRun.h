#pragma once

// A run over many files: the files are worked on side by side, each reported as soon as it and
// those before it are done (so the report's order is the inputs' whatever the number of jobs),
// with a progress line on a terminal and a summary at the end.

#include "CommandLine.h"
#include "qzJobSettings.h"
#include "qzRunPlan.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qz::cli {

// Works on every item and reports on out (results) and err (failures, warnings, progress).
// Returns the exit status: 1 when a file failed, 3 when none did but some were read or written
// only in part, 0 otherwise.
int RunBatch(const TCommandLine& line, TJobSettings settings, const std::vector<TJobItem>& items, std::ostream& out,
             std::ostream& err);

// Files worked on at once, and stream workers for each file's save, for jobs files: together
// they keep every core busy without running more threads than cores.
struct TThreadShare {
    unsigned Files = 1;
    size_t SaveWorkers = 1;
};
TThreadShare ShareThreads(unsigned requestedJobs, unsigned cores, size_t jobs);

}  // namespace qz::cli
