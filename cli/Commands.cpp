#include "Commands.h"

#include "BatchRun.h"
#include "FileWork.h"
#include "InputList.h"
#include "ProgressBar.h"

#include "qzPDFDoc.h"
#include "qzPDFEncryption.h"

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

// The single form: one INPUT, and for compress and decompress one OUTPUT. Its report is the
// window's: the file actually read (its name may have gained ".pdf") and the file actually
// written. With the document on standard output the report goes to err.
void runSingle(const TCommandLine& line, std::ostream& out, std::ostream& err)
{
    std::optional<TProgressBar> progress;
    const bool writing = line.Command != TCommand::Info;
    const TFileContext context{
        .Line = line,
        .Password = givenPassword(line),
        .SaveWorkers = 0,
        .StandardOutput = out,
        .OnWarning = [&err, &progress](const std::string&, const std::string& warning) {
            if (progress)
                progress->Clear();
            err << "brevlet-cli: warning: " << warning << '\n';
        },
        .OnProgress = [&progress](int64_t done, int64_t total) {
            if (progress)
                progress->Show(done, total);
        },
    };
    TFileJob job;
    job.Input = line.Inputs.front();
    if (writing)
        job.Target = TargetFor(line.Output);
    if (writing && !line.Quiet && StandardErrorIsTerminal())
        progress.emplace(err);
    TFileReport report;
    WorkOnFile(context, job, report);
    progress.reset();
    if (!writing) {
        out << report.Description;
        return;
    }
    std::ostream& said = job.Target->Kind == TTargetKind::StandardOutput ? err : out;
    if (job.Target->Name != line.Output)
        said << "Wrote " << QuotedName(job.Target->Name) << " (\".pdf\" added to the name given)\n";
    said << SizeText(report.BytesIn.value_or(0), report.BytesOut.value_or(0)) << '\n';
    if (report.ImageSavings)
        said << *report.ImageSavings << '\n';
    if (report.FontSavings)
        said << *report.FontSavings << '\n';
    said << (line.Command == TCommand::Compress ? "Compression Done!" : "Decompression Done!") << '\n';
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

// The files of a run over many, each with where it is written. Two inputs that would write the
// same file are not both worked on: an output folder's file would be written twice, a file
// named twice for --in-place replaced twice.
std::vector<TFileJob> planJobs(const TCommandLine& line)
{
    std::vector<TFileJob> jobs;
    std::map<std::string, std::string> writers;  // the file written -> the input first writing it
    for (TBatchInput& input : CollectInputs(line, std::cin)) {
        TFileJob job;
        job.Input = std::move(input.Path);
        job.InPlace = line.InPlace;
        job.Skip = std::move(input.Skip);
        job.Failure = std::move(input.Failure);
        if (line.OutputDir)
            job.Target = TargetFor(OutputNameFor(*line.OutputDir, input.Relative, line.Suffix));
        else if (!line.Output.empty())
            job.Target = TargetFor(line.Output);
        if ((job.Target || job.InPlace) && job.Skip.empty() && job.Failure.empty()) {
            const std::string& name = job.Target ? job.Target->Name : job.Input;
            std::error_code error;
            const std::filesystem::path resolved = std::filesystem::weakly_canonical(name, error);
            const auto [first, isNew] = writers.emplace(error ? name : resolved.string(), job.Input);
            if (!isNew && job.InPlace)
                job.Skip = "the same file as " + QuotedName(first->second) + ", named before";
            else if (!isNew)
                job.Failure = "its output " + QuotedName(job.Target->Name) + " is also that of " + QuotedName(first->second);
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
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
    case TCommand::Decompress:
        if (line.IsBatch())
            status = RunBatch(line, givenPassword(line), planJobs(line), out, err);
        else
            runSingle(line, out, err);
        reportOwnerPassword(ownerPassword, said);
        break;
    }
    finishOutput(out);
    return status;
}

}  // namespace

int RunCommand(const TCommandLine& line, std::ostream& out, std::ostream& err)
{
    try {
        return runCommand(line, out, err);
    } catch (const EPasswordError& error) {
        out.flush();
        // Without a password only the empty one was tried: nothing was wrong but its absence.
        if (!line.HasPassword && !line.PasswordFile && !line.Inputs.empty()) {
            err << "brevlet-cli: " << QuotedName(line.Inputs.front()) << " is encrypted and needs a password.\n"
                << "Give it with --password-file FILE ('-' reads standard input) or --password PW.\n";
        } else {
            err << "brevlet-cli: " << error.what() << '\n'
                << "Give the document's password with --password or --password-file.\n";
        }
        return kExitFailure;
    } catch (const EFReadOnlyError& error) {
        out.flush();
        err << "brevlet-cli: " << error.what() << '\n' << "Give --force to replace it all the same.\n";
        return kExitFailure;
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
