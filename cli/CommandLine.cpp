#include "CommandLine.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace qz::cli {

namespace {

constexpr std::string_view kProgramVersion = "1.12";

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

constexpr std::array<std::pair<std::string_view, TAlgorithm>, 2> kAlgorithms{{
    {"flate", TAlgorithm::Flate},
    {"runlength", TAlgorithm::RunLength},
}};

constexpr std::array<std::pair<std::string_view, TLevel>, 4> kLevels{{
    {"default", TLevel::Default},
    {"fastest", TLevel::Fastest},
    {"maximum", TLevel::Maximum},
    {"none", TLevel::None},
}};

template <typename Value, size_t N>
std::optional<Value> lookupChoice(const std::array<std::pair<std::string_view, Value>, N>& table,
                                  std::string_view word) {
    for (const auto& [name, value] : table) {
        if (name == word) return value;
    }
    return std::nullopt;
}

const TCommandSyntax* findCommand(std::string_view name) {
    for (const auto& syntax : kCommands) {
        if (syntax.Name == name) return &syntax;
    }
    return nullptr;
}

// Splits "--name=value" into its two halves; other arguments come back whole with no value.
std::pair<std::string, std::optional<std::string>> splitOption(const std::string& arg) {
    const size_t equals = arg.find('=');
    if (arg.starts_with("--") && equals != std::string::npos) {
        return {arg.substr(0, equals), arg.substr(equals + 1)};
    }
    return {arg, std::nullopt};
}

}  // namespace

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
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            line.Command = TCommand::Help;
            return line;
        }
        auto [name, inlineValue] = splitOption(arg);
        const bool known = name == "--password" || (syntax->TakesCompression &&
                                                     (name == "--algorithm" || name == "--level"));
        if (!known) throw EUsageError("unknown option '" + name + "' for " + first);
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else {
            if (i + 1 >= args.size()) throw EUsageError(name + " needs a value");
            value = args[++i];
        }
        if (name == "--password") {
            line.HasPassword = true;
            line.Password = value;
        } else if (name == "--algorithm") {
            const auto algorithm = lookupChoice(kAlgorithms, value);
            if (!algorithm) {
                throw EUsageError("unknown algorithm '" + value + "' (use flate or runlength)");
            }
            line.Algorithm = *algorithm;
        } else {
            const auto level = lookupChoice(kLevels, value);
            if (!level) {
                throw EUsageError("unknown level '" + value +
                                  "' (use default, fastest, maximum or none)");
            }
            line.Level = *level;
        }
    }

    if (static_cast<int>(files.size()) != syntax->FileCount) {
        throw EUsageError(first + (syntax->FileCount == 1 ? " needs one input file"
                                                        : " needs an input and an output file"));
    }
    line.Input = files[0];
    if (syntax->FileCount == 2) {
        // An output with no file name would be saved as a hidden ".pdf" in the current folder or
        // in the folder named.
        const std::string& output = files[1];
        if (output.empty() || output.back() == '/') {
            throw EUsageError("output '" + output + "' names no file");
        }
        line.Output = output;
    }
    return line;
}

std::string UsageText() {
    return "usage: brevlet-cli info [--password PW] INPUT\n"
           "       brevlet-cli compress [--algorithm flate|runlength]\n"
           "                            [--level default|fastest|maximum|none]\n"
           "                            [--password PW] INPUT OUTPUT\n"
           "       brevlet-cli decompress [--password PW] INPUT OUTPUT\n"
           "       brevlet-cli --help | --version\n";
}

std::string HelpText() {
    return "brevlet-cli - rewrite a PDF file with its streams compressed or stored decoded\n"
           "\n" +
           UsageText() +
           "\n"
           "Commands:\n"
           "  info        Read INPUT and print its PDF version, page count, number of objects\n"
           "              kept, whether it is encrypted and whether it has an outline.\n"
           "  compress    Read INPUT and write OUTPUT with every stream that can be decoded\n"
           "              re-encoded with the chosen algorithm and level.\n"
           "  decompress  Read INPUT and write OUTPUT with every stream that can be decoded\n"
           "              stored decoded.\n"
           "\n"
           "Options:\n"
           "  --algorithm flate|runlength   compression method (default: flate)\n"
           "  --level default|fastest|maximum|none\n"
           "                                compression level (default: maximum; 'default'\n"
           "                                is zlib's own default level)\n"
           "  --password PW                 password for an encrypted INPUT (otherwise the\n"
           "                                empty password is tried)\n"
           "  --help                        show this text\n"
           "  --version                     show the program version\n"
           "\n"
           "Options may also be written --name=value; '--' ends the options.\n"
           "An INPUT named without an extension gets \".pdf\" added; an OUTPUT whose name\n"
           "does not end in \".pdf\" gets \".pdf\" added.\n"
           "\n"
           "Examples:\n"
           "  brevlet-cli info report.pdf\n"
           "  brevlet-cli compress --algorithm flate --level maximum in.pdf small.pdf\n"
           "  brevlet-cli decompress in.pdf plain.pdf\n"
           "\n"
           "Exit status: 0 on success, 1 when the work fails (the reason is printed on\n"
           "standard error), 2 when the command line is wrong.\n";
}

std::string VersionText() {
    return "brevlet-cli " + std::string(kProgramVersion) + "\n";
}

}  // namespace qz::cli
