#pragma once

// A file's outcome as the command line tells it: info's description, and the JSON line of --json.

#include "JsonText.h"

#include "qzJobOutcome.h"

#include <string>

namespace qz::cli {

// "ok", "failed" or "skipped".
const char* StatusName(TJobStatus status);

// Info's lines for a document: version, pages, objects, encryption, outline.
std::string DescriptionText(const TJobOutcome& outcome);

// The --json line of a file; info adds what it learnt of the document.
TJsonObject OutcomeJson(const TJobOutcome& outcome);

}  // namespace qz::cli
