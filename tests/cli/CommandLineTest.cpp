/*
 * Checks how an argument list becomes a TCommandLine, and how the job and image settings are
 * derived from it. ParseCommandLine takes the arguments without the program name and either
 * returns a filled record or throws EUsageError, so the tables come as rows to accept and rows to
 * refuse. The first half feeds its tables through parameterised fixtures; the later tests loop
 * over local tables and, for images, fonts and target sizes, pass the parsed line on to
 * ImageOptionsOf or JobSettingsOf. The tests share only constants, so they can run in any order,
 * and they create none of the files they name, so parsing must not need them to exist.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using qz::cli::EUsageError;
using qz::cli::ParseCommandLine;
using qz::cli::TAlgorithm;
using qz::cli::TCommand;
using qz::cli::TCommandLine;
using qz::cli::TLevel;

namespace {

// One accepted command line with at most one input. Rows are filled by position, so a field added
// or moved here has to be added or moved in every row below.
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

// The arguments are parsed once and each field is compared with EXPECT, which does not stop the
// test, so a single run reports every field that differs.
TEST_P(ValidCommandLine, ParsesEveryField)
{
    const ValidCase& c = GetParam();
    const TCommandLine line = ParseCommandLine(c.Args);
    EXPECT_EQ(line.Command, c.Command);
    // An empty Input in the row means that no input is expected at all. The help and version rows
    // need this: a list holding one empty name would not equal an empty list.
    EXPECT_EQ(line.Inputs, c.Input.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Input});
    EXPECT_EQ(line.Output, c.Output);
    EXPECT_EQ(line.Algorithm, c.Algorithm);
    EXPECT_EQ(line.Level, c.Level);
    // Checked apart from the text, because "--password=" and no password at all both leave
    // Password empty and differ only in this flag.
    EXPECT_EQ(line.HasPassword, c.HasPassword);
    EXPECT_EQ(line.Password, c.Password);
}

// These two are also the values expected when no option sets them, even for info, decompress, help
// and version, so the parser has to fill both fields whatever the command is.
constexpr TAlgorithm kFlate = TAlgorithm::Flate;
constexpr TLevel kMaximum = TLevel::Maximum;

// The rows cover both spellings of an option value, "--level none" and "--level=none", and options
// before, between and after the file names. The "--quiet" row has no field of its own: it shows
// that the switch is accepted and does not swallow the word after it. "info --help" gives Help
// with no input, so the help switch replaces a command already named and lifts the demand for a
// file.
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

// The parameter is the bare argument list, since a refused line has no fields to compare.
class InvalidCommandLine : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(InvalidCommandLine, IsAUsageError)
{
    // Only the type of the exception counts here, not its reason. A new row should therefore be
    // valid except for the one thing it is meant to show, or it may pass because of another
    // mistake.
    EXPECT_THROW(ParseCommandLine(GetParam()), EUsageError);
}

// Several rows mark the edge of a rule. Jobs of 0 and 65 lie just outside the range, as 64 is
// accepted in the batch table, and the twenty-digit count is larger than 64 bits can hold, so it
// must be refused and not wrapped. Option names are case-sensitive, hence "--Level". "-" can serve
// one purpose per direction: a list, a password and a document cannot all be read from standard
// input, and a JSON report cannot share standard output with the written document.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidCommandLine,
    testing::Values(std::vector<std::string>{}, std::vector<std::string>{"inspect", "a.pdf"},
                    std::vector<std::string>{"info"},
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
                    std::vector<std::string>{"info", "--password", "x", "--password-file", "pw", "a.pdf"},
                    // Many files: each option where it has a meaning, standard input for one thing.
                    std::vector<std::string>{"compress", "a.pdf", "b.pdf", "c.pdf"},
                    std::vector<std::string>{"compress", "-r", "folder", "out"},
                    std::vector<std::string>{"compress", "--files-from=list", "out.pdf"},
                    std::vector<std::string>{"compress", "--output-dir=o", "--in-place", "a.pdf"},
                    std::vector<std::string>{"compress", "--output-dir="},
                    std::vector<std::string>{"compress", "--output-dir=o"},
                    std::vector<std::string>{"compress", "--suffix=-small", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--output-dir=o", "--suffix=x/y", "a.pdf"},
                    std::vector<std::string>{"compress", "--keep-larger", "--output-dir=o", "a.pdf"},
                    std::vector<std::string>{"info", "--null", "a.pdf"},
                    std::vector<std::string>{"info", "--in-place", "a.pdf"},
                    std::vector<std::string>{"info", "--jobs=0", "a.pdf"},
                    std::vector<std::string>{"info", "--jobs=65", "a.pdf"},
                    std::vector<std::string>{"info", "--jobs=2x", "a.pdf"},
                    std::vector<std::string>{"info", "--jobs", "99999999999999999999", "a.pdf"},
                    std::vector<std::string>{"compress", "--in-place", "-"},
                    std::vector<std::string>{"compress", "--json", "a.pdf", "-"},
                    std::vector<std::string>{"info", "--files-from=-", "-"},
                    std::vector<std::string>{"info", "--password-file=-", "-"},
                    std::vector<std::string>{"info", "--files-from=-", "--password-file=-"},
                    // Image options: compress only; resolution and quality only for a reduction,
                    // and only whole numbers in range.
                    std::vector<std::string>{"decompress", "--images=lossless", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--images=smaller", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--image-dpi=100", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--images=lossless", "--jpeg-quality=50", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--images=reduce", "--image-dpi=9", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--images=reduce", "--image-dpi=72.5", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--images=reduce", "--jpeg-quality=101", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--images=reduce", "--jpeg-quality=", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--images=reduce", "--jpeg-quality=0", "a.pdf", "b.pdf"},
                    std::vector<std::string>{"compress", "--images=lossless", "--jpeg-quality=auto", "a.pdf",
                                             "b.pdf"}));

// One accepted command line seen from the side of many files: where names come from, where results
// go and how the work is run. Rows are filled by position, like those of ValidCase.
struct BatchCase {
    std::vector<std::string> Args;
    std::vector<std::string> Inputs;
    std::string Output;
    // Without a value the option was not given. An empty directory never gets this far, because
    // "--output-dir=" is refused above.
    std::optional<std::string> OutputDir;
    std::string Suffix;
    bool InPlace;
    bool KeepLarger;
    bool Recursive;
    // Holds the name as given, so "-" for standard input arrives here unchanged and nothing has
    // been read from the list yet.
    std::optional<std::string> FilesFrom;
    bool Null;
    // 0 is expected when no count was given. It cannot be confused with a request, since
    // "--jobs=0" is a usage error.
    unsigned Jobs;
    bool Json;
    // Compared with the result of a method and not with a stored field: the parsed line answers
    // this question from what it holds.
    bool IsBatch;
};

class BatchCommandLine : public testing::TestWithParam<BatchCase> {};

TEST_P(BatchCommandLine, ParsesEveryField)
{
    const BatchCase& c = GetParam();
    const TCommandLine line = ParseCommandLine(c.Args);
    // Together with Output this shows how names are divided. With "--output-dir" or "--in-place"
    // every name is an input and Output stays empty; otherwise compress takes the second of its
    // two names as the output.
    EXPECT_EQ(line.Inputs, c.Inputs);
    EXPECT_EQ(line.Output, c.Output);
    EXPECT_EQ(line.OutputDir, c.OutputDir);
    EXPECT_EQ(line.Suffix, c.Suffix);
    EXPECT_EQ(line.InPlace, c.InPlace);
    EXPECT_EQ(line.KeepLarger, c.KeepLarger);
    EXPECT_EQ(line.Recursive, c.Recursive);
    EXPECT_EQ(line.FilesFrom, c.FilesFrom);
    EXPECT_EQ(line.NullSeparated, c.Null);
    EXPECT_EQ(line.Jobs, c.Jobs);
    EXPECT_EQ(line.Json, c.Json);
    EXPECT_EQ(line.IsBatch(), c.IsBatch);
}

using Names = std::vector<std::string>;
// Expected where an option is absent. It differs from an optional holding an empty string, so a
// parser that stored "" for a missing option would fail the comparison.
const std::optional<std::string> kNone;

// The last column is true for more than a count of files. One input with one output becomes a
// batch as soon as "--json" is given, and so does a single file with "--in-place", while "info
// a.pdf" stays a plain run and "info a.pdf b.pdf" does not. The "--jobs=64" row holds the highest
// accepted count.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchCommandLine,
    testing::Values(
        // Two names stay INPUT and OUTPUT, also "-" for the standard streams.
        BatchCase{{"compress", "a.pdf", "b.pdf"}, {"a.pdf"}, "b.pdf", kNone, "", false, false, false, kNone, false, 0,
                  false, false},
        BatchCase{{"compress", "-", "-"}, {"-"}, "-", kNone, "", false, false, false, kNone, false, 0, false, false},
        BatchCase{{"compress", "--json", "a.pdf", "b.pdf"}, {"a.pdf"}, "b.pdf", kNone, "", false, false, false, kNone,
                  false, 0, true, true},
        BatchCase{{"compress", "--output-dir", "out", "--suffix=-small", "a.pdf", "b.pdf", "c.pdf"},
                  {"a.pdf", "b.pdf", "c.pdf"}, "", "out", "-small", false, false, false, kNone, false, 0, false, true},
        BatchCase{{"decompress", "--in-place", "--keep-larger", "-j", "3", "a.pdf"}, {"a.pdf"}, "", kNone, "", true,
                  true, false, kNone, false, 3, false, true},
        BatchCase{{"compress", "-r", "--output-dir=o", "--jobs=64", "dir", "x.pdf"}, {"dir", "x.pdf"}, "", "o", "",
                  false, false, true, kNone, false, 64, false, true},
        // A list alone is enough, and may come from standard input.
        BatchCase{{"compress", "--in-place", "--files-from=-", "--null"}, Names{}, "", kNone, "", true, false, false,
                  "-", true, 0, false, true},
        BatchCase{{"info", "a.pdf"}, {"a.pdf"}, "", kNone, "", false, false, false, kNone, false, 0, false, false},
        BatchCase{{"info", "a.pdf", "b.pdf"}, {"a.pdf", "b.pdf"}, "", kNone, "", false, false, false, kNone, false, 0,
                  false, true},
        BatchCase{{"info", "--recursive", "--json", "-"}, {"-"}, "", kNone, "", false, false, true, kNone, false, 0,
                  true, true}));

// Three names are most likely a shell pattern that matched several files, so the message has to
// lead the user to the options that accept them.
TEST(UsageError, ThreeNamesNameTheOptionsForManyFiles)
{
    try {
        ParseCommandLine({"compress", "a.pdf", "b.pdf", "c.pdf"});
        // FAIL records the failure and returns from the test, so the handler below runs only for
        // an error thrown by the parser.
        FAIL() << "no usage error";
    } catch (const EUsageError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("--output-dir"), std::string::npos) << message;
        EXPECT_NE(message.find("--in-place"), std::string::npos) << message;
    }
}

TEST(EncryptionOptions, ParseIntoTheRequest)
{
    // Mixes "--option value" with "--option=value" in one call, so both spellings are tried on the
    // encryption options as well.
    const TCommandLine line = ParseCommandLine({"compress", "--encrypt", "--user-password", "u", "--owner-password=o",
                                                "--key-length", "40", "--allow=print,print-high,fill-forms", "in.pdf",
                                                "out.pdf"});
    EXPECT_TRUE(line.Encrypt.Enabled);
    EXPECT_EQ(line.Encrypt.UserPassword, "u");
    EXPECT_EQ(line.Encrypt.OwnerPassword, "o");
    EXPECT_EQ(line.Encrypt.KeyLength, el40bit);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so
    // without them the commas in the set would split it into several macro arguments.
    EXPECT_EQ(line.Encrypt.Allowed, (TqzUserPermissions{AllowPrint, AllowHighResPrint, AllowFormFill}));
    // The names come back as the words that "--allow" accepts, but joined with a comma and a
    // space, while the option was given with bare commas.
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
    // Each row is placed between the fixed words and the two file names. The last row puts "--aes"
    // before the length it belongs to, so the level must not depend on which of the two is read
    // first.
    for (const auto& level : levels) {
        std::vector<std::string> args = {"compress", "--encrypt"};
        args.insert(args.end(), level.Options.begin(), level.Options.end());
        args.insert(args.end(), {"in.pdf", "out.pdf"});
        // The printed number is the argument count: 4 for the row without options, plus one for
        // each option.
        EXPECT_EQ(ParseCommandLine(args).Encrypt.KeyLength, level.Level) << args.size();
    }

    const TCommandLine decrypt = ParseCommandLine({"decompress", "--decrypt", "--password-file", "-", "a", "b"});
    EXPECT_TRUE(decrypt.Decrypt);
    // Only the name is stored. A password file does not set HasPassword, so code that needs the
    // password has to look at both fields.
    EXPECT_EQ(decrypt.PasswordFile, "-");
    EXPECT_FALSE(decrypt.HasPassword);

    // Granting nothing is a restriction like any other.
    const TCommandLine none = ParseCommandLine({"compress", "--encrypt", "--owner-password", "o", "--allow=", "a", "b"});
    // "--allow=" is accepted as an empty set, unlike "--output-dir=" or "--target-size=", where an
    // empty value is an error. The non-empty owner password is needed here, since the same
    // restriction with an empty one is refused above.
    EXPECT_TRUE(none.Encrypt.Allowed.Empty());
    EXPECT_EQ(qz::cli::PermissionNames(none.Encrypt.Allowed), "none");
}

TEST(ImageOptions, LosslessByDefaultOnlyAtTheSmallestLevel)
{
    using qz::TImageMode;
    // A marker for a quality that was not fixed by the user. It is expected both when the option
    // is missing and when "auto" is written out.
    constexpr int32_t kAuto = qz::TImageOptions::kAutoJpegQuality;
    // The resolution is 150 in each row that does not name one, even where the mode is Keep or
    // Lossless, so a value in Dpi alone does not mean that images will be reduced.
    const struct {
        std::vector<std::string> Options;
        TImageMode Mode;
        int32_t Dpi;
        int32_t Quality;
        // True only when "--image-dpi" was given. The number cannot tell this, because 150 may be
        // the default or the user's own choice.
        bool DpiIsCeiling;
    } cases[] = {
        {{}, TImageMode::Keep, 150, kAuto, false},
        {{"--level=smallest"}, TImageMode::Lossless, 150, kAuto, false},
        {{"--level=smallest", "--images=keep"}, TImageMode::Keep, 150, kAuto, false},
        {{"--level=fastest", "--images=lossless"}, TImageMode::Lossless, 150, kAuto, false},
        {{"--images=reduce"}, TImageMode::Reduce, 150, kAuto, false},
        {{"--images=reduce", "--image-dpi", "96", "--jpeg-quality=65"}, TImageMode::Reduce, 96, 65, true},
        {{"--images=reduce", "--jpeg-quality=auto"}, TImageMode::Reduce, 150, kAuto, false},
        // Naming the default still makes it a ceiling.
        {{"--images=reduce", "--image-dpi=150"}, TImageMode::Reduce, 150, kAuto, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"compress"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        args.insert(args.end(), {"a.pdf", "b.pdf"});
        // Goes through the parser and then the conversion, so a row can fail in either: a bad
        // option throws, a wrong default shows in the comparisons.
        const qz::TImageOptions options = qz::cli::ImageOptionsOf(ParseCommandLine(args));
        // args[1] is the first option, or "a.pdf" in the row without options. It exists in each
        // case, as the list holds at least three words.
        EXPECT_EQ(options.Mode, c.Mode) << args[1];
        EXPECT_EQ(options.Dpi, c.Dpi);
        EXPECT_EQ(options.JpegQuality, c.Quality);
        EXPECT_EQ(options.DpiIsCeiling, c.DpiIsCeiling);
    }
}

// A target size in decimal units, binary ones with "i", any case; everything else is refused.
TEST(TargetSize, ParsesUnitsAndRefusesWhatIsNoSize)
{
    // The fraction is applied before rounding to whole bytes: "1.5kib" is 1.5 times 1024, so 1536,
    // and "0.5K" is half of 1000, so 500.
    const struct {
        const char* Given;
        int64_t Bytes;
    } sizes[] = {
        {"800K", 800'000},        {"5M", 5'000'000},         {"1.5MB", 1'500'000}, {"2mb", 2'000'000},
        {"512KiB", 512 * 1024},   {"2MiB", 2 * 1024 * 1024}, {"1GB", 1'000'000'000}, {"123456", 123'456},
        {"1.5kib", 1536},         {"0.5K", 500},
    };
    for (const auto& size : sizes) {
        const TCommandLine line =
            ParseCommandLine({"compress", std::string("--target-size=") + size.Given, "a.pdf", "b.pdf"});
        EXPECT_EQ(line.TargetSize, size.Bytes) << size.Given;
        const qz::TJobSettings settings = qz::cli::JobSettingsOf(line);
        EXPECT_EQ(settings.TargetSize, size.Bytes);
        // No "--images" is given in these calls, so the mode comes from the target size alone and
        // overrides the usual Keep.
        EXPECT_EQ(settings.Images.Mode, qz::TImageMode::Reduce) << "a target size reduces images";
        // The floor that applies when "--min-dpi" is not given.
        EXPECT_EQ(settings.MinDpi, 72);
    }
    // Some of these are refused for their value and not their form: "0.0001K" is a tenth of a
    // byte, and the twenty-digit number is above the 64-bit limit of about 9.2 times 10 to the
    // 18th. A decimal point needs digits on both sides, so ".5M" and "5.M" fail, and nothing may
    // follow a complete unit, as in "5MM".
    for (const char* bad : {"", "M", "5X", "5 M", "-5M", "0", "0.0001K", "1.5.2M", ".5M", "5.M", "1e3K", "5MM",
                            "5KIBB", "99999999999999999999"}) {
        EXPECT_THROW(ParseCommandLine({"compress", std::string("--target-size=") + bad, "a.pdf", "b.pdf"}),
                     EUsageError)
            << bad;
    }
}

TEST(TargetSize, GoesWithAResolutionCeilingAndFloorButNotWithAQuality)
{
    // The two resolutions are consistent here: the floor of 100 lies below the ceiling of 200.
    const TCommandLine line =
        ParseCommandLine({"compress", "--target-size=2M", "--image-dpi=200", "--min-dpi=100", "a.pdf", "b.pdf"});
    const qz::TJobSettings settings = qz::cli::JobSettingsOf(line);
    EXPECT_EQ(settings.MinDpi, 100);
    EXPECT_EQ(settings.Images.Dpi, 200);
    EXPECT_TRUE(settings.Images.DpiIsCeiling);
    // Even "auto" is refused as a quality, so naming the option at all conflicts with a target
    // size. The row with "--image-dpi=60" gives no floor, and 60 lies below the default floor of
    // 72. "--min-dpi" without a target size is an error too.
    for (const std::vector<std::string>& refused : {
             std::vector<std::string>{"compress", "--target-size=2M", "--jpeg-quality=60", "a.pdf", "b.pdf"},
             std::vector<std::string>{"compress", "--target-size=2M", "--jpeg-quality=auto", "a.pdf", "b.pdf"},
             std::vector<std::string>{"compress", "--target-size=2M", "--images=lossless", "a.pdf", "b.pdf"},
             std::vector<std::string>{"compress", "--min-dpi=100", "a.pdf", "b.pdf"},
             std::vector<std::string>{"compress", "--target-size=2M", "--image-dpi=60", "a.pdf", "b.pdf"},
             std::vector<std::string>{"compress", "--target-size=2M", "--min-dpi=5", "a.pdf", "b.pdf"},
             std::vector<std::string>{"decompress", "--target-size=2M", "a.pdf", "b.pdf"},
         }) {
        // Two words are printed because the first is often the same "--target-size=2M". Each row
        // has at least four words, so both indexes exist.
        EXPECT_THROW(ParseCommandLine(refused), EUsageError) << refused[1] << " " << refused[2];
    }
}

// Type 1 fonts become CFF where the user asked for a small file: the smallest level, image
// reduction, or --fonts itself.
TEST(FontChoice, LosslessWhereASmallFileWasAskedFor)
{
    // The fourth row sets the order of precedence: an explicit "--fonts=keep" wins over the
    // conversion that image reduction would otherwise bring.
    const struct {
        std::vector<std::string> Options;
        bool Converts;
    } cases[] = {
        {{}, false},
        {{"--level=smallest"}, true},
        {{"--images=reduce"}, true},
        {{"--images=reduce", "--fonts=keep"}, false},
        {{"--fonts=lossless"}, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"compress"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        args.insert(args.end(), {"a.pdf", "b.pdf"});
        EXPECT_EQ(qz::cli::JobSettingsOf(ParseCommandLine(args)).ConvertFonts, c.Converts)
            << testing::PrintToString(c.Options);
    }
}

TEST(ObjectStreams, CompressPacksUnlessToldNo)
{
    // The last row repeats the switch with opposite meanings and expects true, so the later one
    // wins and a bare switch counts as "yes".
    const struct {
        std::vector<std::string> Options;
        bool Packed;
    } cases[] = {
        {{}, true},
        {{"--object-streams"}, true},
        {{"--object-streams=yes"}, true},
        {{"--object-streams=no"}, false},
        {{"--object-streams=no", "--object-streams"}, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"compress"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        args.insert(args.end(), {"a.pdf", "b.pdf"});
        const TCommandLine line = ParseCommandLine(args);
        EXPECT_EQ(line.ObjectStreams, c.Packed) << testing::PrintToString(c.Options);
        // Shows that the bare switch did not take "a.pdf" as its value; had it done so, "b.pdf"
        // would have been the only name left.
        EXPECT_EQ(line.Inputs, std::vector<std::string>{"a.pdf"});
    }

    // A value only after "=": the word after the bare switch is a file. Decompress writes the
    // classic layout and takes no layout option.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"compress", "--object-streams", "no", "a.pdf", "b.pdf"},
             {"compress", "--object-streams=", "a.pdf", "b.pdf"},
             {"compress", "--object-streams=maybe", "a.pdf", "b.pdf"},
             {"decompress", "--object-streams", "a.pdf", "b.pdf"},
             {"decompress", "--object-streams=no", "a.pdf", "b.pdf"},
         })
        EXPECT_THROW(ParseCommandLine(args), EUsageError) << testing::PrintToString(args);
}

TEST(UsageError, NamesWhatIsWrong)
{
    try {
        ParseCommandLine({"compress", "--algorithm", "lzw", "a.pdf", "b.pdf"});
        FAIL() << "no usage error";
    } catch (const EUsageError& error) {
        // The rejected value itself must appear in the message, so that a user with several
        // options can see which word to change.
        EXPECT_NE(std::string(error.what()).find("lzw"), std::string::npos) << error.what();
    }
}

}  // namespace
