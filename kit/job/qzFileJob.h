#pragma once

// The work on one file of a run, the same whether it is the only one or one of many and whichever
// front end asked: open it, then describe it (info) or write its new form.

#include "qzJobOutcome.h"
#include "qzJobSettings.h"
#include "qzRunPlan.h"

#include <ostream>
#include <string>

namespace qz {

// Works on item; every error ends in a failed outcome that still tells what was known of the
// file. A password question given up skips the file.
TJobOutcome RunFileJob(const TJobItem& item, const TJobSettings& settings, const TJobEvents& events,
                       std::ostream& standardOutput);

// An error's message without a leading "INPUT": that names the file, which the outcome names
// anyway.
std::string ReasonFor(const std::string& message, const std::string& input);

}  // namespace qz
