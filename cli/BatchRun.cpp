/*
 * Runs a list of items on several threads and reports on them. RunBatch splits the cores between
 * files and stream workers with ShareThreads, then its workers draw item indexes from a shared
 * counter, pass each item to RunFileJob and hand the outcome to one TBatchReporter. The reporter
 * holds all the shared state behind a single mutex: it parks outcomes until their turn, adds up
 * the totals and redraws the progress line around whatever is printed. For each index Started must
 * come before Finished, and Finish comes once, after the workers are joined, to print the summary
 * and choose the exit status.
 */
#include "BatchRun.h"

#include "Exception.h"
#include "JsonText.h"
#include "OutcomeText.h"
#include "ProgressBar.h"

#include "qzFileJob.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace qz::cli {

namespace {

using TClock = std::chrono::steady_clock;

// Minutes and seconds, rounded to the nearest second: 62.6 becomes 63 and prints as "1:03".
// Minutes are not folded into hours, so 3725 seconds print as "62:05".
std::string durationText(double seconds)
{
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

// Decimal megabytes, so 4100000 bytes print as "4.1 MB".
std::string megabytes(int64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// The weight of an item in the progress line. Items already marked skipped or failed, standard
// input and files that cannot be queried weigh 0, so they never hold up the byte count.
int64_t sizeOf(const TJobItem& job)
{
    struct stat status {};
    if (!job.Skip.empty() || !job.Failure.empty() || job.Input == "-" || ::stat(job.Input.c_str(), &status) != 0)
        return 0;
    return status.st_size;
}

// Sums over the outcomes told so far, changed only by tell. The byte sums grow for Ok outcomes
// alone, so the saving in the summary is not distorted by failed or skipped files. The hints are
// remembered here so that each piece of advice is printed once at the end, however many files call
// for it.
struct TTotals {
    int64_t Ok = 0;
    int64_t Failed = 0;
    int64_t Skipped = 0;
    int64_t WithWarnings = 0;
    int64_t BytesIn = 0;   // of the files done
    int64_t BytesOut = 0;
    bool PasswordHint = false;
    bool ForceHint = false;
    bool SignedHint = false;
};

// What the run tells, each part under one lock: the workers finish in any order.
class TBatchReporter {
public:
    // Sizes are added up before any worker starts, so the progress line knows its total from the
    // beginning. reports_ gets one empty slot per job and never grows, which lets an index from
    // the job list address it directly. The progress line exists only on a terminal, and never
    // with --json or --quiet.
    TBatchReporter(const TCommandLine& line, const std::vector<TJobItem>& jobs, std::ostream& out, std::ostream& err)
        : line_(line), jobs_(jobs), out_(out), err_(err), reports_(jobs.size()), started_(TClock::now())
    {
        for (const TJobItem& job : jobs)
            bytesTotal_ += sizeOf(job);
        if (!line.Json && !line.Quiet && StandardErrorIsTerminal())
            progress_.emplace(err);
    }

    // Told at once, not in the inputs' order, so the line names its file. The progress line is
    // wiped first and redrawn after, or the warning would land in the middle of it.
    void Warn(const std::string& input, const std::string& warning)
    {
        std::lock_guard lock(mutex_);
        if (progress_)
            progress_->Clear();
        err_ << "brevlet-cli: " << QuotedName(input) << ": warning: " << warning << '\n';
        showProgress();
    }

    void Started(size_t index)
    {
        std::lock_guard lock(mutex_);
        running_.push_back(index);
        showProgress();
    }

    void Finished(size_t index, TJobOutcome report)
    {
        // Started must have been called with this index: erasing the end iterator that a failed
        // search returns would be undefined.
        std::lock_guard lock(mutex_);
        running_.erase(std::find(running_.begin(), running_.end(), index));
        bytesDone_ += sizeOf(jobs_[index]);
        ++finished_;
        reports_[index] = std::move(report);
        if (progress_)
            progress_->Clear();
        // In the inputs' order: what finished early waits for those before it.
        while (nextToTell_ < reports_.size() && reports_[nextToTell_]) {
            // With three jobs, if index 2 finishes first it only fills its slot. When 0 finishes,
            // 0 is told and the loop stops at the empty slot 1; when 1 finishes, both 1 and 2 are
            // told. Resetting the slot frees the outcome, so a long run holds only those still
            // waiting.
            tell(*reports_[nextToTell_]);
            reports_[nextToTell_].reset();
            ++nextToTell_;
        }
        showProgress();
    }

    // The summary; returns the exit status.
    int Finish()
    {
        std::lock_guard lock(mutex_);
        // The bar is destroyed before the summary is written, so nothing redraws it over these
        // lines.
        progress_.reset();
        const double seconds = std::chrono::duration<double>(TClock::now() - started_).count();
        const int64_t files = totals_.Ok + totals_.Failed + totals_.Skipped;
        if (line_.Json) {
            TJsonObject summary;
            summary.Add("files", files)
                .Add("ok", totals_.Ok)
                .Add("failed", totals_.Failed)
                .Add("skipped", totals_.Skipped)
                .Add("with_warnings", totals_.WithWarnings)
                .Add("bytes_in", totals_.BytesIn)
                .Add("bytes_out", totals_.BytesOut);
            // 1000 bytes in and 750 out give 25.0; a result larger than its input gives a negative
            // number. The key is always present, but null for info, which writes no files, and
            // when no bytes were read, where the division would be by zero.
            if (totals_.BytesIn > 0 && line_.Command != TCommand::Info)
                summary.Add("saving_percent", static_cast<double>(totals_.BytesIn - totals_.BytesOut) * 100.0 /
                                                  static_cast<double>(totals_.BytesIn));
            else
                summary.AddNull("saving_percent");
            summary.Add("seconds", seconds);
            out_ << TJsonObject().Add("summary", summary).Text() << '\n';
        } else {
            out_ << "Summary: " << files << (files == 1 ? " file: " : " files: ") << totals_.Ok << " done";
            if (totals_.WithWarnings > 0)
                out_ << " (" << totals_.WithWarnings << " with warnings)";
            out_ << ", " << totals_.Failed << " failed, " << totals_.Skipped << " skipped; ";
            if (line_.Command != TCommand::Info)
                out_ << SizeText(totals_.BytesIn, totals_.BytesOut) << "; ";
            char time[32];
            std::snprintf(time, sizeof time, "%.1f s\n", seconds);
            out_ << time;
        }
        if (totals_.PasswordHint)
            err_ << "Give the documents' password with --password or --password-file.\n";
        if (totals_.SignedHint)
            err_ << "Give --invalidate-signatures to write signed files all the same.\n";
        if (totals_.ForceHint)
            err_ << "Give --force to replace read-only files all the same.\n";
        // A failure outweighs warnings: a run with both returns 1.
        if (totals_.Failed > 0)
            return 1;
        return totals_.WithWarnings > 0 ? 3 : 0;
    }

private:
    // Adds one outcome to the totals and prints it. Finished calls it with the mutex held and in
    // the inputs' order. Failures go to standard error in both output forms, and with --json they
    // also get their line on standard output.
    void tell(const TJobOutcome& report)
    {
        switch (report.Status) {
        case TJobStatus::Ok:
            ++totals_.Ok;
            // Counts files that had warnings, not the warnings themselves.
            totals_.WithWarnings += report.Warnings.empty() ? 0 : 1;
            totals_.BytesIn += report.BytesIn.value_or(0);
            totals_.BytesOut += report.BytesOut.value_or(0);
            break;
        case TJobStatus::Failed:
            ++totals_.Failed;
            err_ << "brevlet-cli: " << QuotedName(report.Input) << ": " << report.Message
                 << (report.Hint == TJobHint::InPlace ? "; give --in-place to replace it" : "") << '\n';
            totals_.PasswordHint |= report.Hint == TJobHint::Password;
            totals_.ForceHint |= report.Hint == TJobHint::Force;
            totals_.SignedHint |= report.Hint == TJobHint::Signed;
            break;
        case TJobStatus::Skipped:
            ++totals_.Skipped;
            break;
        }
        if (line_.Json)
            out_ << jsonLine(report) << '\n';
        else
            textLines(report);
        // Flushed per file, so that a program reading the output through a pipe sees each result
        // as soon as it is told.
        out_.flush();
    }

    std::string jsonLine(const TJobOutcome& report) const
    {
        return OutcomeJson(report).Text();
    }

    void textLines(const TJobOutcome& report)
    {
        const std::string input = PrintableText(report.Input);
        if (report.Status == TJobStatus::Failed)
            return;  // told on standard error
        if (report.Status == TJobStatus::Skipped) {
            out_ << input << ": skipped: " << report.Message;
            // The sizes are added only when both are known, as an item may be skipped without
            // having been written.
            if (report.BytesIn && report.BytesOut)
                out_ << ": " << SizeText(*report.BytesIn, *report.BytesOut);
            out_ << '\n';
        } else if (line_.Command == TCommand::Info) {
            out_ << "File: " << input << '\n' << DescriptionText(report) << warningsText(report) << '\n';
        } else {
            out_ << input;
            // The arrow appears only when the output has a name other than the input's, so a file
            // replaced in place is named once.
            if (report.Output && *report.Output != report.Input)
                out_ << " -> " << PrintableText(*report.Output);
            out_ << ": " << SizeText(report.BytesIn.value_or(0), report.BytesOut.value_or(0));
            if (report.Fit)
                out_ << "; " << TargetFitText(*report.Fit);
            out_ << '\n' << warningsText(report);
        }
    }

    // A repaired file's warnings under its result, so that the report alone tells what was
    // damaged; standard error told them as they came.
    static std::string warningsText(const TJobOutcome& report)
    {
        std::string text;
        for (const std::string& warning : report.Warnings)
            text += "  warning: " + PrintableText(warning) + '\n';
        return text;
    }

    // "12/300 files, 4.1 of 90.2 MB, 0:42 left: a.pdf, b.pdf"
    void showProgress()
    {
        if (!progress_)
            return;
        const double elapsed = std::chrono::duration<double>(TClock::now() - started_).count();
        std::string text = std::to_string(finished_) + "/" + std::to_string(jobs_.size()) + " files, " +
                           megabytes(bytesDone_) + " of " + megabytes(bytesTotal_);
        // Assumes the remaining bytes go at the average pace so far: 20 of 80 MB done in 10
        // seconds gives 10 * 60 / 20, or "0:30 left". Nothing is estimated before the first bytes
        // are done, which also keeps the divisor above zero.
        if (bytesDone_ > 0 && bytesTotal_ > bytesDone_) {
            text += ", " + durationText(elapsed * static_cast<double>(bytesTotal_ - bytesDone_) /
                                        static_cast<double>(bytesDone_)) + " left";
        }
        for (size_t i = 0; i < running_.size(); ++i)
            text += (i == 0 ? ": " : ", ") + PrintableText(jobs_[running_[i]].Input);
        progress_->ShowText(text);
    }

    const TCommandLine& line_;
    const std::vector<TJobItem>& jobs_;
    std::ostream& out_;
    std::ostream& err_;
    // Guards the mutable members and both streams. The public methods take it and the private
    // helpers expect it held: std::mutex is not recursive, so locking again in tell or
    // showProgress would be undefined.
    std::mutex mutex_;
    // One slot per job, empty while the job is unfinished and again once it has been told.
    std::vector<std::optional<TJobOutcome>> reports_;
    size_t nextToTell_ = 0;
    size_t finished_ = 0;
    std::vector<size_t> running_;
    int64_t bytesTotal_ = 0;
    int64_t bytesDone_ = 0;
    TTotals totals_;
    TClock::time_point started_;
    std::optional<TProgressBar> progress_;
};

}  // namespace

TThreadShare ShareThreads(unsigned requestedJobs, unsigned cores, size_t jobs)
{
    // hardware_concurrency may return 0 when the count is unknown; without this the clamp below
    // could get an upper bound under its lower one.
    cores = std::max(cores, 1U);
    TThreadShare share;
    const unsigned wanted = requestedJobs != 0 ? requestedJobs : cores;
    // With 8 cores, no --jobs and 3 files this gives 3 files at once and 8 / 3 = 2 save workers
    // each. With 4 cores, --jobs 16 and 20 files it gives 16 files and the minimum of one save
    // worker. An empty list still yields 1, so the division below has a divisor.
    share.Files = static_cast<unsigned>(std::clamp<size_t>(jobs, 1, wanted));
    share.SaveWorkers = std::max<size_t>(1, cores / share.Files);
    return share;
}

int RunBatch(const TCommandLine& line, TJobSettings settings, const std::vector<TJobItem>& items, std::ostream& out,
             std::ostream& err)
{
    TBatchReporter reporter(line, items, out, err);
    const TThreadShare share = ShareThreads(line.Jobs, std::thread::hardware_concurrency(), items.size());
    settings.SaveWorkers = share.SaveWorkers;
    TJobEvents events;
    events.OnWarning = [&reporter](const std::string& input, const std::string& warning) {
        reporter.Warn(input, warning);
    };
    // Each fetch-and-increment hands an index to exactly one worker, and a worker stops at the
    // first index past the end. Items therefore start in list order, and a slow file does not hold
    // up the other threads.
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t index = next++; index < items.size(); index = next++) {
            reporter.Started(index);
            reporter.Finished(index, RunFileJob(items[index], settings, events, out));
        }
    };
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread is itself a worker.
    for (unsigned i = 1; i < share.Files; ++i)
        workers.emplace_back(work);
    work();
    // Joining before Finish makes every outcome told before the summary, and keeps the locals the
    // workers refer to alive as long as they run.
    for (std::thread& worker : workers)
        worker.join();
    return reporter.Finish();
}

}  // namespace qz::cli
