// Runs the real brevlet-cli binary: on files written by other producers, comparing what it
// reports with pdfinfo; on the file names, outputs and signals a user may hand it.

#include "PdfBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Two ways of starting the program carry the tests. runShell goes through a shell, waits for the
// end and returns exit status and output, which serves the comparison with pdfinfo and the table
// of fault cases. startCli spawns the program directly and returns its pid while it still runs, so
// a test can watch its open files, send it a signal and reap it. CliFolder gives a test its own
// scratch folder, whose listing afterwards shows whether a temporary file was left. The signal
// tests depend on an input large enough for the save to be seen in progress.
extern char** environ;

namespace {

struct ProcessResult {
    int Status;
    std::string Out;
};

// Runs a shell command and collects its standard output.
ProcessResult runShell(const std::string& command)
{
    // A status of -1 means that the shell could not be started or did not exit normally. It cannot
    // be mistaken for an exit status, which lies between 0 and 255.
    ProcessResult result{-1, ""};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t n;
    // Appending by count keeps NUL bytes in the output. Reading to the end before pclose matters
    // too: closing the pipe early could end the command with a broken pipe.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.Out.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit code: an exit with 3 has to be unpacked by
    // WEXITSTATUS before it compares equal to 3.
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The value of the line "key: value" in text, or "" when there is none.
std::string valueOf(const std::string& text, const std::string& key)
{
    // The first "key:" anywhere in the text counts, not just one at the start of a line.
    const size_t at = text.find(key + ":");
    if (at == std::string::npos)
        return "";
    // Skips the padding pdfinfo puts after the colon: for "Pages:     3\n" and the key "Pages" the
    // search starts at 6 and the result is "3". A newline is not skipped, so an empty value gives
    // "" and not the next line. Without a closing newline the length is huge, and substr cuts it
    // at the end of the text.
    size_t start = text.find_first_not_of(' ', at + key.size() + 1);
    return text.substr(start, text.find('\n', start) - start);
}

// The parameter is a file name inside BREVLET_FIXTURES_DIR.
class ProducerFile : public testing::TestWithParam<const char*> {};

TEST_P(ProducerFile, InfoReportsThePageCountOfPdfinfo)
{
    const std::string path = std::string(BREVLET_FIXTURES_DIR) + "/" + GetParam();
    const ProcessResult ours = runShell(std::string(BREVLET_CLI_PATH) + " info '" + path + "' 2>&1");
    // 3: read, with warnings about what the reader had to tolerate.
    ASSERT_TRUE(ours.Status == 0 || ours.Status == 3) << ours.Out;
    // Checks both directions: status 3 must come with a printed warning, and a printed warning
    // must come with status 3.
    EXPECT_EQ(ours.Status == 3, ours.Out.find("warning: ") != std::string::npos) << ours.Out;
    // The standard error of pdfinfo is dropped, so its own complaints cannot mix with the values
    // compared.
    const ProcessResult oracle = runShell("pdfinfo '" + path + "' 2>/dev/null");
    ASSERT_EQ(oracle.Status, 0) << "pdfinfo is needed for this test";

    EXPECT_EQ(valueOf(ours.Out, "Pages"), valueOf(oracle.Out, "Pages"));
    EXPECT_EQ(valueOf(ours.Out, "PDF version"), valueOf(oracle.Out, "PDF version"));
    EXPECT_EQ(valueOf(ours.Out, "Encrypted"), "no");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ProducerFile,
                         testing::Values("gs-sample.pdf", "cairo-sample.pdf", "qpdf-sample.pdf",
                                         "qpdf-linearized.pdf", "qpdf-objstm.pdf", "qpdf-objstm-linearized.pdf",
                                         "qpdf-qdf.pdf", "gs-17.pdf", "gs-20.pdf", "mutool-clean.pdf"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "gs-17.pdf" becomes "gs_17_pdf". The results
                             // must also stay distinct from each other.
                             std::string name = info.param;
                             for (char& c : name) {
                                 // The cast is needed because isalnum is undefined for a negative
                                 // char other than EOF.
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

TEST(CliBinary, MissingFileExitsWithStatusOne)
{
    const ProcessResult result = runShell(std::string(BREVLET_CLI_PATH) + " info /nonexistent/x.pdf 2>&1");
    EXPECT_EQ(result.Status, 1);
    // rfind from position 0 can match only at the start, so this tests the prefix without
    // searching the whole text.
    EXPECT_EQ(result.Out.rfind("brevlet-cli: ", 0), 0u) << result.Out;
    // The first newline must also be the last character, which rules out a second line as well as
    // a missing line end.
    EXPECT_EQ(result.Out.find('\n'), result.Out.size() - 1) << "one line expected: " << result.Out;
}

namespace fs = std::filesystem;

// A fresh folder holding in.pdf, a small three-page file; removed with everything in it.
class CliFolder {
public:
    CliFolder()
    {
        // The pid separates test processes running at the same time, and the counter separates
        // folders within one process: the signal test holds two at once.
        static int counter = 0;
        path_ = fs::temp_directory_path() / ("brevlet-cli-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(path_);
        fs::copy_file(fs::path(BREVLET_FIXTURES_DIR) / "gs-sample.pdf", path_ / "in.pdf");
    }
    ~CliFolder()
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would hold the same path, and the first of the two destroyed would delete the folder
    // under the other.
    CliFolder(const CliFolder&) = delete;
    CliFolder& operator=(const CliFolder&) = delete;

    const fs::path& Path() const { return path_; }
    // Lists hidden files too, so a temporary file with a leading dot would show up in a
    // comparison.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives no particular order; sorting lets callers compare with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

// A file that cannot be opened reads as an empty string, so comparing with known contents also
// notices a file that has gone.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Accepts printable ASCII and newlines. Tabs, escape bytes and raw UTF-8 fail, so the program has
// to write such bytes in escaped form to pass.
bool isPrintableText(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '\n' || (c >= ' ' && c <= '~'); });
}

// One row of the fault table. An empty Setup does nothing and an empty Then checks nothing; Says
// is matched as a substring, so a row that expects an error message has to redirect standard error
// in its Command.
struct FaultCase {
    const char* Name;
    std::string Setup;    // shell commands run in the folder first
    std::string Command;  // run in the folder; $CLI is the program
    int Status;
    std::string Says;     // part of what it prints, standard error included
    std::string Then;     // a shell condition that holds afterwards
};

class FileFault : public testing::TestWithParam<FaultCase> {};

TEST_P(FileFault, IsHandledAsTheUserMeant)
{
    const FaultCase& c = GetParam();
    CliFolder folder;
    // runShell starts a new shell for each call, so the folder and $CLI have to be set again for
    // setup, command and condition. The && chain keeps a command from running in the wrong folder
    // when cd fails.
    const std::string inFolder = "cd '" + folder.Path().string() + "' && CLI='" + BREVLET_CLI_PATH + "' && ";
    // The prefix ends in "&&", which needs a command after it; "true" stands in for an empty
    // setup.
    ASSERT_EQ(runShell(inFolder + (c.Setup.empty() ? "true" : c.Setup)).Status, 0) << c.Setup;
    const ProcessResult result = runShell(inFolder + c.Command);
    EXPECT_EQ(result.Status, c.Status) << result.Out;
    EXPECT_NE(result.Out.find(c.Says), std::string::npos) << result.Out;
    EXPECT_TRUE(isPrintableText(result.Out)) << result.Out;
    if (!c.Then.empty()) {
        EXPECT_EQ(runShell(inFolder + c.Then).Status, 0) << c.Then << "\n" << result.Out;
    }
}

// Some commands depend on shell details. In FullStandardOutput the order "2>&1 >/dev/full" sends
// standard error to the test and only standard output to the full device. PipeOutput saves the
// program's status before wait, which would otherwise replace it, and timeout ends a reader whose
// writer never comes. In NameTooLong, printf prints one x per number from seq, so the name has 240
// + 4 = 244 bytes: within the usual Linux limit of 255, but with little room for a longer
// temporary name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileFault,
    testing::Values(
        FaultCase{"InputFolder", "mkdir folder", "$CLI info folder 2>&1", 1,
                  "brevlet-cli: Cannot open file \"folder\". Is a directory\n", ""},
        FaultCase{"OutputFolder", "mkdir folder", "$CLI compress in.pdf folder 2>&1", 1,
                  "brevlet-cli: Cannot create file \"folder\". Is a directory\n", "test ! -e folder.pdf"},
        FaultCase{"SymlinkOutput", "mkdir real && ln -s real/out.pdf link.pdf", "$CLI compress in.pdf link.pdf 2>&1", 0,
                  "Compression Done!", "test -L link.pdf && test -f real/out.pdf && ! test -e link.pdf.*"},
        FaultCase{"ReadOnlyOutput", "cp in.pdf ro.pdf && chmod 444 ro.pdf", "$CLI compress in.pdf ro.pdf 2>&1", 1,
                  "brevlet-cli: Cannot create file \"ro.pdf\". The file is read-only\n"
                  "Give --force to replace it all the same.\n",
                  "cmp -s in.pdf ro.pdf"},
        FaultCase{"ReadOnlyOutputForced", "cp in.pdf ro.pdf && chmod 444 ro.pdf",
                  "$CLI compress --force in.pdf ro.pdf 2>&1", 0, "Compression Done!",
                  "! cmp -s in.pdf ro.pdf && test \"$(stat -c %a ro.pdf)\" = 444"},
        FaultCase{"NameWithoutExtension", "cp in.pdf noext && echo 'not this one' > noext.pdf", "$CLI info noext 2>&1",
                  0, "Pages: 3\n", ""},
        FaultCase{"PdfAddedToOutput", "", "$CLI compress in.pdf out 2>&1", 0,
                  "Wrote \"out.pdf\" (\".pdf\" added to the name given)\n", "test -f out.pdf && ! test -e out"},
        FaultCase{"BinaryHeader", "printf '\\342\\200\\234PDF\\033[31m\\n' > bin.pdf", "$CLI info bin.pdf 2>&1", 1,
                  "brevlet-cli: \"bin.pdf\": Invalid PDF Header (\\xe2\\x80\\x9cPDF\\x1b)\n", ""},
        // A name is quoted, and its control bytes cannot reach the terminal.
        FaultCase{"ControlBytesInName", "printf 'no pdf' > \"$(printf 'a\\033[31m.pdf')\"",
                  "$CLI info \"$(printf 'a\\033[31m.pdf')\" 2>&1", 1, "brevlet-cli: \"a\\x1b[31m.pdf\": ", ""},
        FaultCase{"PasswordFileFolder", "mkdir pw", "$CLI info --password-file pw in.pdf 2>&1", 1,
                  "brevlet-cli: the password file \"pw\" is a folder, not a file\n", ""},
        FaultCase{"PasswordFileEmpty", ": > pw.txt", "$CLI info --password-file pw.txt in.pdf 2>&1", 1,
                  "brevlet-cli: the password file \"pw.txt\" is empty\n", ""},
        FaultCase{"PasswordFileUnreadable", "", "$CLI info --password-file missing.txt in.pdf 2>&1", 1,
                  "brevlet-cli: cannot read the password file \"missing.txt\": No such file or directory\n", ""},
        FaultCase{"PasswordStandardInputEmpty", "", "$CLI info --password-file - in.pdf </dev/null 2>&1", 1,
                  "brevlet-cli: standard input is empty: it gave no password\n", ""},
        FaultCase{"EncryptedWithoutPassword", "qpdf --encrypt user owner 256 -- in.pdf locked.pdf",
                  "$CLI compress locked.pdf out.pdf 2>&1", 1,
                  "brevlet-cli: \"locked.pdf\" is encrypted and needs a password.\n"
                  "Give it with --password-file FILE ('-' reads standard input) or --password PW.\n",
                  "test ! -e out.pdf"},
        FaultCase{"FullStandardOutput", "", "$CLI --help 2>&1 >/dev/full", 1,
                  "brevlet-cli: cannot write to standard output", ""},
        // Two names stay INPUT and OUTPUT; a third asks for one of the forms for many files.
        FaultCase{"ThreeNames", "cp in.pdf b.pdf", "$CLI compress in.pdf b.pdf c.pdf 2>&1", 2,
                  "give --output-dir=DIR or --in-place", "cmp -s in.pdf b.pdf && ! test -e c.pdf"},
        // Standard input and output carry the same bytes as files; the report goes to standard error.
        FaultCase{"StandardStreams", "", "cat in.pdf | $CLI compress - - 2>report > piped.pdf && cat report", 0,
                  "Compression Done!", "$CLI compress in.pdf file.pdf >/dev/null && cmp piped.pdf file.pdf"},
        FaultCase{"StandardInputInfo", "", "$CLI info - < in.pdf 2>&1", 0, "Pages: 3\n", ""},
        // A pipe or device is written to, never replaced, and gets no ".pdf".
        FaultCase{"PipeOutput", "mkfifo pipe && $CLI compress in.pdf file.pdf >/dev/null",
                  "{ timeout 60 cat pipe > piped.pdf & $CLI compress in.pdf pipe 2>&1; status=$?; wait; exit $status; }", 0,
                  "Compression Done!", "test -p pipe && ! test -e pipe.pdf && cmp piped.pdf file.pdf"},
        FaultCase{"DeviceOutput", "", "$CLI decompress in.pdf /dev/null 2>&1", 0, "Decompression Done!",
                  "test -c /dev/null && ! test -e /dev/null.pdf"},
        // Refused before the work, also when only the temporary name beside it would not fit.
        FaultCase{"NameTooLong", "", "$CLI compress in.pdf $(printf 'x%.0s' $(seq 240)).pdf 2>&1", 1,
                  "File name too long\n", "test \"$(ls)\" = in.pdf"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.Name); });

// A started brevlet-cli with its standard output and error on the descriptors given.
pid_t startCli(const std::vector<std::string>& args, int out, int err)
{
    // The pointers in argv refer to the characters held by words, so words must be complete before
    // they are taken and must outlive the spawn call.
    std::vector<std::string> words{BREVLET_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    // The argument list has to end in a null pointer, which is how its length is known.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawn returns an error number and may leave pid unspecified on failure, hence the
    // reset to -1 that callers test for. No shell stands between, so the pid is that of
    // brevlet-cli itself: signals and the look into /proc reach the right process.
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

TEST(CliBinary, AReaderThatWentAwayIsAFailedWrite)
{
    CliFolder folder;
    int output[2];
    int errors[2];
    ASSERT_EQ(::pipe(output), 0);
    ASSERT_EQ(::pipe(errors), 0);
    ::close(output[0]);  // nobody reads what it prints
    // The read end had to be closed before this call. The child inherits open descriptors, and
    // with a copy of the read end it would count as a reader of its own output, so the write would
    // not fail.
    const pid_t pid = startCli({"info", (folder.Path() / "in.pdf").string()}, output[1], errors[1]);
    ASSERT_GT(pid, 0);
    ::close(output[1]);
    ::close(errors[1]);
    std::string message;
    char buffer[256];
    ssize_t got;
    // The end of the pipe is reached when no process holds its write end, so the test's own copy
    // had to be closed first or this loop would wait forever. Reading before waitpid also keeps a
    // child with a lot to say from blocking on a full pipe.
    while ((got = ::read(errors[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, static_cast<size_t>(got));
    ::close(errors[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A normal exit with 1 is required: a program ended by SIGPIPE would fail here, since it would
    // neither exit normally nor print the message.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << message;
    EXPECT_EQ(message, "brevlet-cli: cannot write to standard output: Broken pipe\n");
}

// Writes a file large enough that compressing it takes a good part of a second: many pages, each
// with a content stream of varied text.
void writeLargeInput(const fs::path& file)
{
    // 300 pages of at least 65,536 bytes make more than 19.6 million bytes of content before
    // compression.
    constexpr int kPages = 300;
    constexpr size_t kContentBytes = 64 * 1024;
    qz::test::PdfBuilder builder;
    std::string kids;
    // Page i is object 3 + 2i and its content is object 4 + 2i: 3 and 4 for the first page, 601
    // and 602 for the last. The objects built below must use the same numbering.
    for (int i = 0; i < kPages; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(kPages) + " >>");
    // A fixed seed gives the same file on each run. It is not reset between pages, so their
    // contents differ.
    uint32_t seed = 12345;
    for (int i = 0; i < kPages; ++i) {
        std::string content;
        while (content.size() < kContentBytes) {
            // A linear congruential step; the unsigned arithmetic wraps at 32 bits, which is well
            // defined. The shift by 8 below drops the low bits, which repeat soonest in such a
            // generator.
            seed = seed * 1103515245u + 12345u;
            content += "BT 72 " + std::to_string(seed % 700) + " Td (w" + std::to_string(seed >> 8) + ") Tj ET\n";
        }
        builder.Object(3 + 2 * i, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(4 + 2 * i) + " 0 R >>")
            .Stream(4 + 2 * i, "", content);
    }
    builder.Trailer("/Root 1 0 R");
    // The temporary stream is closed at the end of the statement, so the file is fully written
    // when the function returns.
    std::ofstream(file, std::ios::binary) << builder.Build();
}

// Whether the process has a file in folder open: the save has begun.
bool isWritingInto(pid_t pid, const fs::path& folder)
{
    std::error_code error;
    // The closing slash keeps a folder ending in "-1" from matching paths in one ending in "-12".
    const std::string prefix = folder.string() + "/";
    // On Linux each entry here is a link to what a descriptor has open. If the process has already
    // gone, the error code leaves the loop empty instead of throwing.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        // A descriptor may be closed between the listing and this call; the error is then set and
        // the entry passed over. An unnamed file still matches, as its link shows a path in the
        // folder with "(deleted)" after it.
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with(prefix))
            return true;
    }
    return false;
}

// Tries O_TMPFILE in the folder itself, because support depends on the file system as well as the
// kernel. Such a file has no name, so the probe leaves nothing to remove.
bool unnamedFilesWork(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The save is caught by watching the process's open files: the signal comes while the output is
// being written, however fast or slow the machine.
TEST(CliBinary, ASignalDuringASaveLeavesNothingBehindAndTheOldFileIntact)
{
    // The input lies in a folder of its own, so an open file seen in the other folder cannot be
    // the input being read.
    CliFolder inputFolder;
    const fs::path input = inputFolder.Path() / "large.pdf";
    writeLargeInput(input);
    CliFolder folder;
    // SIGKILL cannot be caught, so a process hit by it has no chance to remove a named temporary
    // file. It is added only where the system can clean up by itself.
    std::vector<int> signals{SIGINT, SIGTERM, SIGHUP};
    if (unnamedFilesWork(folder.Path()))
        signals.push_back(SIGKILL);  // an unnamed file needs no handler
    // O_CLOEXEC closes this descriptor in the child, while the copies made by dup2 as its standard
    // output and error stay open.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    std::ofstream(folder.Path() / "out.pdf") << "the old file";
    for (const int signal : signals) {
        const pid_t pid = startCli({"compress", "--quiet", input.string(), (folder.Path() / "out.pdf").string()}, devNull,
                                   devNull);
        ASSERT_GT(pid, 0);
        int status = 0;
        bool caught = false;
        // With WNOHANG, waitpid returns 0 while the process runs. Once it has ended, the call
        // reaps it and stores its status, and the loop stops with caught still false.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (isWritingInto(pid, folder.Path())) {
                ::kill(pid, signal);
                caught = true;
                ::waitpid(pid, &status, 0);
                // The process has just been reaped by the blocking wait, so the loop must not wait
                // for it again.
                break;
            }
            ::usleep(1000);
        }
        // A save that finished unseen fails the test, since the checks below would say nothing
        // about an interrupted one.
        ASSERT_TRUE(caught) << "the save ended before it was seen";
        // The process has to die of the signal itself. A handler that cleaned up and then called
        // exit would not satisfy this, even with a nonzero status.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal;
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.pdf", "out.pdf"})) << "signal " << signal;
        EXPECT_EQ(readFile(folder.Path() / "out.pdf"), "the old file") << "signal " << signal;
    }
    ::close(devNull);
}

// Replacing files in place, two at a time, interrupted while they are written: every file is
// either the old one or a complete new one, and no temporary file stays.
TEST(CliBinary, AnInterruptedInPlaceRunLeavesEachFileOldOrNew)
{
    CliFolder folder;
    const fs::path first = folder.Path() / "large.pdf";
    writeLargeInput(first);
    // Kept to tell a file not yet replaced from a rewritten one; the two copies made next start
    // with the same bytes.
    const std::string original = readFile(first);
    for (const char* copy : {"large-2.pdf", "large-3.pdf"})
        fs::copy_file(first, folder.Path() / copy);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    // With two jobs and three large files, at least one large file has to wait while others are
    // worked on, so the signal can meet files in different states.
    const pid_t pid = startCli({"compress", "--in-place", "--jobs=2", "-r", folder.Path().string()}, devNull, devNull);
    ASSERT_GT(pid, 0);
    int status = 0;
    bool caught = false;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (isWritingInto(pid, folder.Path())) {
            ::kill(pid, SIGINT);
            caught = true;
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(1000);
    }
    ::close(devNull);
    ASSERT_TRUE(caught) << "the saves ended before they were seen";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    // The order is that of the sorted bytes: '-' comes before '.', so "large-2.pdf" precedes
    // "large.pdf".
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.pdf", "large-2.pdf", "large-3.pdf", "large.pdf"}));
    for (const char* name : {"large.pdf", "large-2.pdf", "large-3.pdf"}) {
        const std::string bytes = readFile(folder.Path() / name);
        // How many files were replaced depends on when the signal came, so either state is
        // accepted. A changed file must be smaller than the original and pass qpdf's check, which
        // a file cut off halfway would not.
        if (bytes != original) {
            EXPECT_LT(bytes.size(), original.size()) << name;
            EXPECT_EQ(runShell("qpdf --check '" + (folder.Path() / name).string() + "' >/dev/null 2>&1").Status, 0)
                << name;
        }
    }
}

}  // namespace
