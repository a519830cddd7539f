// brevlet-cli over a folder tree of files from several producers with a damaged file, an
// encrypted one without its password and a file that is no PDF among them: what it writes, what
// it reports in text and in JSON Lines, and what --in-place leaves behind.

#include "OracleTools.h"
#include "TestDocuments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using qz::test::readFile;
using qz::test::run;

namespace {

const std::string kCli = BREVLET_CLI_PATH;
const fs::path kFixtures = BREVLET_FIXTURES_DIR;

// tree/a.pdf, tree/notes.txt, tree/sub/b.pdf, tree/sub/scan (a PDF without extension),
// tree/bad/damaged.pdf (cut short) and tree/bad/locked.pdf (needs a password).
class BatchTree : public testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() /
                ("brevlet-batch-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(tree() / "sub");
        fs::create_directories(tree() / "bad");
        fs::copy_file(kFixtures / "gs-sample.pdf", tree() / "a.pdf");
        fs::copy_file(kFixtures / "cairo-sample.pdf", tree() / "sub/b.pdf");
        fs::copy_file(kFixtures / "qpdf-objstm.pdf", tree() / "sub/scan");
        std::ofstream(tree() / "notes.txt") << "not a PDF\n";
        const std::string whole = readFile(kFixtures / "gs-sample.pdf");
        std::ofstream(tree() / "bad/damaged.pdf", std::ios::binary) << whole.substr(0, whole.size() * 2 / 3);
        ASSERT_EQ(run("qpdf --encrypt secret owner 256 -- " + (kFixtures / "qpdf-sample.pdf").string() + " " +
                      (tree() / "bad/locked.pdf").string())
                      .status,
                  0);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path tree() const { return root_ / "tree"; }
    fs::path at(const std::string& name) const { return root_ / name; }

    // Runs brevlet-cli in the test's folder, standard output and error apart.
    struct Result {
        int Status;
        std::string Out;
        std::string Err;
    };
    Result cli(const std::string& arguments) const
    {
        const std::string out = (root_ / "stdout").string();
        const std::string err = (root_ / "stderr").string();
        const int status =
            run("(cd " + root_.string() + " && " + kCli + " " + arguments + " >" + out + " 2>" + err + ")").status;
        return {status, readFile(out), readFile(err)};
    }

    // Every regular file below folder with its bytes, by its path below folder.
    static std::map<std::string, std::string> contents(const fs::path& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
        }
        return files;
    }

private:
    fs::path root_;
};

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

using Record = std::map<std::string, std::string>;

// Each JSON line of text, its members as Python prints their values. Python's own parser is the
// judge of validity: a line that is not valid JSON fails the test.
std::vector<Record> jsonRecords(const std::string& text, const fs::path& scratch)
{
    std::ofstream(scratch, std::ios::binary) << text;
    const auto result = run("python3 -c 'import json, sys\n"
                            "for line in open(sys.argv[1], encoding=\"utf-8\"):\n"
                            "    for key, value in json.loads(line).items(): print(key + \"=\" + str(value))\n"
                            "    print()' " +
                            scratch.string());
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<Record> records(1);
    for (const std::string& line : linesOf(result.output)) {
        if (line.empty()) {
            records.emplace_back();
            continue;
        }
        const size_t equals = line.find('=');
        records.back()[line.substr(0, equals)] = line.substr(equals + 1);
    }
    records.pop_back();
    return records;
}

std::vector<std::string> column(const std::vector<Record>& records, const std::string& key)
{
    std::vector<std::string> values;
    for (const Record& record : records)
        values.push_back(record.count(key) ? record.at(key) : "-");
    return values;
}

TEST_F(BatchTree, AFolderTreeIsMirroredAndEveryBadFileNamed)
{
    const Result result = cli("compress -r --output-dir=out tree");
    EXPECT_EQ(result.Status, 1) << result.Err;
    // The files walked in name order; what is no PDF is passed over, not tried.
    for (const char* line : {"tree/a.pdf -> out/a.pdf: ", "tree/notes.txt: skipped: not a PDF file\n",
                             "tree/sub/b.pdf -> out/sub/b.pdf: ", "tree/sub/scan -> out/sub/scan.pdf: ",
                             "Summary: 6 files: 3 done, 2 failed, 1 skipped; "})
        EXPECT_NE(result.Out.find(line), std::string::npos) << line << "\n" << result.Out;
    EXPECT_NE(result.Err.find("brevlet-cli: \"tree/bad/damaged.pdf\": "), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("brevlet-cli: \"tree/bad/locked.pdf\": it is encrypted and needs a password\n"),
              std::string::npos)
        << result.Err;

    std::set<std::string> written;
    for (const auto& [name, bytes] : contents(at("out"))) {
        written.insert(name);
        EXPECT_EQ(run("qpdf --check " + (at("out") / name).string()).status, 0) << name;
    }
    EXPECT_EQ(written, (std::set<std::string>{"a.pdf", "sub/b.pdf", "sub/scan.pdf"}));

    // The password opens the encrypted one; the rest are written again, the same.
    const Result again = cli("compress --password=secret --suffix=-small --output-dir=out tree/bad/locked.pdf");
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_EQ(run("qpdf --check --password=secret " + at("out/locked-small.pdf").string()).status, 0);
}

TEST_F(BatchTree, JsonLinesAreValidAndTheSameWhateverTheJobs)
{
    const Result one = cli("compress -r --json --jobs=1 --output-dir=one tree");
    const Result two = cli("compress -r --json --jobs=2 --output-dir=two tree");
    EXPECT_EQ(two.Status, 1);
    EXPECT_EQ(contents(at("one")), contents(at("two")));

    const std::vector<Record> report = jsonRecords(two.Out, at("report.jsonl"));
    EXPECT_EQ(column(report, "input"),
              (std::vector<std::string>{"tree/a.pdf", "tree/bad/damaged.pdf", "tree/bad/locked.pdf", "tree/notes.txt",
                                        "tree/sub/b.pdf", "tree/sub/scan", "-"}));
    EXPECT_EQ(column(report, "status"), (std::vector<std::string>{"ok", "failed", "failed", "skipped", "ok", "ok", "-"}));
    EXPECT_EQ(column(report, "output"), (std::vector<std::string>{"two/a.pdf", "None", "None", "None", "two/sub/b.pdf",
                                                                  "two/sub/scan.pdf", "-"}));
    EXPECT_EQ(column(report, "pages"), (std::vector<std::string>{"3", "None", "None", "None", "2", "3", "-"}));
    EXPECT_EQ(report[2].at("message"), "it is encrypted and needs a password");
    for (const char* key : {"bytes_in", "bytes_out", "seconds", "encryption"})
        EXPECT_TRUE(report[0].count(key)) << key;
    EXPECT_EQ(report.back().at("summary").rfind("{'files': 6, 'ok': 3, 'failed': 2, 'skipped': 1, ", 0), 0u)
        << report.back().at("summary");

    // info reports the same way, with what it prints as members of its own.
    const Result info = cli("info --json tree/a.pdf tree/bad/locked.pdf tree/sub");
    EXPECT_EQ(info.Status, 1);
    const std::vector<Record> facts = jsonRecords(info.Out, at("info.jsonl"));
    EXPECT_EQ(column(facts, "status"), (std::vector<std::string>{"ok", "failed", "failed", "-"}));
    EXPECT_EQ(column(facts, "pdf_version")[0], "1.4");
    EXPECT_EQ(column(facts, "encryption")[1], "{'method': None}");
}

// A file that was repaired is done, never silently: each report names what was damaged, the
// summary counts it, and the run ends with status 3 rather than 0.
TEST_F(BatchTree, ARepairedFileIsReportedWithItsWarnings)
{
    std::ofstream(at("repaired.pdf"), std::ios::binary) << qz::test::DamagedDocument(qz::test::Damage::WrongOffsets);
    const Result json = cli("compress --json --output-dir=out tree/a.pdf repaired.pdf");
    EXPECT_EQ(json.Status, 3) << json.Err;
    const std::vector<Record> report = jsonRecords(json.Out, at("report.jsonl"));
    EXPECT_EQ(column(report, "status"), (std::vector<std::string>{"ok", "ok", "-"}));
    EXPECT_EQ(report[0].at("warnings"), "[]");
    EXPECT_NE(report[1].at("warnings").find("rebuilt it from the objects in the file"), std::string::npos)
        << report[1].at("warnings");
    EXPECT_NE(report.back().at("summary").find("'with_warnings': 1"), std::string::npos) << report.back().at("summary");

    const Result text = cli("compress --output-dir=text tree/a.pdf repaired.pdf");
    EXPECT_EQ(text.Status, 3) << text.Err;
    EXPECT_NE(text.Out.find("repaired.pdf -> text/repaired.pdf: "), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("\n  warning: The cross-reference data is damaged"), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("Summary: 2 files: 2 done (1 with warnings), 0 failed, 0 skipped; "), std::string::npos)
        << text.Out;
    // A failure outweighs warnings.
    EXPECT_EQ(cli("compress --output-dir=mixed repaired.pdf tree/bad/locked.pdf").Status, 1);
}

TEST_F(BatchTree, InPlaceReplacesOnlyWithSmallerFilesAndLeavesFailuresWhole)
{
    const std::map<std::string, std::string> before = contents(tree());
    // The classic layout makes the packed sub/scan larger, a new form --in-place must not keep.
    const Result result = cli("compress --object-streams=no --in-place -r --jobs=2 tree");
    EXPECT_EQ(result.Status, 1) << result.Err;
    const std::map<std::string, std::string> after = contents(tree());
    ASSERT_EQ(before.size(), after.size()) << "a file appeared or went: no temporary file stays";
    for (const auto& [name, bytes] : after) {
        ASSERT_TRUE(before.count(name)) << name;
        EXPECT_LE(bytes.size(), before.at(name).size()) << name;
        if (bytes != before.at(name)) {
            EXPECT_EQ(run("qpdf --check " + (tree() / name).string()).status, 0) << name;
        }
    }
    for (const char* unchanged : {"bad/damaged.pdf", "bad/locked.pdf", "notes.txt"})
        EXPECT_EQ(after.at(unchanged), before.at(unchanged)) << unchanged;
    EXPECT_NE(after.at("a.pdf"), before.at("a.pdf"));

    // A file whose new form is larger is kept and said so, unless asked otherwise.
    EXPECT_NE(result.Out.find("tree/sub/scan: skipped: kept as it was: the new form would not be smaller: "),
              std::string::npos)
        << result.Out;
    EXPECT_EQ(after.at("sub/scan"), before.at("sub/scan"));
    const Result larger = cli("compress --object-streams=no --in-place --keep-larger tree/sub/scan");
    EXPECT_EQ(larger.Status, 0) << larger.Err;
    EXPECT_GT(readFile(tree() / "sub/scan").size(), before.at("sub/scan").size());
}

TEST_F(BatchTree, AListOfNamesComesFromAFileOrStandardInput)
{
    std::ofstream(at("list"), std::ios::binary) << std::string("tree/a.pdf\0tree/sub/b.pdf\0", 26);
    const Result fromFile = cli("info --files-from=list --null");
    EXPECT_EQ(fromFile.Status, 0) << fromFile.Err;
    EXPECT_EQ(fromFile.Out.find("File: tree/a.pdf\nPDF version: "), 0u) << fromFile.Out;
    EXPECT_NE(fromFile.Out.find("\nFile: tree/sub/b.pdf\n"), std::string::npos) << fromFile.Out;
    EXPECT_NE(fromFile.Out.find("Summary: 2 files: 2 done, 0 failed, 0 skipped; "), std::string::npos);

    // A listed file keeps its path under the output folder, unless ".." could take it out.
    std::ofstream(at("list.txt")) << "./tree/sub/b.pdf\n\ntree/nothing.pdf\ntree/../tree/a.pdf\n";
    const Result listed = cli("compress --output-dir=out --files-from=- < list.txt");
    EXPECT_EQ(listed.Status, 1);
    EXPECT_EQ(contents(at("out")).size(), 2u);
    EXPECT_TRUE(fs::exists(at("out/tree/sub/b.pdf")));
    EXPECT_TRUE(fs::exists(at("out/a.pdf")));
    EXPECT_NE(listed.Err.find("brevlet-cli: \"tree/nothing.pdf\": "), std::string::npos) << listed.Err;
}

}  // namespace
