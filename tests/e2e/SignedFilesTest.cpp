// A signed file is refused rather than written with its signature broken, until the user says
// to go on; then its signature dictionaries come out as they went in.

#include "OracleTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using qz::test::readFile;
using qz::test::run;

namespace {

const std::string kCli = BREVLET_CLI_PATH;
const fs::path kSigned = fs::path(BREVLET_FIXTURES_DIR) / "mutool-signed.pdf";

// The bytes of the signature's /Contents hex string, wherever the file spaces it.
std::string signatureContents(const std::string& pdf)
{
    for (size_t key = pdf.find("/Contents"); key != std::string::npos; key = pdf.find("/Contents", key + 1)) {
        const size_t start = pdf.find_first_not_of(" \r\n", key + 9);
        if (start != std::string::npos && pdf[start] == '<' && pdf[start + 1] != '<')
            return pdf.substr(start, pdf.find('>', start) - start + 1);
    }
    return "";
}

TEST(SignedFiles, AreRefusedUnlessTheUserGoesOnKnowingly)
{
    const fs::path work = fs::temp_directory_path() / ("brevlet-signed-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    ASSERT_NE(run("pdfsig " + kSigned.string()).output.find("Signature is Valid"), std::string::npos);
    ASSERT_NE(signatureContents(readFile(kSigned)), "");

    for (const char* command : {"compress", "decompress"}) {
        SCOPED_TRACE(command);
        const fs::path output = work / (std::string(command) + ".pdf");
        const auto refused = run(kCli + " " + command + " " + kSigned.string() + " " + output.string());
        EXPECT_EQ(refused.status, 1) << refused.output;
        EXPECT_NE(refused.output.find("it is signed (the signature field \"Signature1\" is signed)"), std::string::npos)
            << refused.output;
        EXPECT_NE(refused.output.find("Give --invalidate-signatures"), std::string::npos) << refused.output;
        EXPECT_FALSE(fs::exists(output));

        const auto written = run(kCli + " " + command + " --invalidate-signatures " + kSigned.string() + " " +
                                 output.string());
        EXPECT_EQ(written.status, qz::test::successStatus(written)) << written.output;
        EXPECT_EQ(run("qpdf --check " + output.string()).status, 0);
        EXPECT_EQ(signatureContents(readFile(output)), signatureContents(readFile(kSigned)));
    }

    // In a batch the signed file fails with its reason and the others are written.
    const auto batch = run(kCli + " compress --json --output-dir=" + (work / "many").string() + " " +
                           kSigned.string() + " " + (fs::path(BREVLET_FIXTURES_DIR) / "gs-sample.pdf").string());
    EXPECT_EQ(batch.status, 1) << batch.output;
    EXPECT_NE(batch.output.find("\"status\": \"failed\", \"message\": \"it is signed"), std::string::npos) << batch.output;
    EXPECT_FALSE(fs::exists(work / "many/mutool-signed.pdf"));
    EXPECT_TRUE(fs::exists(work / "many/gs-sample.pdf"));
    fs::remove_all(work);
}

}  // namespace
