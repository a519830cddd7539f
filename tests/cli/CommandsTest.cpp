/*
 * Runs the command line in process and checks the three things a caller sees: exit status,
 * standard output and standard error. Tests that need a document build a small PDF in a temporary
 * file, hand its path to run and compare the captured text. Status 0 stands for success, 1 for a
 * command that failed at its work and 2 for arguments that could not be used. The tests that write
 * files read them back from disk and remove them by hand.
 */
#include "Commands.h"

#include "PdfBuilder.h"
#include "SizeReport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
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

// The arguments hold no program name: the first element is already the command or option, as in
// {"info", path}. Both streams are captured apart, so a test can tell that an error did not also
// reach the normal output.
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
    qz::test::TempFile file(qz::test::MinimalDocument(1).Header("%PDF-3.0").Build());
    const RunResult result = run({"info", file.Path()});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, "brevlet-cli: \"" + file.Path() + "\": Unsupported PDF Version (%PDF-3.0)\n");
}

TEST(Commands, AWrongPasswordSaysHowToGiveTheRightOne)
{
    // Object 4 counts as the encryption dictionary only because the trailer names it under
    // /Encrypt. Its /O and /U are one byte each, where revision 2 uses 32, so no real password is
    // needed and "pw" is expected to be refused. Unlike other failures, this message leaves out
    // the path and has a second line with the hint.
    qz::test::TempFile file(qz::test::MinimalDocument(1)
                                .Object(4, "<< /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>")
                                .Trailer("/Root 1 0 R /Encrypt 4 0 R")
                                .Build());
    const RunResult result = run({"info", "--password", "pw", file.Path()});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "brevlet-cli: Wrong password.\n"
                          "Give the document's password with --password or --password-file.\n");
}

// Binary mode keeps line ends as they are, so size() equals the size on disk. A file that cannot
// be opened gives an empty string, which then shows up as a failed comparison in the caller.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Commands, CompressAndDecompressWriteTheOutputAndReportBothSizes)
{
    qz::test::TempFile input(qz::test::PdfBuilder()
                                 .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                                 .Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>")
                                 .Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
                                 // a run of spaces, so that each compression makes it smaller
                                 .Stream(4, "", "BT /F1 12 Tf (" + std::string(64, ' ') + "Hello) Tj ET")
                                 .Trailer("/Root 1 0 R")
                                 .Build());
    struct Case {
        std::vector<std::string> arguments;
        std::string doneLine;
        // Empty means that "/Filter" must not occur anywhere in the output.
        std::string contentFilter;  // what the output's content stream is filtered with
    };
    const Case cases[] = {
        {{"decompress"}, "Decompression Done!", ""},
        {{"compress"}, "Compression Done!", "/Filter /FlateDecode"},
        {{"compress", "--algorithm", "runlength", "--level", "none"}, "Compression Done!", "/Filter /RunLengthDecode"},
    };
    for (const Case& c : cases) {
        // The output name gains ".pdf", which the report says, and it gives the size of the file
        // written.
        const std::string output = input.Path() + "-out";
        // Options stay directly behind the command, followed by the input path and then the output
        // path.
        std::vector<std::string> args = c.arguments;
        args.push_back(input.Path());
        args.push_back(output);
        const RunResult result = run(args);
        EXPECT_EQ(result.Status, 0) << result.Err;
        const std::string written = readFile(output + ".pdf");
        EXPECT_EQ(result.Out, "Wrote \"" + output + ".pdf\" (\".pdf\" added to the name given)\n" +
                                  qz::test::SizeReport(readFile(input.Path()).size(), written.size()) + c.doneLine +
                                  "\n");
        // Checks both directions at once: after "decompress" no filter is found and the expected
        // one is empty, true == true; after "compress" both sides are false. Which filter it is
        // gets checked below.
        EXPECT_EQ(written.find("/Filter") == std::string::npos, c.contentFilter.empty()) << c.doneLine;
        if (!c.contentFilter.empty()) {
            EXPECT_NE(written.find(c.contentFilter), std::string::npos) << c.contentFilter;
        }
        // Every case writes to the same name, so without this a later case could read the output
        // of an earlier one.
        std::remove((output + ".pdf").c_str());
    }
}

TEST(Commands, InfoEscapesTheBytesOfCryptFilterNames)
{
    qz::test::TempFile input(qz::test::MinimalDocument(1).Build());
    const std::string encrypted = input.Path() + "-aes.pdf";
    // An assertion rather than an expectation, since the rest of the test reads the file this
    // command writes.
    ASSERT_EQ(run({"decompress", "--encrypt", "--key-length", "128", "--aes", input.Path(), encrypted}).Status, 0);
    // The filter's name takes an escape character in place of its "t"; the key does not depend on it.
    std::string bytes = readFile(encrypted);
    // Old and new name are both 6 bytes, so the file's offsets stay right, and replacing every
    // occurrence keeps the filter's definition and the references to it in agreement. The search
    // may resume at the same place because the new bytes no longer match. The literal is split
    // after \x1b because "dCF" would otherwise be read as more hex digits.
    for (size_t at = bytes.find("/StdCF"); at != std::string::npos; at = bytes.find("/StdCF", at))
        bytes.replace(at, 6, "/S\x1b" "dCF");
    qz::test::TempFile patched(bytes);
    const RunResult result = run({"info", patched.Path()});
    EXPECT_EQ(result.Status, 0) << result.Err;
    // The doubled backslash makes this the four visible characters \x1b, not the escape byte
    // itself.
    EXPECT_NE(result.Out.find("Crypt filters: /S\\x1bdCF (AES-128)"), std::string::npos) << result.Out;
    std::remove(encrypted.c_str());
}

TEST(Commands, AFailedSaveIsReportedLikeAnyError)
{
    qz::test::TempFile input(qz::test::MinimalDocument(1).Build());
    const RunResult result = run({"decompress", input.Path(), "/nonexistent-directory/out.pdf"});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Out, "");
    // rfind with position 0 can match only at the start, so this is a prefix test. The reason
    // given between prefix and path is left open.
    EXPECT_EQ(result.Err.rfind("brevlet-cli: ", 0), 0u) << result.Err;
    EXPECT_NE(result.Err.find("/nonexistent-directory/out.pdf"), std::string::npos) << result.Err;
}

TEST(Commands, UsageErrorGivesStatusTwoAndAHint)
{
    const RunResult result = run({"info"});
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err.rfind("brevlet-cli: info needs an input file\nusage: brevlet-cli info", 0), 0u)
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
    // Only the program's name is fixed here, so a new version number does not break the test.
    EXPECT_EQ(version.Out.rfind("brevlet-cli ", 0), 0u);
}

}  // namespace
