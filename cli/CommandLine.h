#pragma once

#include "qzJobSettings.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qz::cli {

enum class TCommand { Info, Compress, Decompress, Help, Version };

using qz::TAlgorithm;
using qz::TLevel;

// How --encrypt writes the output: AES-256 unless --key-length says otherwise; 128 bits means
// RC4 unless --aes is given. Without --allow every permission is granted; without
// --owner-password a new one is generated.
struct TEncryptRequest : TEncryptionRequest {
    bool AES = false;
};

// One parsed invocation. Without --algorithm and --level, compress uses what the window starts
// with: Flate at the maximum level.
struct TCommandLine {
    TCommand Command = TCommand::Help;
    // The files and folders named on the line, in order; "-" is standard input.
    std::vector<std::string> Inputs;
    // The single form's OUTPUT ("-" is standard output); empty when writing many files.
    std::string Output;
    // Many files: each written into OutputDir under its input's name with Suffix before ".pdf",
    // or in place of its input. Either way each input stands on its own and a failure does not
    // stop the rest.
    std::optional<std::string> OutputDir;
    std::string Suffix;
    bool InPlace = false;
    bool KeepLarger = false;  // replace an input in place even when the new form is not smaller
    bool Recursive = false;
    std::optional<std::string> FilesFrom;  // a list of inputs, "-" for standard input
    bool NullSeparated = false;            // that list's names end in NUL rather than a line end
    unsigned Jobs = 0;                     // files worked on at once; 0 is one a core
    bool Json = false;                     // JSON Lines on standard output instead of text
    bool HasPassword = false;
    std::string Password;
    // The file the password is read from ("-" for standard input); read when the command runs.
    std::optional<std::string> PasswordFile;
    TAlgorithm Algorithm = TAlgorithm::Flate;
    TLevel Level = TLevel::Maximum;
    bool Decrypt = false;
    bool Quiet = false;  // no progress line, even on a terminal
    // Compress packs objects into object streams with a cross-reference stream unless
    // --object-streams=no asks for the classic layout; decompress always writes the classic one,
    // which is for reading.
    bool ObjectStreams = true;
    bool Force = false;  // an existing OUTPUT that may not be written is replaced all the same
    bool InvalidateSignatures = false;  // a signed input is written although that breaks its signature
    TEncryptRequest Encrypt;

    // Whether the run reports file by file with a summary, rather than in the single form of
    // one INPUT (and one OUTPUT).
    bool IsBatch() const;

    // Without --images, images are re-coded losslessly at the smallest level and kept as any
    // other stream at the others. The resolution and quality serve --images=reduce alone.
    std::optional<TImageMode> Images;
    std::optional<int32_t> ImageDpi;
    std::optional<int32_t> JpegQuality;
    // --target-size: the most faithful output within this many bytes, images reduced as far as
    // needed but never below MinDpi.
    std::optional<int64_t> TargetSize;
    std::optional<int32_t> MinDpi;
    // --fonts=lossless writes Type 1 font programs as CFF programs that draw the same glyphs;
    // without --fonts that is done at the smallest level and with --images=reduce, whose user
    // asked for a small file.
    std::optional<bool> ConvertFonts;
};

// What the command line asks a save to do with images.
TImageOptions ImageOptionsOf(const TCommandLine& line);
// The run's settings, but for the password, which is read when the command runs.
TJobSettings JobSettingsOf(const TCommandLine& line);

// A command line that does not follow the usage; the message says what is wrong.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name; throws EUsageError.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The permissions granted, by their --allow names ("print, copy"), or "none".
std::string PermissionNames(TqzUserPermissions permissions);

// The short synopsis printed after a usage error and at the top of --help.
std::string UsageText();
// The full --help text.
std::string HelpText();
std::string VersionText();

}  // namespace qz::cli
