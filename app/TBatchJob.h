#pragma once

// Several files written into one folder, each the way the window writes one: which copy goes
// where, and the work on one file. Nothing here touches a widget.

#include "qzJobSettings.h"
#include "qzRunPlan.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// One input and the file its copy is written to.
struct TBatchItem {
    QString Input;
    QString Output;
    QString Refusal; // why no copy is written at all; empty when one is
    qz::TJobItem Job;
};

// Each input's copy in folder under the input's own name, with ".pdf" added where a save adds
// it. A copy that would replace its own input, or one that an earlier input of the list already
// goes to, is refused rather than written.
std::vector<TBatchItem> PlanBatch(const QStringList& inputs, const QString& folder);

enum class TBatchStatus { Done, Failed, Skipped };

struct TBatchOutcome {
    TBatchStatus Status = TBatchStatus::Failed;
    int64_t InputSize = 0;
    int64_t OutputSize = 0; // of a file written
    QString Message;        // the error, or why the file was skipped
    QStringList Warnings;   // what was read or written only in part
};

// Writes one item as settings ask, with events asking for passwords. An error is a failed
// outcome; a password question given up, a skipped one.
TBatchOutcome RunBatchItem(const TBatchItem& item, const qz::TJobSettings& settings, const qz::TJobEvents& events);
