/*
 * Plans and runs the writing of several files, translating between Qt's types and those of the qz
 * library. PlanBatch turns the chosen inputs into items, each keeping the job planned for it, and
 * RunBatchItem later runs one such job and converts its result to a TBatchOutcome for display.
 */
#include "TBatchJob.h"

#include "TFileNames.h"
#include "TMessages.h"

#include "qzFileJob.h"

#include <QFileInfo>

#include <iostream>

namespace {

QString shownName(const std::string& name)
{
    return QFile::decodeName(name.c_str());
}

TBatchStatus statusOf(qz::TJobStatus status)
{
    // Failed leaves the switch and shares the final return, so a status without a case also counts
    // as a failure.
    switch (status) {
    case qz::TJobStatus::Ok: return TBatchStatus::Done;
    case qz::TJobStatus::Skipped: return TBatchStatus::Skipped;
    case qz::TJobStatus::Failed: break;
    }
    return TBatchStatus::Failed;
}

} // namespace

std::vector<TBatchItem> PlanBatch(const QStringList& inputs, const QString& folder)
{
    std::vector<qz::TBatchInput> named;
    for (const QString& input : inputs)
        named.push_back({LocalFileName(input), LocalFileName(QFileInfo(input).fileName()), "", ""});
    qz::TOutputPlan outputs;
    outputs.Folder = LocalFileName(folder);
    std::vector<TBatchItem> items;
    for (qz::TJobItem& job : qz::PlanRun(named, outputs)) {
        // A failure takes precedence over a skip reason; when both are empty, Refusal stays empty
        // too.
        const QString refusal = shownName(job.Failure.empty() ? job.Skip : job.Failure);
        // Braced initialisers run left to right, so the names are read before job is moved into
        // the item.
        items.push_back({shownName(job.Input), shownName(job.Target->Name),
                         refusal.isEmpty() ? QString() : ErrorText(QObject::tr("Not written: %1").arg(refusal)),
                         std::move(job)});
    }
    return items;
}

TBatchOutcome RunBatchItem(const TBatchItem& item, const qz::TJobSettings& settings, const qz::TJobEvents& events)
{
    // Nothing goes to standard output: each copy is a file.
    const qz::TJobOutcome job = qz::RunFileJob(item.Job, settings, events, std::cout);
    TBatchOutcome outcome;
    outcome.Status = statusOf(job.Status);
    // Where the job reported no input size, the size on disk stands in, so a failed row can still
    // show one.
    outcome.InputSize = job.BytesIn.value_or(QFileInfo(item.Input).size());
    outcome.OutputSize = job.BytesOut.value_or(0);
    // The row names the file, so the message need not.
    if (job.Status == qz::TJobStatus::Failed)
        outcome.Message = ErrorText(QObject::tr("Not written: %1").arg(shownName(job.Message)));
    else if (job.Status == qz::TJobStatus::Skipped)
        outcome.Message = ErrorText(QObject::tr("Skipped: %1").arg(shownName(job.Message)));
    for (const std::string& warning : job.Warnings)
        outcome.Warnings.append(QString::fromStdString(warning));
    return outcome;
}
