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
    // What info reports for Brevlet's output after an open with the owner password; opened with
    // the user password, the output keeps the input's own encryption.
    std::string WrittenEncryption;
    bool WrittenLikeInput = true;  // whether the owner's output has the input's encryption
};

const std::string kRC4Filters = "\nCrypt filters: /StdCF (RC4) for streams, strings and embedded files";
const std::string kAES128Filters = "\nCrypt filters: /StdCF (AES-128) for streams, strings and embedded files";
const std::string kAES256Filters = "\nCrypt filters: /StdCF (AES-256) for streams, strings and embedded files";
// Shell-quoted where it is used.
const std::string kUnicodePassword = "Grüße-密码-🔑";

const EncryptedInput kInputs[] = {
    {"rc4-40-empty-user", "--encrypt '' owner 40 --print=n --modify=n --", "", "owner", "RC4, 40-bit key, revision 2"},
    {"rc4-128-user", "--encrypt user owner 128 --use-aes=n --print=low --extract=n --", "user", "owner",
     "RC4, 128-bit key, revision 3"},
    {"rc4-128-empty-user", "--encrypt '' owner 128 --use-aes=n --", "", "owner", "RC4, 128-bit key, revision 3"},
    // Ghostscript's revision 3 with a 40-bit key; written back at the 128-bit level.
    {"gs-rc4-r3-40", "", "user", "owner", "RC4, 128-bit key, revision 3"},
    // The first file identifier written as a literal string.
    {"rc4-128-literal-id", "", "user", "owner", "RC4, 128-bit key, revision 3"},
    // RC4 through a crypt filter stays there.
    {"rc4-128-crypt-filter", "--encrypt user owner 128 --use-aes=n --force-V4 --", "user", "owner",
     "RC4, 128-bit key, revision 4" + kRC4Filters},
    {"rc4-128-clear-metadata", "--encrypt user owner 128 --use-aes=n --force-V4 --cleartext-metadata --", "user",
     "owner", "RC4, 128-bit key, revision 4" + kRC4Filters + "; metadata not encrypted"},
    {"aes-128-user", "--encrypt user owner 128 --use-aes=y --print=none --modify=none --", "user", "owner",
     "AES-128, 128-bit key, revision 4" + kAES128Filters},
    {"aes-128-clear-metadata", "--encrypt '' owner 128 --use-aes=y --cleartext-metadata --", "", "owner",
     "AES-128, 128-bit key, revision 4" + kAES128Filters + "; metadata not encrypted"},
    {"aes-256-user", "--encrypt user owner 256 --extract=n --annotate=n --", "user", "owner",
     "AES-256, 256-bit key, revision 6" + kAES256Filters},
    {"aes-256-empty-user", "--encrypt '' owner 256 --print=low --", "", "owner",
     "AES-256, 256-bit key, revision 6" + kAES256Filters},
    {"aes-256-clear-metadata", "--encrypt user owner 256 --cleartext-metadata --", "user", "owner",
     "AES-256, 256-bit key, revision 6" + kAES256Filters + "; metadata not encrypted"},
    {"aes-256-r5", "--encrypt user owner 256 --force-R5 --modify=none --", "user", "owner",
     "AES-256, 256-bit key, revision 5" + kAES256Filters},
    {"aes-256-unicode", "--encrypt '" + kUnicodePassword + "' owner 256 --", kUnicodePassword, "owner",
     "AES-256, 256-bit key, revision 6" + kAES256Filters},
};

// qpdf marks AES files PDF 1.6 or 1.7, newer than this reader takes; the header is rewritten to
// PDF 1.5 in place, which moves no offset.
void markAsPdf15(const fs::path& file) {
    std::string pdf = readFile(file);
    if (pdf.starts_with("%PDF-1.6") || pdf.starts_with("%PDF-1.7")) {
        pdf[7] = '5';
        std::ofstream(file, std::ios::binary | std::ios::trunc) << pdf;
    }
}

std::string passwordOption(const std::string& password) {
    return "'--password=" + password + "'";
}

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
            if (input.QpdfEncryption.empty())
                continue;
            run("qpdf --allow-weak-crypto " + input.QpdfEncryption + " " + kPlainInput.string() + " " +
                Input(input.Name).string());
            markAsPdf15(Input(input.Name));
        }
        std::ofstream(Input("rc4-128-literal-id"), std::ios::binary)
            << withLiteralFileId(readFile(Input("rc4-128-user")));
    }
    fs::path directory_;
};

std::string showEncryption(const fs::path& file, const std::string& password) {
    return run("qpdf --show-encryption " + passwordOption(password) + " " + file.string()).output;
}

// The encryption info reports for a file, from its "Encryption:" line to the password it names.
std::string encryptionOf(const fs::path& file, const std::string& password) {
    const std::string info = run(kCli + " info " + passwordOption(password) + " " + file.string()).output;
    const size_t start = info.find("Encryption: ");
    const size_t end = info.find("\nOpened with:", start);
    return start == std::string::npos || end == std::string::npos ? info : info.substr(start + 12, end - start - 12);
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
        std::string Output;
    } runs[] = {
        {"decompress", input.UserPassword, "user", "user"},
        {"compress --level fastest", input.OwnerPassword, "owner", "owner"},
        // Packed: the object streams are encrypted whole, the strings in them not again.
        {"compress --object-streams", input.UserPassword, "user", "packed"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.Command + " with the " + r.OpenedWith + " password");
        const fs::path output = work / (r.Output + ".pdf");
        const RunResult cli = run(kCli + " " + r.Command + " " + passwordOption(r.Password) + " " + source.string() +
                                  " " + output.string());
        ASSERT_EQ(cli.status, 0) << cli.output;

        const RunResult check = run("qpdf --check " + passwordOption(r.Password) + " " + output.string());
        EXPECT_EQ(check.status, 0) << check.output;
        // The user password opens the output too, also where the owner's opened the input and
        // the user's could not be recovered from it.
        const RunResult userCheck = run("qpdf --check " + passwordOption(input.UserPassword) + " " + output.string());
        EXPECT_EQ(userCheck.status, 0) << userCheck.output;
        // Opened with the user password, the output keeps the input's encryption as it is: its
        // owner password is not known, so nothing else would open the output as its owner.
        const bool openedAsUser = r.OpenedWith == "user";
        if (openedAsUser || input.WrittenLikeInput) {
            EXPECT_EQ(showEncryption(output, r.Password), showEncryption(source, r.Password));
        }
        if (r.Command == "decompress" && input.WrittenEncryption.ends_with("metadata not encrypted")) {
            EXPECT_NE(readFile(output).find("<?xpacket"), std::string::npos) << "the metadata is left readable";
        }
        // Whichever password opened the input, its owner password opens the output as its owner
        // and takes the restrictions off: only the owner may write it decrypted.
        EXPECT_NE(showEncryption(output, input.OwnerPassword).find("Supplied password is owner password"),
                  std::string::npos);
        EXPECT_EQ(run("qpdf --requires-password " + output.string()).status, input.UserPassword.empty() ? 3 : 0);
        const fs::path decrypted = work / (r.Output + "-decrypted.pdf");
        const RunResult decrypt = run(kCli + " decompress --decrypt " + passwordOption(input.OwnerPassword) + " " +
                                      output.string() + " " + decrypted.string());
        EXPECT_EQ(decrypt.status, 0) << decrypt.output;
        EXPECT_NE(showEncryption(decrypted, "").find("File is not encrypted"), std::string::npos);

        const std::string written = openedAsUser ? encryptionOf(source, r.Password) : input.WrittenEncryption;
        const RunResult info = run(kCli + " info " + passwordOption(r.Password) + " " + output.string());
        EXPECT_NE(info.output.find("Encryption: " + written + "\nOpened with: " + r.OpenedWith), std::string::npos)
            << info.output;

        // Strings come out as they went in, also those of packed objects.
        const RunResult pdfinfo = run("pdfinfo -opw '" + r.Password + "' -upw '" + r.Password + "' " + output.string());
        EXPECT_NE(pdfinfo.output.find("Title:           Brevlet sample\n"), std::string::npos) << pdfinfo.output;

        const std::vector<std::string> rendered = renderPages(output, work / (r.Output + "-render"), r.Password);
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

// The /P of a file, edited in place to -0...04, which grants every permission, in as many bytes.
std::string withWidenedPermissions(std::string pdf) {
    const size_t at = pdf.find("/P -");
    const size_t end = pdf.find_first_not_of("-0123456789", at + 3);
    const size_t digits = end - at - 4;
    pdf.replace(at + 4, digits, std::string(digits - 1, '0') + "4");
    return pdf;
}

TEST(EncryptionOptions, AWrongPasswordOrAChangedPermissionEndsWithAClearMessage) {
    const fs::path work = Work::Get().Directory();
    const fs::path widened = work / "aes-256-widened.pdf";
    std::ofstream(widened, std::ios::binary) << withWidenedPermissions(readFile(Work::Get().Input("aes-256-r5")));
    const std::string wrongPassword =
        "brevlet-cli: Wrong password.\nGive the document's password with --password or --password-file.\n";
    const struct {
        std::string Arguments;
        std::string Message;
    } cases[] = {
        {"--password=guess " + Work::Get().Input("rc4-128-user").string(), wrongPassword},
        // Without a password only the empty one is tried, and nothing was wrong but its absence.
        {Work::Get().Input("rc4-128-user").string(),
         "brevlet-cli: \"" + Work::Get().Input("rc4-128-user").string() +
             "\" is encrypted and needs a password.\n"
             "Give it with --password-file FILE ('-' reads standard input) or --password PW.\n"},
        {"--password=guess " + Work::Get().Input("aes-128-user").string(), wrongPassword},
        {"--password=guess " + Work::Get().Input("aes-256-user").string(), wrongPassword},
        {"--password=guess " + Work::Get().Input("aes-256-r5").string(), wrongPassword},
        // A password that differs only in its normalisation is another password.
        {"'--password=Gru\xCC\x88\xC3\x9F" + kUnicodePassword.substr(std::string("Grüß").size()) + "' " +
             Work::Get().Input("aes-256-unicode").string(),
         wrongPassword},
        {"--password=user " + widened.string(),
         "brevlet-cli: \"" + widened.string() +
             "\": The permissions of the file were changed after it was encrypted (/Perms does not confirm /P).\n"},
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
    EXPECT_NE(cli.output.find("removing the encryption needs the owner password"), std::string::npos) << cli.output;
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
        std::string Name, Options, Revision;
    } levels[] = {
        {"40", "--key-length=40", "R = 2"},
        {"128", "--key-length=128", "R = 3"},
        {"128-aes", "--key-length=128 --aes", "R = 4"},
        {"256", "--key-length=256", "R = 6"},
        {"default", "", "R = 6"},
    };
    for (const auto& level : levels) {
        SCOPED_TRACE(level.Name);
        const fs::path output = work / ("encrypted-" + level.Name + ".pdf");
        const RunResult cli = run(kCli + " compress --encrypt --user-password=u --owner-password=o " + level.Options +
                                  " --allow=print,copy " + kPlainInput.string() + " " + output.string());
        ASSERT_EQ(cli.status, 0) << cli.output;
        const std::string shown = showEncryption(output, "u");
        EXPECT_NE(shown.find(level.Revision), std::string::npos) << shown;
        EXPECT_NE(shown.find("print low resolution: allowed"), std::string::npos) << shown;
        EXPECT_NE(shown.find("modify anything: not allowed"), std::string::npos) << shown;
        EXPECT_NE(showEncryption(output, "o").find("Supplied password is owner password"), std::string::npos);
        EXPECT_EQ(run("qpdf --check --password=u " + output.string()).status, 0);
        EXPECT_EQ(renderPages(output, work / ("render-" + level.Name), "u"), expected);
    }
}

TEST(EncryptionOptions, NewEncryptionWithoutAnOwnerPasswordShowsTheOneGenerated) {
    const fs::path work = Work::Get().Directory() / "generated";
    fs::create_directories(work);
    std::vector<std::string> shown;
    for (const char* name : {"first.pdf", "second.pdf"}) {
        const fs::path output = work / name;
        const RunResult cli = run(kCli + " compress --encrypt --user-password=u --allow=print " +
                                  kPlainInput.string() + " " + output.string());
        ASSERT_EQ(cli.status, 0) << cli.output;
        const std::string lead = "Owner password: ";
        const size_t at = cli.output.find(lead);
        ASSERT_NE(at, std::string::npos) << cli.output;
        const size_t end = cli.output.find(" (generated; shown only this once)\n", at);
        ASSERT_NE(end, std::string::npos) << cli.output;
        const std::string password = cli.output.substr(at + lead.size(), end - at - lead.size());
        EXPECT_NE(showEncryption(output, password).find("Supplied password is owner password"), std::string::npos)
            << password;
        EXPECT_NE(showEncryption(output, "u").find("Supplied password is user password"), std::string::npos);
        shown.push_back(password);
    }
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_EQ(shown[0].size(), 29u) << "five groups of five random characters";
}

}  // namespace
