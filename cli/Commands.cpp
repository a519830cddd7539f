#include "Commands.h"

#include "BatchRun.h"
#include "OutcomeText.h"
#include "ProgressBar.h"

#include "qzFileJob.h"
#include "qzPDFEncryption.h"
#include "qzRunInputs.h"
#include "qzRunPlan.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

namespace qz::cli {

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitWarnings = 3;

// A failure of the command itself, reported like any error of the kit.
class ECommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first line of the password file, without its line end; "-" reads standard input. A
// file with nothing in it gives no password rather than the empty one: more likely the wrong
// file, or a pipe whose writer failed, than a way of giving the empty password.
std::string readPasswordFile(const std::string& path)
{
    const bool standardInput = path == "-";
    std::ifstream file;
    std::istream* in = &std::cin;
    if (!standardInput) {
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored))
            throw ECommandError("the password file " + QuotedName(path) + " is a folder, not a file");
        file.open(path, std::ios::binary);
        if (!file)
            throw ECommandError("cannot read the password file " + QuotedName(path) + ": " + std::strerror(errno));
        in = &file;
    }
    std::string password;
    if (!std::getline(*in, password)) {
        throw ECommandError(standardInput ? std::string("standard input is empty: it gave no password")
                                          : "the password file " + QuotedName(path) + " is empty");
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

std::optional<std::string> givenPassword(const TCommandLine& line)
{
    if (line.PasswordFile) return readPasswordFile(*line.PasswordFile);
    if (line.HasPassword) return line.Password;
    return std::nullopt;
}

// A failed single file: the error as the kit said it, and what the user can do about it.
int reportFailure(const TCommandLine& line, const TJobOutcome& outcome, std::ostream& out, std::ostream& err)
{
    out.flush();
    switch (outcome.Hint) {
    case TJobHint::Password:
        // Without a password only the empty one was tried: nothing was wrong but its absence.
        if (!line.HasPassword && !line.PasswordFile) {
            err << "brevlet-cli: " << QuotedName(outcome.Input) << " is encrypted and needs a password.\n"
                << "Give it with --password-file FILE ('-' reads standard input) or --password PW.\n";
        } else {
            err << "brevlet-cli: " << outcome.Error << '\n'
                << "Give the document's password with --password or --password-file.\n";
        }
        break;
    case TJobHint::Force:
        err << "brevlet-cli: " << outcome.Error << '\n' << "Give --force to replace it all the same.\n";
        break;
    case TJobHint::Signed:
        err << "brevlet-cli: " << QuotedName(outcome.Input) << ": " << outcome.Error << '\n'
            << "Give --invalidate-signatures to write it all the same.\n";
        break;
    default:
        err << "brevlet-cli: " << outcome.Error << '\n';
        break;
    }
    return kExitFailure;
}

// The single form: one INPUT, and for compress and decompress one OUTPUT. It reports the file
// actually read (its name may have gained ".pdf") and the file actually written. With the
// document on standard output the report goes to err. Returns the exit status.
int runSingle(const TCommandLine& line, const TJobSettings& settings, std::ostream& out, std::ostream& err)
{
    std::optional<TProgressBar> progress;
    const bool writing = line.Command != TCommand::Info;
    TJobEvents events;
    events.OnWarning = [&err, &progress](const std::string&, const std::string& warning) {
        if (progress)
            progress->Clear();
        err << "brevlet-cli: warning: " << warning << '\n';
    };
    events.OnProgress = [&progress](int64_t done, int64_t total) {
        if (progress)
            progress->Show(done, total);
    };
    TJobItem item;
    item.Input = line.Inputs.front();
    if (writing)
        item.Target = TargetFor(line.Output);
    if (writing && !line.Quiet && StandardErrorIsTerminal())
        progress.emplace(err);
    const TJobOutcome outcome = RunFileJob(item, settings, events, out);
    progress.reset();
    if (outcome.Status == TJobStatus::Failed)
        return reportFailure(line, outcome, out, err);
    const int status = outcome.Warnings.empty() ? kExitSuccess : kExitWarnings;
    if (!writing) {
        out << DescriptionText(outcome);
        return status;
    }
    std::ostream& said = item.Target->Kind == TTargetKind::StandardOutput ? err : out;
    if (item.Target->Name != line.Output)
        said << "Wrote " << QuotedName(item.Target->Name) << " (\".pdf\" added to the name given)\n";
    for (const std::string& resultLine : outcome.ResultLines())
        said << resultLine << '\n';
    said << (line.Command == TCommand::Compress ? "Compression Done!" : "Decompression Done!") << '\n';
    return status;
}

// New encryption given no owner password gets a random one, the same for every file of the run.
std::optional<std::string> generateOwnerPassword(TCommandLine& line)
{
    if (!line.Encrypt.Enabled || line.Encrypt.OwnerPassword)
        return std::nullopt;
    line.Encrypt.OwnerPassword = NewOwnerPassword();
    return line.Encrypt.OwnerPassword;
}

// A generated owner password is kept nowhere: this line is the only place it can be read.
void reportOwnerPassword(const std::optional<std::string>& generated, std::ostream& said)
{
    if (generated)
        said << "Owner password: " << *generated << " (generated; shown only this once)\n";
}

// The files of a run over many, each with where it is written.
std::vector<TJobItem> planRun(const TCommandLine& line)
{
    const TInputSource source{line.Inputs, line.FilesFrom, line.NullSeparated, line.Recursive};
    return PlanRun(CollectInputs(source, std::cin), TOutputPlan{line.OutputDir, line.Suffix, line.Output, line.InPlace});
}

void runHelp(std::ostream& out)
{
    out << HelpText();
}

// Output that never arrived is a failure, not a success: a full disk, a closed pipe.
void finishOutput(std::ostream& out)
{
    errno = 0;
    out.flush();
    if (out)
        return;
    const int error = errno;
    throw ECommandError(std::string("cannot write to standard output") +
                        (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}

int runCommand(TCommandLine line, std::ostream& out, std::ostream& err)
{
    const std::optional<std::string> ownerPassword = generateOwnerPassword(line);
    // Beside the results; where standard output carries the document or JSON, on err.
    std::ostream& said = line.Json || line.Output == "-" ? err : out;
    int status = kExitSuccess;
    switch (line.Command) {
    case TCommand::Help:
        runHelp(out);
        break;
    case TCommand::Version:
        out << VersionText();
        break;
    case TCommand::Info:
    case TCommand::Compress:
    case TCommand::Decompress: {
        TJobSettings settings = JobSettingsOf(line);
        settings.Password = givenPassword(line);
        status = line.IsBatch() ? RunBatch(line, settings, planRun(line), out, err) : runSingle(line, settings, out, err);
        if (status != kExitFailure || line.IsBatch())
            reportOwnerPassword(ownerPassword, said);
        break;
    }
    }
    finishOutput(out);
    return status;
}

}  // namespace

int RunCommand(const TCommandLine& line, std::ostream& out, std::ostream& err)
{
    try {
        return runCommand(line, out, err);
    } catch (const std::exception& error) {
        out.flush();
        err << "brevlet-cli: " << error.what() << '\n';
        return kExitFailure;
    }
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    TCommandLine line;
    try {
        line = ParseCommandLine(args);
    } catch (const EUsageError& error) {
        err << "brevlet-cli: " << error.what() << '\n'
            << UsageText() << "Run 'brevlet-cli --help' for more.\n";
        return kExitUsage;
    }
    return RunCommand(line, out, err);
}

}  // namespace qz::cli
