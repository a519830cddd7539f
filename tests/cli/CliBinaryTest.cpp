// Runs the real brevlet-cli binary on files written by other producers and compares what it
// reports with pdfinfo.

#include <gtest/gtest.h>

#include <cctype>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct ProcessResult {
    int Status;
    std::string Out;
};

// Runs a shell command and collects its standard output.
ProcessResult runShell(const std::string& command)
{
    ProcessResult result{-1, ""};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.Out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The value of the line "key: value" in text, or "" when there is none.
std::string valueOf(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key + ":");
    if (at == std::string::npos)
        return "";
    size_t start = text.find_first_not_of(' ', at + key.size() + 1);
    return text.substr(start, text.find('\n', start) - start);
}

class ProducerFile : public testing::TestWithParam<const char*> {};

TEST_P(ProducerFile, InfoReportsThePageCountOfPdfinfo)
{
    const std::string path = std::string(BREVLET_FIXTURES_DIR) + "/" + GetParam();
    const ProcessResult ours = runShell(std::string(BREVLET_CLI_PATH) + " info '" + path + "' 2>&1");
    ASSERT_EQ(ours.Status, 0) << ours.Out;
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
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

TEST(CliBinary, MissingFileExitsWithStatusOne)
{
    const ProcessResult result = runShell(std::string(BREVLET_CLI_PATH) + " info /nonexistent/x.pdf 2>&1");
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Out.rfind("brevlet-cli: ", 0), 0u) << result.Out;
    EXPECT_EQ(result.Out.find('\n'), result.Out.size() - 1) << "one line expected: " << result.Out;
}

}  // namespace
