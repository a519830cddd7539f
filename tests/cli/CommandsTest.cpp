#include "Commands.h"

#include "PdfBuilder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using qz::cli::RunCommandLine;

namespace {

struct RunResult {
    int Status;
    std::string Out;
    std::string Err;
};

RunResult run(const std::vector<std::string>& args)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCommandLine(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(Commands, InfoPrintsOneLinePerKey)
{
    qz::test::TempFile file(qz::test::MinimalDocument(3).Build());
    const RunResult result = run({"info", file.Path()});
    EXPECT_EQ(result.Status, 0) << result.Err;
    // Catalog and page tree are not kept; the three pages are.
    EXPECT_EQ(result.Out, "PDF version: 1.4\nPages: 3\nObjects: 3\nEncrypted: no\nOutline: no\n");
    EXPECT_EQ(result.Err, "");
}

TEST(Commands, FailureIsOneLineWithTheErrorsMessage)
{
    qz::test::TempFile file(qz::test::MinimalDocument(1).Header("%PDF-1.7").Build());
    const RunResult result = run({"info", file.Path()});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, "brevlet-cli: Unsupported PDF Version (%PDF-1.7)\n");
}

TEST(Commands, EncryptedInputFailsClearly)
{
    qz::test::TempFile file(qz::test::MinimalDocument(1)
                                .Object(4, "<< /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>")
                                .Trailer("/Root 1 0 R /Encrypt 4 0 R")
                                .Build());
    const RunResult result = run({"info", "--password", "pw", file.Path()});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "brevlet-cli: Encrypted documents are not supported yet\n");
}

TEST(Commands, WritingCommandsAreNotAvailableYet)
{
    for (const char* command : {"compress", "decompress"}) {
        const RunResult result = run({command, "in.pdf", "out.pdf"});
        EXPECT_EQ(result.Status, 1) << command;
        EXPECT_EQ(result.Err, "brevlet-cli: not available yet\n") << command;
    }
}

TEST(Commands, UsageErrorGivesStatusTwoAndAHint)
{
    const RunResult result = run({"info"});
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err.rfind("brevlet-cli: info needs one input file\nusage: brevlet-cli info", 0), 0u)
        << result.Err;
    EXPECT_NE(result.Err.find("--help"), std::string::npos);
}

TEST(Commands, HelpAndVersionGoToStandardOutput)
{
    const RunResult help = run({"--help"});
    EXPECT_EQ(help.Status, 0);
    for (const char* word : {"info", "compress", "decompress", "--algorithm", "--level", "--password", "Exit status"})
        EXPECT_NE(help.Out.find(word), std::string::npos) << word;
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out.rfind("brevlet-cli ", 0), 0u);
}

}  // namespace
