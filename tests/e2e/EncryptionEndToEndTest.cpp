// Encrypted files made by other producers, run through brevlet-cli: the output opens with the
// same passwords, keeps the encryption and permissions qpdf reports for the input, passes
// qpdf --check and renders like the input; and the password, --decrypt and --encrypt options.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "OracleTools.h"
#include "qzUtils.h"

namespace fs = std::filesystem;

using qz::test::readFile;
using qz::test::renderPages;
using qz::test::run;
using qz::test::RunResult;

namespace {

const std::string kCli = BREVLET_CLI_PATH;
const fs::path kPlainInput = fs::path(BREVLET_FIXTURES_DIR) / "gs-sample.pdf";

struct EncryptedInput {
    std::string Name;
    std::string QpdfEncryption;  // how qpdf encrypts the plain input; empty for a committed fixture
    std::string UserPassword;
    std::string OwnerPassword;
    std::string WrittenEncryption;  // what info reports for Brevlet's output
};

const EncryptedInput kInputs[] = {
    {"rc4-40-empty-user", "--encrypt '' owner 40 --print=n --modify=n --", "", "owner", "RC4, 40-bit key, revision 2"},
    {"rc4-128-user", "--encrypt user owner 128 --use-aes=n --print=low --extract=n --", "user", "owner",
     "RC4, 128-bit key, revision 3"},
    {"rc4-128-empty-user", "--encrypt '' owner 128 --use-aes=n --", "", "owner", "RC4, 128-bit key, revision 3"},
    // Ghostscript's revision 3 with a 40-bit key; written back at the 128-bit level.
    {"gs-rc4-r3-40", "", "user", "owner", "RC4, 128-bit key, revision 3"},
    // The first file identifier written as a literal string.
    {"rc4-128-literal-id", "", "user", "owner", "RC4, 128-bit key, revision 3"},
};

// The first /ID string of the trailer, rewritten from hexadecimal to a literal string of the same
// bytes; the trailer follows the cross-reference table, so no offset moves.
std::string withLiteralFileId(std::string pdf) {
    const size_t id = pdf.rfind("/ID [");
    const size_t open = pdf.find('<', id);
    const size_t close = pdf.find('>', open);
    const std::string bytes = HexToBytes(pdf.substr(open + 1, close - open - 1));
    pdf.replace(open, close - open + 1, "(" + EscapeString(bytes) + ")");
    return pdf;
}

class Work {
public:
    static Work& Get() {
        static Work work;
        return work;
    }
    const fs::path& Directory() const { return directory_; }
    fs::path Input(const std::string& name) const {
        return name == "gs-rc4-r3-40" ? fs::path(BREVLET_FIXTURES_DIR) / (name + ".pdf") : directory_ / (name + ".pdf");
    }
    ~Work() {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

private:
    Work() {
        directory_ = fs::temp_directory_path() / ("brevlet-encryption-" + std::to_string(::getpid()));
        fs::create_directories(directory_);
        for (const EncryptedInput& input : kInputs) {
            if (!input.QpdfEncryption.empty())
                run("qpdf --allow-weak-crypto " + input.QpdfEncryption + " " + kPlainInput.string() + " " +
                    Input(input.Name).string());
        }
        std::ofstream(Input("rc4-128-literal-id"), std::ios::binary)
            << withLiteralFileId(readFile(Input("rc4-128-user")));
    }
    fs::path directory_;
};

std::string showEncryption(const fs::path& file, const std::string& password) {
    return run("qpdf --show-encryption --password=" + password + " " + file.string()).output;
}

class EncryptedFiles : public ::testing::TestWithParam<EncryptedInput> {};

TEST_P(EncryptedFiles, OutputsOpenWithTheSamePasswordsAndKeepTheEncryption) {
    const EncryptedInput& input = GetParam();
    const fs::path source = Work::Get().Input(input.Name);
    ASSERT_TRUE(fs::exists(source)) << source;
    const fs::path work = Work::Get().Directory() / input.Name;
    fs::create_directories(work);
    const std::vector<std::string> expected = renderPages(source, work / "input-render", input.OwnerPassword);
    ASSERT_FALSE(expected.empty());

    const struct {
        std::string Command;
        std::string Password;
        std::string OpenedWith;
    } runs[] = {
        {"decompress", input.UserPassword, "user"},
        {"compress --level fastest", input.OwnerPassword, "owner"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.Command + " with the " + r.OpenedWith + " password");
        const fs::path output = work / (r.OpenedWith + ".pdf");
        const RunResult cli =
            run(kCli + " " + r.Command + " --password=" + r.Password + " " + source.string() + " " + output.string());
        ASSERT_EQ(cli.status, 0) << cli.output;

        const RunResult check = run("qpdf --check --password=" + r.Password + " " + output.string());
        EXPECT_EQ(check.status, 0) << check.output;
        // Opened with the user password, the output's owner password is a generated one: the
        // input's is not known.
        EXPECT_EQ(showEncryption(output, r.Password), showEncryption(source, r.Password));

        const RunResult info = run(kCli + " info --password=" + r.Password + " " + output.string());
        EXPECT_NE(info.output.find("Encryption: " + input.WrittenEncryption + "\nOpened with: " + r.OpenedWith),
                  std::string::npos)
            << info.output;

        const std::vector<std::string> rendered = renderPages(output, work / (r.OpenedWith + "-render"), r.Password);
        ASSERT_EQ(rendered.size(), expected.size());
        for (size_t page = 0; page < expected.size(); ++page)
            EXPECT_TRUE(rendered[page] == expected[page]) << "page " << page + 1 << " renders differently";
    }
}

INSTANTIATE_TEST_SUITE_P(Producers, EncryptedFiles, ::testing::ValuesIn(kInputs),
                         [](const ::testing::TestParamInfo<EncryptedInput>& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(EncryptionOptions, AWrongPasswordOrAnUnsupportedMethodEndsWithAClearMessage) {
    const fs::path work = Work::Get().Directory();
    const fs::path aes = work / "aes-128.pdf";
    run("qpdf --encrypt user owner 128 --use-aes=y -- " + kPlainInput.string() + " " + aes.string());
    const struct {
        std::string Arguments;
        std::string Message;
    } cases[] = {
        {"--password=guess " + Work::Get().Input("rc4-128-user").string(),
         "brevlet-cli: Wrong password.\nGive the document's password with --password or --password-file.\n"},
        {Work::Get().Input("rc4-128-user").string(),
         "brevlet-cli: Wrong password.\nGive the document's password with --password or --password-file.\n"},
        {"--password=user " + aes.string(), "brevlet-cli: Unsupported encryption: AES-128 (/V 4 /R 4).\n"},
    };
    for (const auto& c : cases) {
        const fs::path output = work / "refused.pdf";
        const RunResult cli = run(kCli + " decompress " + c.Arguments + " " + output.string());
        EXPECT_EQ(cli.status, 1) << c.Arguments;
        EXPECT_EQ(cli.output, c.Message);
        EXPECT_FALSE(fs::exists(output));
    }
}

TEST(EncryptionOptions, APasswordFileOrStandardInputKeepsThePasswordOffTheCommandLine) {
    const fs::path input = Work::Get().Input("rc4-128-user");
    const fs::path passwordFile = Work::Get().Directory() / "password.txt";
    std::ofstream(passwordFile) << "owner\r\n";
    RunResult info = run(kCli + " info --password-file " + passwordFile.string() + " " + input.string());
    EXPECT_NE(info.output.find("Opened with: owner password\n"), std::string::npos) << info.output;
    info = run("printf 'user\\n' | " + kCli + " info --password-file=- " + input.string());
    EXPECT_NE(info.output.find("Opened with: user password\n"
                               "Permissions: print, modify, annotate, fill-forms, accessibility, assemble\n"),
              std::string::npos)
        << info.output;
}

TEST(EncryptionOptions, DecryptNeedsTheOwnerPassword) {
    const fs::path input = Work::Get().Input("rc4-128-user");
    const fs::path work = Work::Get().Directory() / "decrypt";
    fs::create_directories(work);
    const fs::path output = work / "plain.pdf";
    RunResult cli = run(kCli + " decompress --decrypt --password=user " + input.string() + " " + output.string());
    EXPECT_EQ(cli.status, 1);
    EXPECT_NE(cli.output.find("--decrypt needs the owner password"), std::string::npos) << cli.output;
    EXPECT_FALSE(fs::exists(output));

    cli = run(kCli + " decompress --decrypt --password=owner " + input.string() + " " + output.string());
    ASSERT_EQ(cli.status, 0) << cli.output;
    EXPECT_NE(run("qpdf --show-encryption " + output.string()).output.find("File is not encrypted"), std::string::npos);
    EXPECT_EQ(run("qpdf --check " + output.string()).status, 0);
    EXPECT_EQ(renderPages(output, work / "render"), renderPages(kPlainInput, work / "plain-render"));
}

TEST(EncryptionOptions, EncryptWritesAPlainInputEncrypted) {
    const fs::path work = Work::Get().Directory() / "encrypt";
    fs::create_directories(work);
    const std::vector<std::string> expected = renderPages(kPlainInput, work / "plain-render");
    const struct {
        std::string KeyLength, Revision;
    } levels[] = {{"40", "R = 2"}, {"128", "R = 3"}};
    for (const auto& level : levels) {
        SCOPED_TRACE(level.KeyLength);
        const fs::path output = work / ("encrypted-" + level.KeyLength + ".pdf");
        const RunResult cli = run(kCli + " compress --encrypt --user-password=u --owner-password=o --key-length=" +
                                  level.KeyLength + " --allow=print,copy " + kPlainInput.string() + " " +
                                  output.string());
        ASSERT_EQ(cli.status, 0) << cli.output;
        const std::string shown = showEncryption(output, "u");
        EXPECT_NE(shown.find(level.Revision), std::string::npos) << shown;
        EXPECT_NE(shown.find("print low resolution: allowed"), std::string::npos) << shown;
        EXPECT_NE(shown.find("modify anything: not allowed"), std::string::npos) << shown;
        EXPECT_NE(showEncryption(output, "o").find("Supplied password is owner password"), std::string::npos);
        EXPECT_EQ(run("qpdf --check --password=u " + output.string()).status, 0);
        EXPECT_EQ(renderPages(output, work / ("render-" + level.KeyLength), "u"), expected);
    }
}

}  // namespace
