#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace qz::cli {

enum class TCommand { Info, Compress, Decompress, Help, Version };

// The compression choice has the codes of the document's compression settings.
enum class TAlgorithm : unsigned char { Flate = 0, RunLength = 1 };
enum class TLevel : unsigned char { None = 0, Fastest = 1, Default = 2, Maximum = 3 };

// One parsed invocation. Without --algorithm and --level, compress uses what the window starts
// with: Flate at the maximum level.
struct TCommandLine {
    TCommand Command = TCommand::Help;
    std::string Input;
    std::string Output;
    bool HasPassword = false;
    std::string Password;
    TAlgorithm Algorithm = TAlgorithm::Flate;
    TLevel Level = TLevel::Maximum;
};

// A command line that does not follow the usage; the message says what is wrong.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name; throws EUsageError.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The short synopsis printed after a usage error and at the top of --help.
std::string UsageText();
// The full --help text.
std::string HelpText();
std::string VersionText();

}  // namespace qz::cli
