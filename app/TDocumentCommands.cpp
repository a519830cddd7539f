#include "TDocumentCommands.h"

#include "qzFileJob.h"

#include <iostream>
#include <stdexcept>

namespace {

// A failed outcome as the error the window shows.
void raiseFailure(const qz::TJobOutcome& outcome)
{
    if (outcome.Status == qz::TJobStatus::Failed)
        throw std::runtime_error(outcome.Error);
}

} // namespace

TDocumentCommands::TDocumentCommands(qz::TJobEvents events) : FDocument(std::move(events)) {}

bool TDocumentCommands::Load(const std::string& fileName)
{
    FLoaded = qz::TJobOutcome{};
    FLoaded.Input = fileName;
    return FDocument.Open(fileName, qz::TJobSettings{}, FLoaded);
}

qz::TJobOutcome TDocumentCommands::Compress(const std::string& fileName, const qz::TJobSettings& settings)
{
    qz::TJobOutcome outcome = FLoaded;
    // Nothing goes to standard output: a file is written.
    FDocument.Save(qz::TargetFor(fileName), settings, std::nullopt, false, std::cout, outcome);
    // A size that could not be reached fails the save, though its file was written.
    raiseFailure(outcome);
    return outcome;
}

qz::TJobOutcome TDocumentCommands::Decompress(const std::string& source, const std::string& target)
{
    qz::TJobSettings settings;
    settings.Mode = qz::TJobMode::Decompress;
    qz::TJobItem item;
    item.Input = source;
    item.Target = qz::TargetFor(target);
    const qz::TJobOutcome outcome = qz::RunFileJob(item, settings, FDocument.Events(), std::cout);
    raiseFailure(outcome);
    return outcome;
}
