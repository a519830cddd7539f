#pragma once

// The work on one file, the same whether it is the only one or one of many: loading it (with
// the password given), and either describing it (info) or writing its new form.

#include "CommandLine.h"
#include "JsonText.h"
#include "OutputTarget.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace qz::cli {

enum class TFileStatus { Ok, Failed, Skipped };

// What happened to one file, for the text report and for --json.
struct TFileReport {
    std::string Input;
    std::optional<std::string> Output;  // the file written; absent when none was
    TFileStatus Status = TFileStatus::Ok;
    std::string Message;                // why it failed or was skipped
    std::optional<int64_t> BytesIn;
    std::optional<int64_t> BytesOut;
    std::optional<std::string> ImageSavings;  // "images: ..." when the save worked on images
    std::optional<std::string> FontSavings;   // "fonts: ..." when the save converted fonts
    double Seconds = 0;
    std::optional<int64_t> Pages;
    std::optional<TJsonObject> Encryption;  // of the input; absent when it is not encrypted
    std::string Description;                // info: the lines it prints
    TJsonObject Facts;                      // info: the same for --json
    bool HintPassword = false;              // the failure was the password's
    bool HintForce = false;                 // the failure was a read-only output's
};

// What every file of a run shares.
struct TFileContext {
    const TCommandLine& Line;
    std::optional<std::string> Password;
    size_t SaveWorkers = 0;  // 0: the document's own choice, one a core
    std::ostream& StandardOutput;
    // Called from the thread working on the file.
    std::function<void(const std::string& input, const std::string& warning)> OnWarning;
    // The single form's progress line; empty when none is shown.
    std::function<void(int64_t done, int64_t total)> OnProgress;
};

// One file to work on. Target is where compress and decompress write; for --in-place it is the
// file actually read, known only once it is loaded.
struct TFileJob {
    std::string Input;
    std::optional<TOutputTarget> Target;
    bool InPlace = false;
    std::string Skip;     // why the file is passed over, or empty
    std::string Failure;  // why it cannot be worked on, or empty
};

// Runs the command on one file, filling report as facts become known, so that a file that fails
// part-way still tells what it was. Errors propagate as exceptions; Report catches them.
void WorkOnFile(const TFileContext& context, const TFileJob& job, TFileReport& report);

// WorkOnFile that reports a failure as a failed file rather than throwing.
TFileReport Report(const TFileContext& context, const TFileJob& job);

// "1000==>800 bytes (-20.0%)": both sizes and how much smaller (or larger) the second is.
std::string SizeText(int64_t inputSize, int64_t outputSize);

// The failure's message without the leading "INPUT": that names the file, which the report
// names anyway.
std::string ReasonFor(const std::string& message, const std::string& input);

}  // namespace qz::cli
