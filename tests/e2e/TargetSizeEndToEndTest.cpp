// --target-size on real producers' image files: a quarter and a tenth of each input are met with
// most of the budget used; a size out of reach fails the file, says why and writes the floor's
// form, while --in-place keeps the input and a batch goes on with the other files.

#include "ImagePdfs.h"
#include "JsonReader.h"
#include "OracleTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using qz::test::run;

namespace {

const std::string kCli = BREVLET_CLI_PATH;
const fs::path kFixtures = BREVLET_FIXTURES_DIR;
// The share of the target a fitted file uses at least, where the floor is far below it.
constexpr double kLeastUse = 0.75;

class TargetSize : public testing::Test {
protected:
    void SetUp() override
    {
        images_ = qz::test::MadeImagePdfs();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with an
        // empty images_.
        ASSERT_FALSE(images_.empty()) << "bench/make_image_pdfs.sh failed";
        // The process number and the test's name keep tests apart when they run at once. What an
        // earlier process with the same number left behind is cleared before use.
        scratch_ = fs::temp_directory_path() / ("brevlet-target-" + std::to_string(::getpid()) + "-" +
                                                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
    }
    void TearDown() override { fs::remove_all(scratch_); }

    fs::path images_;
    fs::path scratch_;
};

TEST_F(TargetSize, AQuarterAndATenthAreMetUsingMostOfTheBudget)
{
    for (const char* name : {"photos-jpeg", "gray-scan", "manual"}) {
        const fs::path input = images_ / (std::string(name) + ".pdf");
        for (const int share : {4, 10}) {
            // The division rounds down: an input of 1000003 bytes gives 250000 for a quarter and
            // 100000 for a tenth.
            const auto target = static_cast<int64_t>(fs::file_size(input)) / share;
            const fs::path output = scratch_ / (std::string(name) + "-" + std::to_string(share) + ".pdf");
            const qz::test::RunResult fitted = run(kCli + " compress --quiet --target-size=" + std::to_string(target) +
                                                   " " + input.string() + " " + output.string());
            ASSERT_EQ(fitted.status, qz::test::successStatus(fitted)) << name << ": " << fitted.output;
            const auto size = static_cast<int64_t>(fs::file_size(output));
            EXPECT_LE(size, target) << name << " / " << share;
            // The lower bound catches a fit that meets the target by giving up far more than it
            // had to: a target of 400000 bytes asks for an output of at least 300000.
            EXPECT_GE(static_cast<double>(size), kLeastUse * static_cast<double>(target)) << name << " / " << share;
            EXPECT_NE(fitted.output.find("target "), std::string::npos) << fitted.output;
            EXPECT_EQ(run("qpdf --check " + output.string()).status, 0) << name;
        }
    }
}

TEST_F(TargetSize, OutOfReachFailsSaysWhyAndWritesTheFloor)
{
    const fs::path input = images_ / "photos-jpeg.pdf";
    const fs::path output = scratch_ / "floor.pdf";
    const qz::test::RunResult missed =
        run(kCli + " compress --quiet --target-size=5K " + input.string() + " " + output.string());
    // The run counts as failed although it writes an output, so the file's existence alone does
    // not tell a caller that the target was met.
    EXPECT_EQ(missed.status, 1);
    EXPECT_NE(missed.output.find("cannot fit in 5 kB"), std::string::npos) << missed.output;
    EXPECT_NE(missed.output.find("72 dpi"), std::string::npos) << missed.output;
    ASSERT_TRUE(fs::exists(output));
    // The K is decimal, so the target is 5000 bytes. An output no larger than that would mean it
    // was within reach after all.
    EXPECT_GT(fs::file_size(output), 5000u);
    EXPECT_EQ(run("qpdf --check " + output.string()).status, 0);
}

TEST_F(TargetSize, InPlaceKeepsAnInputThatCannotFitAndABatchGoesOn)
{
    const fs::path photos = scratch_ / "photos.pdf";
    const fs::path small = scratch_ / "small.pdf";
    // --in-place writes over its inputs, so the test works on copies and leaves the shared files
    // alone.
    fs::copy_file(images_ / "photos-jpeg.pdf", photos);
    fs::copy_file(kFixtures / "qpdf-objstm.pdf", small);
    const std::string before = qz::test::readFile(photos);
    // The file that cannot fit is named first and there is a single job, so a batch that stopped
    // at the first failure would leave small.pdf without a report.
    const qz::test::RunResult run1 = run(kCli + " compress --quiet --json --jobs=1 --in-place --target-size=5K " +
                                         photos.string() + " " + small.string());
    EXPECT_EQ(run1.status, 1) << run1.output;
    EXPECT_EQ(qz::test::readFile(photos), before);

    std::istringstream lines(run1.output);
    int reports = 0;
    for (std::string line; std::getline(lines, line);) {
        // Only a line that opens with a brace and holds an "input" key is taken as a file's
        // report; other output is passed over.
        if (line.empty() || line.front() != '{' || line.find("\"input\"") == std::string::npos)
            continue;
        const qz::test::JsonValue report = qz::test::ParseJson(line);
        const qz::test::JsonValue& target = report["target"];
        ASSERT_TRUE(target.IsObject()) << line;
        EXPECT_EQ(target["bytes"].Text, "5000");
        ++reports;
        if (report["input"].Text == photos.string()) {
            EXPECT_EQ(report["status"].Text, "failed");
            EXPECT_FALSE(target["reached"].Boolean);
            EXPECT_EQ(target["dpi"].Text, "72");
            EXPECT_NE(report["message"].Text.find("the input is kept"), std::string::npos);
        } else {
            EXPECT_EQ(report["status"].Text, "ok") << line;
            EXPECT_TRUE(target["reached"].Boolean);
            // This file must come under 5000 bytes by lossless means alone.
            EXPECT_TRUE(target["lossless"].Boolean);
            EXPECT_LE(fs::file_size(small), 5000u);
        }
    }
    // Without this count the test would pass when no line was recognised as a report, since the
    // checks in the loop would never run.
    EXPECT_EQ(reports, 2) << run1.output;
}

}  // namespace
