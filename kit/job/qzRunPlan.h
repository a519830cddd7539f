#pragma once

// Where each input of a run is written: one file, a file of the same name in an output folder,
// or the input itself in place. Two inputs that would write the same file are not both worked
// on, and no copy replaces its own input.

#include "qzJobOutcome.h"
#include "qzOutputTarget.h"
#include "qzRunInputs.h"

#include <optional>
#include <string>
#include <vector>

namespace qz {

// One file to work on. Target is where it is written; for in-place work it is the file actually
// read, known only once it is loaded.
struct TJobItem {
    std::string Input;
    std::optional<TOutputTarget> Target;
    bool InPlace = false;
    std::string Skip;     // why the file is passed over, or empty
    std::string Failure;  // why it cannot be worked on, or empty
    TJobHint Hint = TJobHint::None;       // what the failure asks of the user
    bool MakesFolder = false;  // an output folder mirrors the folders walked: it is made as needed
};

// Where the run's outputs go: exactly one of a folder (each input under its own name, Suffix
// before ".pdf"), one output, or in place.
struct TOutputPlan {
    std::optional<std::string> Folder;
    std::string Suffix;
    std::string Output;  // "-" is standard output
    bool InPlace = false;
};

std::vector<TJobItem> PlanRun(const std::vector<TBatchInput>& inputs, const TOutputPlan& outputs);

// Whether two names lead to one file: the same file when both exist, otherwise the same path
// once made absolute and its links resolved.
bool SameFile(const std::string& first, const std::string& second);

}  // namespace qz
