/*
 * Turns the argument list into a TCommandLine, and that into the settings of a job.
 * ParseCommandLine finds the command, then walks the remaining arguments: each option is looked up
 * in the kOptions table, which stores its value through a small function, and the rest are
 * collected as files. Only when all arguments are read are the combinations checked and the files
 * assigned, so the order of options does not matter. Every mistake is thrown as EUsageError.
 * ImageOptionsOf and JobSettingsOf later fill in the defaults, which depend on several options
 * together, and the texts for help and version stand at the end.
 */
#include "CommandLine.h"

#include "BrevletVersion.h"
#include "Exception.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

namespace qz::cli {

namespace {

constexpr std::string_view kProgramVersion = BREVLET_VERSION;

// What the parser needs to know of a command. FileCount also tells findOption whether the command
// writes files: options of scope Writing fit only those with a count of 2.
struct TCommandSyntax {
    std::string_view Name;
    TCommand Command;
    int FileCount;  // INPUT, or INPUT and OUTPUT
    bool TakesCompression;
};

constexpr std::array<TCommandSyntax, 3> kCommands{{
    {"info", TCommand::Info, 1, false},
    {"compress", TCommand::Compress, 2, true},
    {"decompress", TCommand::Decompress, 2, false},
}};

// This and the tables below pair the word typed with the value stored. choiceList prints the words
// in table order, so a new row shows up in the error messages by itself, while the usage and help
// texts must be changed by hand.
constexpr std::array<std::pair<std::string_view, TAlgorithm>, 2> kAlgorithms{{
    {"flate", TAlgorithm::Flate},
    {"runlength", TAlgorithm::RunLength},
}};

constexpr std::array<std::pair<std::string_view, TLevel>, 5> kLevels{{
    {"default", TLevel::Default},
    {"fastest", TLevel::Fastest},
    {"maximum", TLevel::Maximum},
    {"none", TLevel::None},
    {"smallest", TLevel::Smallest},
}};

// The value says whether fonts are converted. "keep" stores false rather than leaving the option
// unset, and so overrides the default that JobSettingsOf would choose.
constexpr std::array<std::pair<std::string_view, bool>, 2> kFontModes{{
    {"keep", false},
    {"lossless", true},
}};
// The values of a switch that may also be turned off.
constexpr std::array<std::pair<std::string_view, bool>, 2> kSwitchValues{{
    {"yes", true},
    {"no", false},
}};

constexpr std::array<std::pair<std::string_view, TImageMode>, 3> kImageModes{{
    {"keep", TImageMode::Keep},
    {"lossless", TImageMode::Lossless},
    {"reduce", TImageMode::Reduce},
}};

// Resolutions below this leave nothing readable; above it nothing is reduced.
constexpr int32_t kLowestImageDpi = 10;
constexpr int32_t kHighestImageDpi = 2400;
constexpr int32_t kLowestJpegQuality = 1;
constexpr int32_t kHighestJpegQuality = 100;

// The units of a size, in lower case: decimal as disks and mail servers count, binary with "i".
constexpr std::array<std::pair<std::string_view, double>, 11> kSizeUnits{{
    {"", 1},
    {"b", 1},
    {"k", 1e3},
    {"kb", 1e3},
    {"m", 1e6},
    {"mb", 1e6},
    {"g", 1e9},
    {"gb", 1e9},
    {"kib", 1024.0},
    {"mib", 1024.0 * 1024},
    {"gib", 1024.0 * 1024 * 1024},
}};
// Sizes beyond this are no file anybody fits anything into.
constexpr double kLargestTargetSize = 1e15;

// "128" stands for the plain 128-bit level. Its AES form has no word of its own: ParseCommandLine
// switches to it when --aes is given.
constexpr std::array<std::pair<std::string_view, TqzPDFEncryptionLevel>, 3> kKeyLengths{{
    {"40", el40bit},
    {"128", el128bit},
    {"256", el256bitAES},
}};

// In the order info lists them.
constexpr std::array<std::pair<std::string_view, TqzUserPermissionsType>, 8> kPermissions{{
    {"print", AllowPrint},
    {"print-high", AllowHighResPrint},
    {"modify", AllowModify},
    {"copy", AllowCopy},
    {"annotate", AllowAnnotation},
    {"fill-forms", AllowFormFill},
    {"accessibility", AllowAccessibility},
    {"assemble", AllowDocAssembly},
}};

// The comparison is exact and case-sensitive, so "Flate" is not found. A caller that accepts any
// case must lower the word first, as requireByteSize does for units.
template <typename Value, size_t N>
std::optional<Value> lookupChoice(const std::array<std::pair<std::string_view, Value>, N>& table,
                                  std::string_view word) {
    for (const auto& [name, value] : table) {
        if (name == word) return value;
    }
    return std::nullopt;
}

// The words of a table joined as "flate, runlength", for the error messages.
template <typename Value, size_t N>
std::string choiceList(const std::array<std::pair<std::string_view, Value>, N>& table) {
    std::string list;
    for (const auto& [name, value] : table) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

// The value for a word, or an EUsageError that names the choices: the algorithm "zip" gives
// "unknown algorithm 'zip' (use flate, runlength)". The argument what names the kind of value in
// that message.
template <typename Value, size_t N>
Value requireChoice(const std::array<std::pair<std::string_view, Value>, N>& table, std::string_view what,
                    const std::string& word) {
    const auto value = lookupChoice(table, word);
    if (!value) throw EUsageError("unknown " + std::string(what) + " '" + word + "' (use " + choiceList(table) + ")");
    return *value;
}

// A whole number from lowest to highest, written in decimal digits alone.
int32_t requireNumber(std::string_view option, const std::string& word, int32_t lowest, int32_t highest) {
    const std::string range = " (use a whole number from " + std::to_string(lowest) + " to " +
                              std::to_string(highest) + ")";
    // Nine digits at most keep the value under 1000000000, which fits an int32_t, so std::stoi
    // below cannot overflow. Signs, spaces and points are refused as not being digits. Leading
    // zeros are accepted within the nine digits: "0072" is 72.
    if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
        throw EUsageError(std::string(option) + " '" + word + "' is not a number" + range);
    const int32_t value = std::stoi(word);
    if (value < lowest || value > highest) {
        throw EUsageError(std::string(option) + " " + word + " is out of range" + range);
    }
    return value;
}

// A size in bytes: a decimal number, with a fraction if need be, then its unit, in any case.
int64_t requireByteSize(std::string_view option, const std::string& word) {
    const std::string use = " (use a number and a unit, as in 800K, 5M, 1.5MB, 512KiB or 2MiB)";
    // "1.5MB" splits at index 3 into "1.5" and "MB", which is lowered to "mb" and multiplies by
    // 1e6, giving 1500000 bytes. Without a unit the search returns npos: the number is then the
    // whole word and the empty unit counts as bytes.
    const size_t unitStart = word.find_first_not_of("0123456789.");
    const std::string_view number = std::string_view(word).substr(0, unitStart);
    // The test for npos is needed because substr throws when its start lies past the end.
    std::string unit = unitStart == std::string::npos ? std::string() : word.substr(unitStart);
    // The characters pass as unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold.
    std::transform(unit.begin(), unit.end(), unit.begin(), [](unsigned char c) { return std::tolower(c); });
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Requires a digit at both ends, as from_chars alone would also take "5." or ".5". The test
    // for an empty number comes first, since front and back need at least one character.
    const bool plainNumber = !number.empty() && std::isdigit(static_cast<unsigned char>(number.front())) &&
                             std::isdigit(static_cast<unsigned char>(number.back()));
    const std::optional<double> multiplier = lookupChoice(kSizeUnits, unit);
    // Comparing end with the end of the number catches what from_chars left unread: for "1.2.3" it
    // stops at the second point. An exponent does not pass either, as in "1e3" the letter starts
    // the unit and "e3" is none.
    if (!plainNumber || error != std::errc() || end != number.data() + number.size() || !multiplier)
        throw EUsageError(std::string(option) + " '" + word + "' is not a size" + use);
    // Fractions of a byte are dropped, so "0.5" becomes 0 and is out of range. The bounds are
    // checked while the value is still a double, because converting one too large for int64_t
    // would be undefined. Up to the limit of 1e15 a double holds every whole number exactly.
    const double bytes = std::floor(value * *multiplier);
    if (bytes < 1 || bytes > kLargestTargetSize)
        throw EUsageError(std::string(option) + " " + word + " is out of range (use at least one byte)");
    return static_cast<int64_t>(bytes);
}

// "print,copy" to a set; the empty list grants nothing.
TqzUserPermissions parsePermissions(const std::string& list) {
    TqzUserPermissions allowed;
    size_t start = 0;
    while (start < list.size()) {
        size_t comma = list.find(',', start);
        // The last name has no comma after it, so the end of the list takes its place. "print," is
        // accepted, as the start then equals the size and the loop ends; "print,,copy" is refused,
        // because the empty name between the commas is not in the table.
        if (comma == std::string::npos) comma = list.size();
        allowed.Include(requireChoice(kPermissions, "permission", list.substr(start, comma - start)));
        start = comma + 1;
    }
    return allowed;
}

// Returns null for an unknown name. The pointer leads into the constant table and stays valid for
// the whole run.
const TCommandSyntax* findCommand(std::string_view name) {
    for (const auto& syntax : kCommands) {
        if (syntax.Name == name) return &syntax;
    }
    return nullptr;
}

// Which commands take an option.
enum class TScope { AnyCommand, Writing, Compress };

// Whether an option takes a value: never, always (inline or as the next argument), or only
// inline ("--name=value"), so that a bare switch never swallows the file after it.
enum class TValue { None, Required, InlineOnly };

// One row of the option table. Apply is a plain function pointer, which the lambdas can become
// because they capture nothing, and that lets the table be constexpr. It gets an empty string when
// the option was given without a value. Values are checked inside Apply, so a bad one throws while
// the arguments are still being read.
struct TOptionSyntax {
    std::string_view Name;
    std::string_view ShortName;  // "-r", or empty
    TValue Value;
    TScope Scope;
    bool NeedsEncrypt;  // a detail of --encrypt, meaningless without it
    void (*Apply)(TCommandLine& line, const std::string& value);
};

constexpr unsigned kMaxJobs = 64;

unsigned parseJobs(const std::string& value)
{
    // Zero doubles as the mark for bad input: an empty value, a character that is no digit, or a
    // number grown too large all end at 0 and share the one message below.
    unsigned jobs = 0;
    for (const char c : value) {
        // The limit is tested before the next digit is added, so jobs never exceeds 64 * 10 + 9 =
        // 649 and cannot overflow however long the text is.
        if (c < '0' || c > '9' || jobs > kMaxJobs) {
            jobs = 0;
            break;
        }
        jobs = jobs * 10 + static_cast<unsigned>(c - '0');
    }
    if (jobs == 0 || jobs > kMaxJobs)
        throw EUsageError("--jobs needs a number from 1 to " + std::to_string(kMaxJobs) + ", not '" + value + "'");
    return jobs;
}

// One row per option; a plain array, so that a new option is one new row.
constexpr TOptionSyntax kOptions[] = {
    {"--quiet", "", TValue::None, TScope::Writing, false,
     [](TCommandLine& line, const std::string&) { line.Quiet = true; }},
    {"--force", "", TValue::None, TScope::Writing, false,
     [](TCommandLine& line, const std::string&) { line.Force = true; }},
    {"--object-streams", "", TValue::InlineOnly, TScope::Compress, false,
     [](TCommandLine& line, const std::string& value) {
         // The bare switch arrives with an empty value and means yes. The order matters: the short
         // circuit keeps the empty word from requireChoice, which would refuse it.
         line.ObjectStreams = value.empty() || requireChoice(kSwitchValues, "--object-streams value", value);
     }},
    {"--password", "", TValue::Required, TScope::AnyCommand, false,
     [](TCommandLine& line, const std::string& value) {
         // Kept apart from the text so that an empty password still counts as given when it is
         // checked against --password-file.
         line.HasPassword = true;
         line.Password = value;
     }},
    {"--password-file", "", TValue::Required, TScope::AnyCommand, false,
     [](TCommandLine& line, const std::string& value) { line.PasswordFile = value; }},
    {"--algorithm", "", TValue::Required, TScope::Compress, false,
     [](TCommandLine& line, const std::string& value) {
         line.Algorithm = requireChoice(kAlgorithms, "algorithm", value);
     }},
    {"--level", "", TValue::Required, TScope::Compress, false,
     [](TCommandLine& line, const std::string& value) { line.Level = requireChoice(kLevels, "level", value); }},
    {"--images", "", TValue::Required, TScope::Compress, false,
     [](TCommandLine& line, const std::string& value) { line.Images = requireChoice(kImageModes, "images", value); }},
    {"--fonts", "", TValue::Required, TScope::Compress, false,
     [](TCommandLine& line, const std::string& value) { line.ConvertFonts = requireChoice(kFontModes, "fonts", value); }},
    {"--image-dpi", "", TValue::Required, TScope::Compress, false,
     [](TCommandLine& line, const std::string& value) {
         line.ImageDpi = requireNumber("--image-dpi", value, kLowestImageDpi, kHighestImageDpi);
     }},
    {"--jpeg-quality", "", TValue::Required, TScope::Compress, false,
     [](TCommandLine& line, const std::string& value) {
         // "auto" is tested before the number is parsed and stores the marker kAutoJpegQuality.
         // The option counts as given in this case too, so --jpeg-quality auto also clashes with
         // --target-size.
         line.JpegQuality = value == "auto" ? TImageOptions::kAutoJpegQuality
                                            : requireNumber("--jpeg-quality", value, kLowestJpegQuality,
                                                            kHighestJpegQuality);
     }},
    {"--target-size", "", TValue::Required, TScope::Compress, false,
     [](TCommandLine& line, const std::string& value) { line.TargetSize = requireByteSize("--target-size", value); }},
    {"--min-dpi", "", TValue::Required, TScope::Compress, false,
     [](TCommandLine& line, const std::string& value) {
         line.MinDpi = requireNumber("--min-dpi", value, kLowestImageDpi, kHighestImageDpi);
     }},
    {"--decrypt", "", TValue::None, TScope::Writing, false,
     [](TCommandLine& line, const std::string&) { line.Decrypt = true; }},
    {"--encrypt", "", TValue::None, TScope::Writing, false,
     [](TCommandLine& line, const std::string&) { line.Encrypt.Enabled = true; }},
    {"--user-password", "", TValue::Required, TScope::Writing, true,
     [](TCommandLine& line, const std::string& value) { line.Encrypt.UserPassword = value; }},
    {"--owner-password", "", TValue::Required, TScope::Writing, true,
     [](TCommandLine& line, const std::string& value) { line.Encrypt.OwnerPassword = value; }},
    {"--key-length", "", TValue::Required, TScope::Writing, true,
     [](TCommandLine& line, const std::string& value) {
         line.Encrypt.KeyLength = requireChoice(kKeyLengths, "key length", value);
     }},
    {"--aes", "", TValue::None, TScope::Writing, true,
     [](TCommandLine& line, const std::string&) { line.Encrypt.AES = true; }},
    {"--allow", "", TValue::Required, TScope::Writing, true,
     [](TCommandLine& line, const std::string& value) { line.Encrypt.Allowed = parsePermissions(value); }},
    {"--output-dir", "", TValue::Required, TScope::Writing, false,
     [](TCommandLine& line, const std::string& value) { line.OutputDir = value; }},
    {"--suffix", "", TValue::Required, TScope::Writing, false,
     [](TCommandLine& line, const std::string& value) { line.Suffix = value; }},
    {"--in-place", "", TValue::None, TScope::Writing, false,
     [](TCommandLine& line, const std::string&) { line.InPlace = true; }},
    {"--invalidate-signatures", "", TValue::None, TScope::Writing, false,
     [](TCommandLine& line, const std::string&) { line.InvalidateSignatures = true; }},
    {"--keep-larger", "", TValue::None, TScope::Writing, false,
     [](TCommandLine& line, const std::string&) { line.KeepLarger = true; }},
    {"--recursive", "-r", TValue::None, TScope::AnyCommand, false,
     [](TCommandLine& line, const std::string&) { line.Recursive = true; }},
    {"--files-from", "", TValue::Required, TScope::AnyCommand, false,
     [](TCommandLine& line, const std::string& value) { line.FilesFrom = value; }},
    {"--null", "", TValue::None, TScope::AnyCommand, false,
     [](TCommandLine& line, const std::string&) { line.NullSeparated = true; }},
    {"--jobs", "-j", TValue::Required, TScope::AnyCommand, false,
     [](TCommandLine& line, const std::string& value) { line.Jobs = parseJobs(value); }},
    {"--json", "", TValue::None, TScope::AnyCommand, false,
     [](TCommandLine& line, const std::string&) { line.Json = true; }},
};

// Returns the row for a long or short name, or null both when no option has that name and when it
// does not fit the command. ParseCommandLine thus reports "--level" after "info" as an unknown
// option for info.
const TOptionSyntax* findOption(std::string_view name, const TCommandSyntax& command) {
    for (const auto& option : kOptions) {
        // The test for an empty ShortName keeps rows without a short form from being matched
        // through it.
        if (option.Name != name && (option.ShortName.empty() || option.ShortName != name)) continue;
        const bool fits = option.Scope == TScope::AnyCommand ||
                          (option.Scope == TScope::Writing && command.FileCount == 2) ||
                          (option.Scope == TScope::Compress && command.TakesCompression);
        return fits ? &option : nullptr;
    }
    return nullptr;
}

// Splits "--name=value" into its two halves; other arguments come back whole with no value.
std::pair<std::string, std::optional<std::string>> splitOption(const std::string& arg) {
    // Only the first '=' separates, so "--password=a=b" gives the value "a=b". Short options are
    // not split: "-j=4" comes back whole and is then unknown, while "-j 4" works because the value
    // is the next argument.
    const size_t equals = arg.find('=');
    if (arg.starts_with("--") && equals != std::string::npos) {
        return {arg.substr(0, equals), arg.substr(equals + 1)};
    }
    return {arg, std::nullopt};
}

// Combinations that cannot mean anything, or that would give a false sense of protection.
void checkOptionCombinations(const TCommandLine& line, const std::string& encryptDetail) {
    // ParseCommandLine calls this after its loop, when all options are stored. encryptDetail is
    // the first option seen that needs --encrypt, or empty, and serves to name it in the message.
    if (line.HasPassword && line.PasswordFile) throw EUsageError("give --password or --password-file, not both");
    if (line.Decrypt && line.Encrypt.Enabled) throw EUsageError("--decrypt and --encrypt cannot be combined");
    if (!encryptDetail.empty() && !line.Encrypt.Enabled) throw EUsageError(encryptDetail + " needs --encrypt");
    if (line.TargetSize) {
        // Images not given at all is accepted here, since ImageOptionsOf chooses Reduce whenever a
        // target size is set.
        if (line.Images && line.Images != TImageMode::Reduce)
            throw EUsageError("--target-size reduces images: it cannot be combined with --images=keep or lossless");
        if (line.JpegQuality)
            throw EUsageError("--target-size and --jpeg-quality cannot be combined: the size chooses the quality");
        // The ceiling may not lie under the floor. When --min-dpi is not given the floor is
        // kDefaultMinDpi, which the help gives as 72, so --target-size 5M with --image-dpi 60 is
        // refused while 72 passes.
        if (line.ImageDpi && *line.ImageDpi < line.MinDpi.value_or(kDefaultMinDpi))
            throw EUsageError("--image-dpi is below the --min-dpi floor of --target-size");
    } else {
        if (line.MinDpi) throw EUsageError("--min-dpi needs --target-size");
        // An absent --images also differs from Reduce, so --image-dpi and --jpeg-quality alone are
        // refused instead of quietly turning on a lossy mode.
        if (line.Images != TImageMode::Reduce) {
            if (line.ImageDpi) throw EUsageError("--image-dpi needs --images=reduce");
            if (line.JpegQuality) throw EUsageError("--jpeg-quality needs --images=reduce");
        }
    }
    // True when at least one permission is withheld. Naming all of them in --allow is no
    // restriction and needs no owner password.
    const bool restricted =
        line.Encrypt.Allowed != TqzUserPermissions::FromBits(TqzPDFEncryptionSettings::kAllPermissions);
    // Only an owner password given as empty is refused. One not given passes, because a random one
    // is then made, as the help tells.
    if (line.Encrypt.Enabled && restricted && line.Encrypt.OwnerPassword && line.Encrypt.OwnerPassword->empty()) {
        throw EUsageError("--allow needs a non-empty --owner-password: with an empty one anyone could open "
                          "the file as its owner and lift the restrictions");
    }
}

// The options for many files: what each needs and what cannot go together.
void checkBatchOptions(const TCommandLine& line)
{
    // Called before assignFiles, which treats --output-dir and --in-place alike and relies on at
    // most one of them being set.
    if (line.OutputDir && line.InPlace) throw EUsageError("give --output-dir or --in-place, not both");
    if (!line.Suffix.empty() && !line.OutputDir) throw EUsageError("--suffix needs --output-dir");
    if (line.KeepLarger && !line.InPlace) throw EUsageError("--keep-larger needs --in-place");
    if (line.NullSeparated && !line.FilesFrom) throw EUsageError("--null needs --files-from");
    if (line.OutputDir && line.OutputDir->empty()) throw EUsageError("--output-dir needs a folder");
    // The suffix becomes part of a file name, and a '/' in it would turn it into a path leading to
    // another folder.
    if (line.Suffix.find('/') != std::string::npos) throw EUsageError("--suffix cannot hold a '/'");
    // An absent option compares unequal to "-", so this holds only when both were given as
    // standard input, which can be read only once.
    if (line.FilesFrom == "-" && line.PasswordFile == "-")
        throw EUsageError("--files-from and --password-file cannot both read standard input");
}

// Puts the named files where they belong: INPUT and OUTPUT in the single form, else inputs only.
void assignFiles(TCommandLine& line, const TCommandSyntax& syntax, std::vector<std::string> files)
{
    // The same stream cannot serve twice, so "-" among the files excludes a list or a password
    // read from it. This is checked before the forms part ways, as it concerns them all.
    const bool readsStandardInput = std::find(files.begin(), files.end(), "-") != files.end();
    if (readsStandardInput && (line.FilesFrom == "-" || line.PasswordFile == "-"))
        throw EUsageError("standard input cannot be both an input and the source of a list or password");
    const bool manyFiles = line.OutputDir || line.InPlace;
    // Here every name is an input. An empty list is enough when --files-from will supply the
    // names, and "-" is accepted for info, which needs no name to write under.
    if (syntax.FileCount == 1 || manyFiles) {
        if (files.empty() && !line.FilesFrom) throw EUsageError(std::string(syntax.Name) + " needs an input file");
        if (manyFiles && readsStandardInput)
            throw EUsageError("standard input ('-') has no name to write under; use the form INPUT OUTPUT");
        line.Inputs = std::move(files);
        return;
    }
    // From here on it is a writing command in the form INPUT OUTPUT, where a folder walk or a list
    // could yield many inputs for a single output.
    if (line.Recursive || line.FilesFrom)
        throw EUsageError(std::string(line.Recursive ? "--recursive" : "--files-from") +
                          " needs --output-dir=DIR or --in-place");
    // Apart from the general check below, because three or more names suggest several inputs, as
    // from a shell pattern, and the message can then point to the right options.
    if (files.size() > 2) {
        throw EUsageError(std::string(syntax.Name) +
                          " takes one INPUT and one OUTPUT; for several inputs give --output-dir=DIR or --in-place");
    }
    if (files.size() != 2) throw EUsageError(std::string(syntax.Name) + " needs an input and an output file");
    // An output with no file name would be saved as a hidden ".pdf" in the current folder or
    // in the folder named.
    const std::string& output = files[1];
    if (output.empty() || output.back() == '/') throw EUsageError("output " + QuotedName(output) + " names no file");
    // The JSON report is printed on standard output and would be mixed into the PDF.
    if (output == "-" && line.Json) throw EUsageError("--json and the output '-' both need standard output");
    line.Inputs = {files[0]};
    line.Output = output;
}

}  // namespace

// Takes the arguments without the program's name: args[0] must be the command, and options may
// only follow it. Returns a line that passed all checks or throws EUsageError; asking for help or
// the version returns early with only the command to be relied on.
TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) throw EUsageError("no command given");

    TCommandLine line;
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        if (args.size() > 1) throw EUsageError("--help takes no arguments");
        line.Command = TCommand::Help;
        return line;
    }
    if (first == "--version") {
        if (args.size() > 1) throw EUsageError("--version takes no arguments");
        line.Command = TCommand::Version;
        return line;
    }
    const TCommandSyntax* syntax = findCommand(first);
    if (syntax == nullptr) throw EUsageError("unknown command '" + first + "'");
    line.Command = syntax->Command;

    std::vector<std::string> files;
    std::string encryptDetail;  // the first option that only --encrypt gives a meaning
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is a file name, meaning standard input or output. After "--" every argument
        // is a file, which is how a name that begins with a dash can be given.
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help wins as soon as it is met, and what follows is not checked. When it stands where a
        // value is expected, as in "--password --help", it was already taken as that value and
        // does not get here.
        if (arg == "--help" || arg == "-h") {
            line.Command = TCommand::Help;
            return line;
        }
        auto [name, inlineValue] = splitOption(arg);
        const TOptionSyntax* option = findOption(name, *syntax);
        if (option == nullptr) throw EUsageError("unknown option '" + name + "' for " + first);
        std::string value;
        if (option->Value == TValue::None) {
            if (inlineValue) throw EUsageError(name + " takes no value");
        } else if (inlineValue) {
            // An empty value is how Apply recognises the bare switch, so "--object-streams=" would
            // silently mean yes if it were let through.
            if (option->Value == TValue::InlineOnly && inlineValue->empty())
                throw EUsageError(name + " needs a value after '='");
            value = *inlineValue;
        } else if (option->Value == TValue::Required) {
            // The next argument is taken whatever it looks like, even with a leading dash;
            // "--password-file -" depends on that. Stepping i keeps the loop from reading it again
            // as a file or an option. A bare InlineOnly option reaches neither branch and keeps
            // its empty value.
            if (i + 1 >= args.size()) throw EUsageError(name + " needs a value");
            value = args[++i];
        }
        if (option->NeedsEncrypt && encryptDetail.empty()) encryptDetail = name;
        // Each row overwrites what it stores, so when an option is repeated its last value counts.
        // That goes for --allow too: the second list replaces the first and does not add to it.
        option->Apply(line, value);
    }
    checkOptionCombinations(line, encryptDetail);
    // Done after the loop because --aes may stand before --key-length. A 40-bit key has no AES
    // form, 128 changes to its AES level, and 256 is AES already and stays as it is.
    if (line.Encrypt.AES) {
        if (line.Encrypt.KeyLength == el40bit) throw EUsageError("--aes needs --key-length 128 or 256");
        if (line.Encrypt.KeyLength == el128bit) line.Encrypt.KeyLength = el128bitAES;
    }

    // Both checks run before the files are assigned, so a clash between options is reported ahead
    // of a missing or surplus file name.
    checkBatchOptions(line);
    assignFiles(line, *syntax, std::move(files));
    return line;
}

// Whether the run counts as one over many files. A single input is still a batch with any of these
// options, --json among them. The last test covers info with several names; the form INPUT OUTPUT
// always leaves exactly one input.
bool TCommandLine::IsBatch() const
{
    return OutputDir || InPlace || Recursive || FilesFrom || Json || Inputs.size() != 1;
}

TImageOptions ImageOptionsOf(const TCommandLine& line) {
    TImageOptions options;
    // A target size always means Reduce. Otherwise an explicit --images wins, and without one
    // --level smallest gives Lossless and any other level Keep. So --level smallest --images keep
    // leaves the images to be compressed as other streams are.
    options.Mode = line.TargetSize ? TImageMode::Reduce
                                   : line.Images.value_or(line.Level == TLevel::Smallest ? TImageMode::Lossless
                                                                                          : TImageMode::Keep);
    options.Dpi = line.ImageDpi.value_or(TImageOptions::kDefaultDpi);
    // Records whether the resolution was asked for or is the default. By the help, a given one is
    // the limit for every image, while the default of 150 brings down only images drawn finer than
    // 1.5 times that.
    options.DpiIsCeiling = line.ImageDpi.has_value();
    options.JpegQuality = line.JpegQuality.value_or(TImageOptions::kAutoJpegQuality);
    return options;
}

// Copies the options over and settles those left open. SaveWorkers is not set here, as RunBatch
// computes it from the number of files.
TJobSettings JobSettingsOf(const TCommandLine& line) {
    TJobSettings settings;
    switch (line.Command) {
    case TCommand::Compress: settings.Mode = TJobMode::Compress; break;
    case TCommand::Decompress: settings.Mode = TJobMode::Decompress; break;
    // Info lands here, and so would Help and Version, which have no job of their own.
    default: settings.Mode = TJobMode::Info; break;
    }
    settings.Algorithm = line.Algorithm;
    settings.Level = line.Level;
    settings.ObjectStreams = line.ObjectStreams;
    settings.Images = ImageOptionsOf(line);
    settings.TargetSize = line.TargetSize;
    settings.MinDpi = line.MinDpi.value_or(kDefaultMinDpi);
    // Needs settings.Images, set above, to see the mode finally chosen. --target-size 5M alone
    // therefore converts fonts as well, because it implies Reduce, and --fonts keep still prevents
    // it.
    settings.ConvertFonts =
        line.ConvertFonts.value_or(line.Level == TLevel::Smallest || settings.Images.Mode == TImageMode::Reduce);
    settings.Decrypt = line.Decrypt;
    settings.Encrypt = line.Encrypt;
    settings.ReplaceReadOnly = line.Force;
    settings.InvalidateSignatures = line.InvalidateSignatures;
    settings.KeepLarger = line.KeepLarger;
    return settings;
}

// The permissions in the order of kPermissions, as in "print, copy", using the same words --allow
// takes. An empty set reads "none", which --allow does not accept as a word.
std::string PermissionNames(TqzUserPermissions permissions) {
    std::string names;
    for (const auto& [name, member] : kPermissions) {
        if (!permissions.Contains(member)) continue;
        if (!names.empty()) names += ", ";
        names += name;
    }
    return names.empty() ? "none" : names;
}

// Written by hand and not drawn from the tables above: a new command, option or choice must be
// added here and in HelpText as well.
std::string UsageText() {
    return "usage: brevlet-cli info [PASSWORD] [MANY] INPUT...\n"
           "       brevlet-cli compress [--algorithm flate|runlength]\n"
           "                            [--level default|fastest|maximum|none|smallest]\n"
           "                            [--object-streams[=yes|no]]\n"
           "                            [--images keep|lossless|reduce]\n"
           "                            [--fonts keep|lossless]\n"
           "                            [--image-dpi N] [--jpeg-quality Q|auto]\n"
           "                            [--target-size SIZE [--min-dpi N]]\n"
           "                            [--quiet] [--force] [PASSWORD] [ENCRYPTION] INPUT OUTPUT\n"
           "       brevlet-cli decompress [--quiet] [--force]\n"
           "                              [PASSWORD] [ENCRYPTION] INPUT OUTPUT\n"
           "       brevlet-cli compress|decompress [OPTIONS] [MANY]\n"
           "                            --output-dir=DIR [--suffix=TEXT] INPUT...\n"
           "       brevlet-cli compress|decompress [OPTIONS] [MANY]\n"
           "                            --in-place [--keep-larger] INPUT...\n"
           "       brevlet-cli --help | --version\n"
           "PASSWORD:   --password PW | --password-file FILE\n"
           "ENCRYPTION: --decrypt | --encrypt [--user-password PW] [--owner-password PW]\n"
           "                                  [--key-length 40|128|256] [--aes] [--allow LIST]\n"
           "MANY:       [-r] [--files-from FILE [--null]] [--jobs N] [--json]\n";
}

// Embeds UsageText, so the synopsis exists once. The numbers in it are plain text: the ranges 10
// to 2400 and 1 to 100 repeat the constants that requireNumber is called with, and the defaults
// repeat those chosen in ImageOptionsOf and JobSettingsOf. Changing one of those means changing
// the matching lines here.
std::string HelpText() {
    return "brevlet-cli - rewrite PDF files with their streams compressed or stored decoded\n"
           "\n" +
           UsageText() +
           "\n"
           "Commands:\n"
           "  info        Read each INPUT and print its PDF version, page count, number of\n"
           "              objects kept, whether it has an outline, and its encryption:\n"
           "              method, key length and revision, the password it was opened with,\n"
           "              and the permissions granted.\n"
           "  compress    Read INPUT and write OUTPUT with every stream that can be decoded\n"
           "              re-encoded with the chosen algorithm and level.\n"
           "  decompress  Read INPUT and write OUTPUT with every stream that can be decoded\n"
           "              stored decoded.\n"
           "\n"
           "Options:\n"
           "  --algorithm flate|runlength   compression method (default: flate)\n"
           "  --level default|fastest|maximum|none|smallest\n"
           "                                compression level (default: maximum; 'default'\n"
           "                                is zlib's own default level; 'smallest' is the\n"
           "                                strongest lossless Deflate, slower)\n"
           "  --object-streams[=yes|no]     pack objects into compressed object streams and\n"
           "                                write a cross-reference stream (PDF 1.5), the\n"
           "                                smallest layout (default: yes); 'no' writes the\n"
           "                                classic layout, every object on its own with a\n"
           "                                cross-reference table (decompress always does)\n"
           "  --images keep|lossless|reduce what to do with images: 'keep' compresses them\n"
           "                                as any other stream; 'lossless' re-codes them\n"
           "                                smaller with every pixel unchanged; 'reduce'\n"
           "                                lowers their resolution and quality (lossy),\n"
           "                                and stores colour images without colour gray.\n"
           "                                Default: lossless at --level smallest and with\n"
           "                                --images reduce, else keep\n"
           "  --fonts keep|lossless         'lossless' writes Type 1 fonts as CFF fonts that\n"
           "                                draw every glyph exactly the same, in fewer bytes,\n"
           "                                drops glyphs no page draws from CFF, TrueType and\n"
           "                                OpenType fonts, and joins the subsets of one font.\n"
           "                                Default: lossless at --level smallest and with\n"
           "                                --images reduce, else keep\n"
           "  --image-dpi N                 with --images reduce: the resolution images drawn\n"
           "                                finer are brought down to (10 to 2400). Without\n"
           "                                it, 150, and only images drawn finer than 1.5\n"
           "                                times that come down, so fine patterns keep\n"
           "                                their look\n"
           "  --jpeg-quality Q|auto         with --images reduce: the JPEG quality of colour\n"
           "                                and gray images, 1 to 100, or 'auto' (default):\n"
           "                                for each image the lowest quality whose decoded\n"
           "                                pixels keep a structural similarity of 0.9685\n"
           "  --target-size SIZE            write the most faithful OUTPUT no larger than\n"
           "                                SIZE (800K, 5M, 1.5MB in powers of 1000; 512KiB,\n"
           "                                2MiB in powers of 1024); implies --images reduce.\n"
           "                                Images are re-coded without loss if that fits,\n"
           "                                else one resolution and one similarity for all\n"
           "                                images are lowered until it fits. --image-dpi\n"
           "                                stays a ceiling; --jpeg-quality cannot be given.\n"
           "                                A file that cannot fit is written at the floor\n"
           "                                and fails (with --in-place its input is kept)\n"
           "  --min-dpi N                   with --target-size: the resolution images never\n"
           "                                go below (10 to 2400, default 72)\n"
           "  --password PW                 password for an encrypted INPUT (otherwise the\n"
           "                                empty password is tried)\n"
           "  --password-file FILE          read that password from the first line of FILE\n"
           "                                ('-' for standard input), so that it does not\n"
           "                                show in the list of processes\n"
           "  --quiet                       no progress line (it is shown only when standard\n"
           "                                error is a terminal)\n"
           "  --force                       replace an OUTPUT that exists and is read-only\n"
           "  --invalidate-signatures       write a signed INPUT all the same, which breaks\n"
           "                                its signatures (a signed file is refused)\n"
           "  --help                        show this text\n"
           "  --version                     show the program version\n"
           "\n"
           "Many files (a failing file is reported and the rest go on; a summary ends the run):\n"
           "  --output-dir DIR              write each output into DIR under its input's name\n"
           "  --suffix TEXT                 put TEXT before the \".pdf\" of each output's name\n"
           "  --in-place                    replace each input with its new form, kept only\n"
           "                                when it is smaller\n"
           "  --keep-larger                 with --in-place: replace an input also when its\n"
           "                                new form is not smaller\n"
           "  -r, --recursive               walk the folders given; their PDF files (known by\n"
           "                                their header, not their name) are written into the\n"
           "                                same folders under DIR\n"
           "  --files-from FILE             read inputs from FILE, one a line ('-' for\n"
           "                                standard input)\n"
           "  --null                        names in that list end in a NUL byte, as\n"
           "                                find -print0 writes them\n"
           "  -j, --jobs N                  work on N files at once (default: one a core);\n"
           "                                the files written are the same whatever N\n"
           "  --json                        report one JSON object per file on standard\n"
           "                                output (JSON Lines), then {\"summary\": {...}}\n"
           "\n"
           "Encryption of OUTPUT (an encrypted INPUT is written encrypted the same way, and\n"
           "opens with the same user and owner passwords):\n"
           "  --decrypt                     write OUTPUT without encryption; needs INPUT's\n"
           "                                owner password\n"
           "  --encrypt                     write OUTPUT encrypted, with AES-256 unless\n"
           "                                --key-length says otherwise (an encrypted INPUT\n"
           "                                must be opened with its owner password)\n"
           "  --user-password PW            password that opens OUTPUT (default: empty)\n"
           "  --owner-password PW           password that opens OUTPUT with every permission\n"
           "                                (default: a new random one, shown once when\n"
           "                                OUTPUT is written)\n"
           "  --key-length 40|128|256       key length in bits (default: 256, AES at\n"
           "                                revision 6; 40 and 128 are RC4)\n"
           "  --aes                         with --key-length 128: AES-128 (revision 4)\n"
           "  --allow LIST                  what the user password permits, comma-separated:\n"
           "                                print, print-high, modify, copy, annotate,\n"
           "                                fill-forms, accessibility, assemble (default:\n"
           "                                all)\n"
           "\n"
           "Options may also be written --name=value; '--' ends the options.\n"
           "An INPUT is opened as named when that file exists; otherwise a name without an\n"
           "extension gets \".pdf\" added. An OUTPUT whose name does not end in \".pdf\"\n"
           "gets \".pdf\" added, and the file written is then named on standard output.\n"
           "An OUTPUT that is a symbolic link is written through: the link stays. OUTPUT\n"
           "appears complete or not at all, also when the program is interrupted; so does\n"
           "each file replaced by --in-place. An OUTPUT that is a pipe or a device, or any\n"
           "name under /dev, is written to as it is, with no \".pdf\" added.\n"
           "'-' as INPUT reads standard input; '-' as OUTPUT writes standard output, and\n"
           "the report then goes to standard error.\n"
           "\n"
           "Examples:\n"
           "  brevlet-cli info report.pdf\n"
           "  brevlet-cli compress --algorithm flate --level maximum in.pdf small.pdf\n"
           "  brevlet-cli compress --level smallest photos.pdf small.pdf\n"
           "  brevlet-cli compress --object-streams=no in.pdf classic.pdf\n"
           "  brevlet-cli decompress in.pdf plain.pdf\n"
           "  brevlet-cli compress --password-file pw.txt locked.pdf small.pdf\n"
           "  brevlet-cli compress --encrypt --owner-password OWN --allow print in.pdf out.pdf\n"
           "  brevlet-cli compress -r --output-dir=small archive/\n"
           "  brevlet-cli compress --in-place --json *.pdf > report.jsonl\n"
           "  find . -name '*.pdf' -print0 | brevlet-cli info --files-from=- --null --json\n"
           "  curl -s URL | brevlet-cli compress - - > small.pdf\n"
           "\n"
           "Exit status: 0 when every file succeeded, 1 when any failed (each failure is\n"
           "printed on standard error with its file), 2 when the command line is wrong,\n"
           "3 when every file succeeded but some with warnings (a damaged file repaired).\n";
}

std::string VersionText() {
    return "brevlet-cli " + std::string(kProgramVersion) + "\n";
}

}  // namespace qz::cli
