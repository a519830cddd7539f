// TReplacingFile and the interrupt cleanup: a file takes its target's place complete or not at
// all, links are written through, folders and read-only files are refused, and a signal leaves
// no temporary file behind.

#include "Exception.h"
#include "InterruptCleanup.h"
#include "ReplacingFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs a replacing file and the signal cleanup against real files in a scratch folder, then checks
// both the bytes and the names left there. The constructor makes the folder and the destructor
// deletes it, so tests running one after another in a process can share its name. Write and Read
// go around the class under test, while Replace takes it through opening, writing and committing.
// The signal tests fork first, so a deadly signal ends a child and the parent can look at what
// remains.
class ReplacingFileTest : public testing::Test {
protected:
    ReplacingFileTest()
    {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        folder_ = fs::temp_directory_path() / ("brevlet-replacing-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    ~ReplacingFileTest() override
    {
        // The overloads taking an error_code do not throw; an exception leaving a destructor would
        // end the whole test program.
        std::error_code ignored;
        // Deleting entries needs write and search rights on the folder itself, so the owner's
        // rights are added before remove_all.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
    }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    void Write(const std::string& name, const std::string& bytes) const
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the test goes on.
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }

    std::string Read(const std::string& name) const
    {
        // A file that cannot be opened reads as an empty string, the same as an empty file.
        std::ifstream in(folder_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        // directory_iterator promises no order, so sorting is what makes the lists comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Writes bytes through a TReplacingFile for name and commits it.
    void Replace(const std::string& name, const std::string& bytes, bool replaceReadOnly = false) const
    {
        qz::TReplacingFile file(Path(name), replaceReadOnly);
        file.Stream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        file.Commit();
    }

    fs::path folder_;
};

TEST_F(ReplacingFileTest, TheTargetChangesOnlyOnCommitAndKeepsItsPermissions)
{
    Write("out.pdf", "old");
    ::chmod(Path("out.pdf").c_str(), 0640);
    {
        qz::TReplacingFile file(Path("out.pdf"), false);
        file.Stream().WriteBuffer("new", 3);
        // The new bytes are already written here, yet the target's name must still give the old
        // ones.
        EXPECT_EQ(Read("out.pdf"), "old");
    }
    EXPECT_EQ(Read("out.pdf"), "old") << "a file never committed leaves the old one";
    // One name in the folder also proves that the abandoned temporary file is gone.
    EXPECT_EQ(Names(), std::vector<std::string>{"out.pdf"});

    Replace("out.pdf", "new");
    EXPECT_EQ(Read("out.pdf"), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.pdf"});
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so the mode must
    // come from the old target.
    EXPECT_EQ(fs::status(Path("out.pdf")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ReplacingFileTest, ALinkIsWrittenThroughAndStaysALink)
{
    fs::create_directory(folder_ / "real");
    Write("real/target.pdf", "old");
    // A relative link target counts from the folder holding the link, not from the working
    // directory.
    fs::create_symlink("real/target.pdf", folder_ / "relative.pdf");
    fs::create_symlink(folder_ / "relative.pdf", folder_ / "chained.pdf");
    fs::create_symlink("real/new.pdf", folder_ / "dangling.pdf");

    // The path runs chained.pdf, relative.pdf, real/target.pdf; replacing either link with a plain
    // file would fail the checks below.
    Replace("chained.pdf", "through two links");
    EXPECT_TRUE(fs::is_symlink(folder_ / "chained.pdf"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "relative.pdf"));
    EXPECT_EQ(Read("real/target.pdf"), "through two links");

    Replace("dangling.pdf", "made where the link points");
    EXPECT_TRUE(fs::is_symlink(folder_ / "dangling.pdf"));
    EXPECT_EQ(Read("real/new.pdf"), "made where the link points");
    EXPECT_EQ(Names(), (std::vector<std::string>{"chained.pdf", "dangling.pdf", "real", "relative.pdf"}));
}

TEST_F(ReplacingFileTest, FoldersAndReadOnlyFilesAreRefused)
{
    fs::create_directory(folder_ / "folder.pdf");
    try {
        // The flag that permits replacing read-only files is set, to show that it does not let a
        // folder through.
        qz::TReplacingFile file(Path("folder.pdf"), true);
        FAIL() << "a folder was accepted";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message(), "Cannot create file \"" + Path("folder.pdf") + "\". Is a directory");
    }

    Write("locked.pdf", "old");
    ::chmod(Path("locked.pdf").c_str(), 0444);
    try {
        qz::TReplacingFile file(Path("locked.pdf"), false);
        FAIL() << "a read-only file was accepted";
    } catch (const EFReadOnlyError& error) {
        EXPECT_EQ(error.Message(), "Cannot create file \"" + Path("locked.pdf") + "\". The file is read-only");
    }
    EXPECT_EQ(Read("locked.pdf"), "old");
    // The same file passes once the flag is set, and it keeps its mode 0444 even though its
    // content is new.
    Replace("locked.pdf", "forced", true);
    EXPECT_EQ(Read("locked.pdf"), "forced");
    EXPECT_EQ(fs::status(Path("locked.pdf")).permissions() & fs::perms::all, fs::perms::owner_read |
                                                                                 fs::perms::group_read |
                                                                                 fs::perms::others_read);
}

TEST_F(ReplacingFileTest, AFolderThatCannotTakeTheFileIsReportedUnderTheTargetsName)
{
    // The constructor itself throws, before anything is written, and the missing folder is not
    // created on the way.
    EXPECT_THROW(qz::TReplacingFile(Path("missing/out.pdf"), false), EFCreateError);
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

// The wait status of a child process that runs body and then exits with 0.
int statusOfChild(const std::function<void()>& body)
{
    const pid_t child = ::fork();
    // The child must leave through _exit: returning would run the remaining tests a second time,
    // and exit would flush output buffers copied from the parent.
    if (child == 0) {
        body();
        ::_exit(0);
    }
    // If fork fails, -1 stays; in the usual encoding it is neither a normal exit nor a death by
    // signal, so the callers' checks fail.
    int status = -1;
    if (child > 0)
        ::waitpid(child, &status, 0);
    return status;
}

// Each signal ends a child that registered a file: the file is gone, and the child's status
// says the signal ended it.
TEST_F(ReplacingFileTest, ACleanedSignalRemovesTheRegisteredFileAndStillEndsTheProcess)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // Written again in each round, because the round before removed it.
        Write("half.tmp", "half written");
        const int status = statusOfChild([&] {
            // Called inside the child, so the test program's own signal handling stays unchanged.
            qz::RemoveInterruptedFilesOnSignals();
            qz::TInterruptCleanup cleanup(Path("half.tmp"));
            ::raise(signal);
        });
        // A handler that cleaned up and then called exit would fail here, since WIFSIGNALED needs
        // the signal itself to have ended the child.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal;
        EXPECT_FALSE(fs::exists(folder_ / "half.tmp")) << "signal " << signal;
    }
}

TEST_F(ReplacingFileTest, AnIgnoredSignalStaysIgnored)
{
    Write("kept.tmp", "kept");
    const int status = statusOfChild([&] {
        // The signal has to be ignored before the cleanup is installed, as it is for a program
        // started under nohup.
        std::signal(SIGHUP, SIG_IGN);
        qz::RemoveInterruptedFilesOnSignals();
        qz::TInterruptCleanup cleanup(Path("kept.tmp"));
        ::raise(SIGHUP);
    });
    // raise returned and the body ran to its end, so the child left with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The file outlives both the ignored signal and the end of cleanup's scope.
    EXPECT_EQ(Read("kept.tmp"), "kept");
}

}  // namespace
