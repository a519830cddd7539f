/*
 * Carries one item of a run from start to finish and turns whatever happens into an outcome.
 * RunFileJob settles items already marked as skipped or failed and hands the rest to workOn, which
 * opens the document, then describes or saves it. Errors travel as exceptions to RunFileJob's
 * catch blocks, so what the outcome had learned before a failure stays in it.
 */
#include "qzFileJob.h"

#include "Exception.h"

#include "qzJobDocument.h"
#include "qzPDFDoc.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace qz {

namespace {

void createFolderFor(const std::string& file)
{
    // A bare file name has an empty parent path and needs no folder. Folders that already exist
    // leave error clear.
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::error_code error;
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    if (error)
        throw EFCreateError(folder.string(), error.message());
}

void workOn(const TJobItem& item, const TJobSettings& settings, const TJobEvents& events,
            std::ostream& standardOutput, TJobOutcome& outcome)
{
    // Checked before the input is opened, so a name that does not fit costs no load and no
    // password question.
    if (item.Target)
        CheckNameFits(*item.Target);
    TJobDocument document(events);
    if (!document.Open(item.Input, settings, outcome)) {
        outcome.Status = TJobStatus::Skipped;
        outcome.Message = "no password was given";
        return;
    }
    if (settings.Mode == TJobMode::Info) {
        outcome.Facts = document.Facts();
        return;
    }
    // Info has returned by now, so an item that is not in place must carry a Target.
    const TOutputTarget target = item.InPlace ? TOutputTarget{TTargetKind::File, document.FileName()} : *item.Target;
    CheckNameFits(target);
    std::optional<uintmax_t> onlyBelow;
    // Open has set BytesIn whenever it answers true. An input of 5000 bytes is thus replaced only
    // by a form of 4999 bytes or fewer.
    if (item.InPlace && !settings.KeepLarger)
        onlyBelow = static_cast<uintmax_t>(*outcome.BytesIn);
    if (item.MakesFolder && target.Kind == TTargetKind::File)
        createFolderFor(target.Name);
    document.Save(target, settings, onlyBelow, item.InPlace, standardOutput, outcome);
}

}  // namespace

TJobOutcome RunFileJob(const TJobItem& item, const TJobSettings& settings, const TJobEvents& events,
                       std::ostream& standardOutput)
{
    const auto start = std::chrono::steady_clock::now();
    TJobOutcome outcome;
    outcome.Input = item.Input;
    if (!item.Skip.empty()) {
        outcome.Status = TJobStatus::Skipped;
        outcome.Message = item.Skip;
        return outcome;
    }
    try {
        if (!item.Failure.empty()) {
            outcome.Message = outcome.Error = item.Failure;
            outcome.Hint = item.Hint;
        } else {
            workOn(item, settings, events, standardOutput, outcome);
            // workOn may have set Skipped or Failed without throwing, so the status is left alone
            // here.
            outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return outcome;
        }
    } catch (const EPasswordError& error) {
        // Without a password only the empty one was tried: nothing was wrong but its absence.
        outcome.Error = error.what();
        outcome.Message = settings.Password ? outcome.Error : "it is encrypted and needs a password";
        outcome.Hint = TJobHint::Password;
        // Encrypted with a cipher the wrong password did not reveal.
        outcome.Encryption = TEncryptionFacts{};
    } catch (const ESignedDocumentError& error) {
        outcome.Error = error.what();
        outcome.Message = error.what();
        outcome.Hint = TJobHint::Signed;
    } catch (const EFReadOnlyError& error) {
        outcome.Error = error.what();
        outcome.Message = ReasonFor(error.what(), item.Input);
        outcome.Hint = TJobHint::Force;
    } catch (const std::exception& error) {
        // This handler must stay last: ESignedDocumentError is a std::exception too and would lose
        // its hint here.
        outcome.Error = error.what();
        outcome.Message = ReasonFor(error.what(), item.Input);
    }
    outcome.Status = TJobStatus::Failed;
    outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

std::string ReasonFor(const std::string& message, const std::string& input)
{
    // An input given as "report" may have been read as "report.pdf", so either quoted name is cut
    // from the front; other messages come back whole.
    for (const std::string& name : {input, input + ".pdf"}) {
        const std::string lead = QuotedName(name) + ": ";
        if (message.starts_with(lead))
            return message.substr(lead.size());
    }
    return message;
}

}  // namespace qz
