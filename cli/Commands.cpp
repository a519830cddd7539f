#include "Commands.h"

#include "BatchRun.h"
#include "FileWork.h"
#include "InputList.h"
#include "ProgressBar.h"

#include "qzPDFDoc.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string_view>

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

// The first line of the password file, without its line end; "-" reads standard input.
std::string readPasswordFile(const std::string& path)
{
    std::ifstream file;
    std::istream* in = &std::cin;
    if (path != "-") {
        file.open(path, std::ios::binary);
        if (!file) throw ECommandError("cannot read the password file '" + path + "'");
        in = &file;
    }
    std::string password;
    std::getline(*in, password);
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
        said << "Wrote " << job.Target->Name << " (\".pdf\" added to the name given)\n";
    said << SizeText(report.BytesIn.value_or(0), report.BytesOut.value_or(0)) << '\n';
    if (report.ImageSavings)
        said << *report.ImageSavings << '\n';
    said << (line.Command == TCommand::Compress ? "Compression Done!" : "Decompression Done!") << '\n';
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
                job.Skip = "the same file as " + first->second + ", named before";
            else if (!isNew)
                job.Failure = "its output " + job.Target->Name + " is also that of " + first->second;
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

int runCommand(const TCommandLine& line, std::ostream& out, std::ostream& err)
{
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
        err << "brevlet-cli: " << error.what() << '\n'
            << "Give the document's password with --password or --password-file.\n";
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
