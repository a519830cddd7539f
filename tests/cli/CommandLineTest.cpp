#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qz::cli::EUsageError;
using qz::cli::ParseCommandLine;
using qz::cli::TAlgorithm;
using qz::cli::TCommand;
using qz::cli::TCommandLine;
using qz::cli::TLevel;

namespace {

struct ValidCase {
    std::vector<std::string> Args;
    TCommand Command;
    std::string Input;
    std::string Output;
    TAlgorithm Algorithm;
    TLevel Level;
    bool HasPassword;
    std::string Password;
};

class ValidCommandLine : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidCommandLine, ParsesEveryField)
{
    const ValidCase& c = GetParam();
    const TCommandLine line = ParseCommandLine(c.Args);
    EXPECT_EQ(line.Command, c.Command);
    EXPECT_EQ(line.Input, c.Input);
    EXPECT_EQ(line.Output, c.Output);
    EXPECT_EQ(line.Algorithm, c.Algorithm);
    EXPECT_EQ(line.Level, c.Level);
    EXPECT_EQ(line.HasPassword, c.HasPassword);
    EXPECT_EQ(line.Password, c.Password);
}

constexpr TAlgorithm kFlate = TAlgorithm::Flate;
constexpr TLevel kMaximum = TLevel::Maximum;

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidCommandLine,
    testing::Values(
        ValidCase{{"info", "a.pdf"}, TCommand::Info, "a.pdf", "", kFlate, kMaximum, false, ""},
        ValidCase{{"info", "--password", "s3cret", "a.pdf"}, TCommand::Info, "a.pdf", "", kFlate, kMaximum, true,
                  "s3cret"},
        // An empty password is a password given.
        ValidCase{{"info", "--password=", "a.pdf"}, TCommand::Info, "a.pdf", "", kFlate, kMaximum, true, ""},
        // Without options compress uses the window's starting choice: Flate, maximum.
        ValidCase{{"compress", "in.pdf", "out.pdf"}, TCommand::Compress, "in.pdf", "out.pdf", kFlate, kMaximum,
                  false, ""},
        ValidCase{{"compress", "--algorithm", "runlength", "--level", "fastest", "in.pdf", "out.pdf"},
                  TCommand::Compress, "in.pdf", "out.pdf", TAlgorithm::RunLength, TLevel::Fastest, false, ""},
        ValidCase{{"compress", "--quiet", "--level", "smallest", "in.pdf", "out.pdf"}, TCommand::Compress, "in.pdf",
                  "out.pdf", kFlate, TLevel::Smallest, false, ""},
        ValidCase{{"compress", "in.pdf", "--level=none", "out.pdf", "--algorithm=flate"}, TCommand::Compress,
                  "in.pdf", "out.pdf", kFlate, TLevel::None, false, ""},
        ValidCase{{"compress", "--level", "default", "--password", "pw", "in.pdf", "out.pdf"}, TCommand::Compress,
                  "in.pdf", "out.pdf", kFlate, TLevel::Default, true, "pw"},
        ValidCase{{"decompress", "--password", "pw", "in.pdf", "out.pdf"}, TCommand::Decompress, "in.pdf",
                  "out.pdf", kFlate, kMaximum, true, "pw"},
        // "--" ends the options, so a file may start with "-".
        ValidCase{{"decompress", "--", "-in.pdf", "--out.pdf"}, TCommand::Decompress, "-in.pdf", "--out.pdf",
                  kFlate, kMaximum, false, ""},
        ValidCase{{"--help"}, TCommand::Help, "", "", kFlate, kMaximum, false, ""},
        ValidCase{{"info", "--help"}, TCommand::Help, "", "", kFlate, kMaximum, false, ""},
        ValidCase{{"--version"}, TCommand::Version, "", "", kFlate, kMaximum, false, ""}));

class InvalidCommandLine : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(InvalidCommandLine, IsAUsageError)
{
    EXPECT_THROW(ParseCommandLine(GetParam()), EUsageError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidCommandLine,
    testing::Values(std::vector<std::string>{}, std::vector<std::string>{"inspect", "a.pdf"},
                    std::vector<std::string>{"info"}, std::vector<std::string>{"info", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "in.pdf"},
                    std::vector<std::string>{"decompress", "a", "b", "c"},
                    std::vector<std::string>{"info", "--password"},
                    std::vector<std::string>{"info", "--level", "none", "a.pdf"},
                    std::vector<std::string>{"decompress", "--algorithm", "flate", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--algorithm", "lzw", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--level", "9", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--Level", "none", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"info", "-x", "a.pdf"},
                    std::vector<std::string>{"--version", "extra"},
                    // An output that names no file.
                    std::vector<std::string>{"decompress", "a.pdf", ""},
                    std::vector<std::string>{"compress", "a.pdf", "out/"},
                    // Encryption options: only where a file is written, only together with
                    // --encrypt, and never restricting a file that anyone could open as owner.
                    std::vector<std::string>{"info", "--decrypt", "a.pdf"},
                    std::vector<std::string>{"info", "--force", "a.pdf"},
                    std::vector<std::string>{"compress", "--decrypt", "--encrypt", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--decrypt=yes", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--key-length", "128", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--encrypt", "--key-length", "64", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--aes", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--encrypt", "--aes", "--key-length=40", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--encrypt", "--owner-password", "o", "--allow", "fly",
                                             "a.pdf", "b.pdf"},
                    std::vector<std::string>{"decompress", "--encrypt", "--owner-password=", "--allow", "print", "a.pdf",
                                             "b.pdf"},
                    std::vector<std::string>{"info", "--password", "x", "--password-file", "pw", "a.pdf"}));

TEST(EncryptionOptions, ParseIntoTheRequest)
{
    const TCommandLine line = ParseCommandLine({"compress", "--encrypt", "--user-password", "u", "--owner-password=o",
                                                "--key-length", "40", "--allow=print,print-high,fill-forms", "in.pdf",
                                                "out.pdf"});
    EXPECT_TRUE(line.Encrypt.Enabled);
    EXPECT_EQ(line.Encrypt.UserPassword, "u");
    EXPECT_EQ(line.Encrypt.OwnerPassword, "o");
    EXPECT_EQ(line.Encrypt.KeyLength, el40bit);
    EXPECT_EQ(line.Encrypt.Allowed, (TqzUserPermissions{AllowPrint, AllowHighResPrint, AllowFormFill}));
    EXPECT_EQ(qz::cli::PermissionNames(line.Encrypt.Allowed), "print, print-high, fill-forms");

    // New encryption is AES-256 unless a key length says otherwise; 128 bits is AES with --aes.
    const struct {
        std::vector<std::string> Options;
        TqzPDFEncryptionLevel Level;
    } levels[] = {
        {{}, el256bitAES},
        {{"--key-length=256"}, el256bitAES},
        {{"--key-length=256", "--aes"}, el256bitAES},
        {{"--key-length=128"}, el128bit},
        {{"--aes", "--key-length=128"}, el128bitAES},
    };
    for (const auto& level : levels) {
        std::vector<std::string> args = {"compress", "--encrypt"};
        args.insert(args.end(), level.Options.begin(), level.Options.end());
        args.insert(args.end(), {"in.pdf", "out.pdf"});
        EXPECT_EQ(ParseCommandLine(args).Encrypt.KeyLength, level.Level) << args.size();
    }

    const TCommandLine decrypt = ParseCommandLine({"decompress", "--decrypt", "--password-file", "-", "a", "b"});
    EXPECT_TRUE(decrypt.Decrypt);
    EXPECT_EQ(decrypt.PasswordFile, "-");
    EXPECT_FALSE(decrypt.HasPassword);

    // Granting nothing is a restriction like any other.
    const TCommandLine none = ParseCommandLine({"compress", "--encrypt", "--owner-password", "o", "--allow=", "a", "b"});
    EXPECT_TRUE(none.Encrypt.Allowed.Empty());
    EXPECT_EQ(qz::cli::PermissionNames(none.Encrypt.Allowed), "none");
}

TEST(UsageError, NamesWhatIsWrong)
{
    try {
        ParseCommandLine({"compress", "--algorithm", "lzw", "a.pdf", "b.pdf"});
        FAIL() << "no usage error";
    } catch (const EUsageError& error) {
        EXPECT_NE(std::string(error.what()).find("lzw"), std::string::npos) << error.what();
    }
}

}  // namespace
