#include "Commands.h"

#include "ProgressBar.h"

#include "qzPDFDecrypt.h"
#include "qzPDFDoc.h"
#include "qzPDFEncryption.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace qz::cli {

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A failure of the command itself, reported like any error of the kit.
class ECommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first line of the password file, without its line end; "-" reads standard input. A
// file with nothing in it gives no password rather than the empty one: more likely the wrong
// file, or a pipe whose writer failed, than a way of giving the empty password.
std::string readPasswordFile(const std::string& path)
{
    const bool standardInput = path == "-";
    std::ifstream file;
    std::istream* in = &std::cin;
    if (!standardInput) {
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored))
            throw ECommandError("the password file " + QuotedName(path) + " is a folder, not a file");
        file.open(path, std::ios::binary);
        if (!file)
            throw ECommandError("cannot read the password file " + QuotedName(path) + ": " + std::strerror(errno));
        in = &file;
    }
    std::string password;
    if (!std::getline(*in, password)) {
        throw ECommandError(standardInput ? std::string("standard input is empty: it gave no password")
                                          : "the password file " + QuotedName(path) + " is empty");
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

std::optional<std::string> givenPassword(const TCommandLine& line)
{
    if (line.PasswordFile) return readPasswordFile(*line.PasswordFile);
    if (line.HasPassword) return line.Password;
    return std::nullopt;
}

// A document that answers a password request with the one given on the command line; without
// one the component's own default (the empty password) applies.
std::unique_ptr<TqzPDFDocument> loadDocument(const TCommandLine& line, std::ostream& err)
{
    auto document = std::make_unique<TqzPDFDocument>(nullptr);
    // What the document could read or write only in part goes with the errors, apart from the
    // results.
    document->OnWarning = [&err](TqzCustomPDFDocument*, const std::string& warning) {
        err << "brevlet-cli: warning: " << warning << '\n';
    };
    if (std::optional<std::string> password = givenPassword(line)) {
        document->OnPassword = [password = std::move(*password)](TqzCustomPDFDocument*, std::string& given,
                                                                 bool& carryOn) {
            given = password;
            carryOn = true;
        };
    }
    document->LoadFromFile(line.Input);
    return document;
}

// Which filter covers what, each filter once: "/StdCF (AES-256) for streams, strings and
// embedded files".
std::string cryptFilterUses(const TqzCryptFilters& filters)
{
    const std::pair<const std::string*, std::string_view> uses[] = {
        {&filters.StreamFilterName, "streams"},
        {&filters.StringFilterName, "strings"},
        {&filters.EmbeddedFileFilterName, "embedded files"},
    };
    std::vector<std::pair<std::string, std::vector<std::string_view>>> groups;
    for (const auto& [name, use] : uses) {
        const std::string& filterName = *name;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&filterName](const auto& g) { return g.first == filterName; });
        if (group == groups.end())
            group = groups.insert(groups.end(), {filterName, {}});
        group->second.push_back(use);
    }
    std::string text;
    for (const auto& [name, names] : groups) {
        if (!text.empty()) text += "; ";
        text += name + " (" + std::string(CryptMethodName(filters.Named(name))) + ") for ";
        for (size_t i = 0; i < names.size(); ++i) {
            if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
            text += names[i];
        }
    }
    return text;
}

void printEncryption(const TqzPDFDocument& document, std::ostream& out)
{
    const TqzPDFDecrypt* decryptor = document.Decryptor.get();
    if (decryptor == nullptr) return;
    const TqzCryptFilters& filters = decryptor->CryptFilters();
    const TqzCryptMethod cipher = filters.Streams != TqzCryptMethod::Identity ? filters.Streams : filters.Strings;
    out << "Encryption: " << CryptMethodName(cipher) << ", " << decryptor->KeyBytes * 8 << "-bit key, revision "
        << decryptor->Revision << '\n';
    if (!filters.Filters.empty()) {
        // The filters' names are the file's own bytes.
        out << "Crypt filters: " << qz::PrintableText(cryptFilterUses(filters))
            << (filters.EncryptMetadata ? "" : "; metadata not encrypted") << '\n';
    }
    out << "Opened with: " << (document.IsOwner() ? "owner" : "user") << " password\n"
        << "Permissions: " << PermissionNames(decryptor->Permissions) << '\n';
}

void runInfo(const TCommandLine& line, std::ostream& out, std::ostream& err)
{
    std::unique_ptr<TqzPDFDocument> document = loadDocument(line, err);
    out << "PDF version: " << PDFVersionText(document->PDFVersion()) << '\n'
        << "Pages: " << document->PageCount() << '\n'
        << "Objects: " << document->ObjectStore->Count() << '\n'
        << "Encrypted: " << (document->IsEncrypted() ? "yes" : "no") << '\n';
    printEncryption(*document, out);
    out << "Outline: " << (document->OutlineRoot ? "yes" : "no") << '\n';
}

// An encrypted input is written encrypted again unless --decrypt or --encrypt says otherwise;
// either change needs the owner's rights. Gives the owner password generated for new encryption
// that was given none.
std::optional<std::string> applyEncryptionChoice(TqzPDFDocument& document, const TCommandLine& line)
{
    if (!line.Decrypt && !line.Encrypt.Enabled) return std::nullopt;
    if (!document.IsOwner()) {
        throw ECommandError(std::string(line.Decrypt ? "--decrypt" : "--encrypt") +
                            " needs the owner password: the file was opened with its user password, "
                            "which does not allow changing its encryption");
    }
    TqzPDFEncryptionSettings& settings = *document.Encryption();
    settings.SetEnabled(line.Encrypt.Enabled);
    if (!line.Encrypt.Enabled) return std::nullopt;
    settings.SetLevel(line.Encrypt.KeyLength);
    settings.SetUserPassword(line.Encrypt.UserPassword);
    settings.SetUserPermissions(line.Encrypt.Allowed);
    std::optional<std::string> generated;
    if (!line.Encrypt.OwnerPassword) generated = NewOwnerPassword();
    settings.SetOwnerPassword(line.Encrypt.OwnerPassword.value_or(generated.value_or("")));
    return generated;
}

// A generated owner password is kept nowhere: this line is the only place it can be read.
void reportOwnerPassword(const std::optional<std::string>& generated, std::ostream& out)
{
    if (generated) out << "Owner password: " << *generated << " (generated; shown only this once)\n";
}

// " (-29.1%)": how much smaller (or larger) the output is than the input.
std::string sizeChange(std::uintmax_t inputSize, std::uintmax_t outputSize)
{
    if (inputSize == 0)
        return "";
    const double change = (static_cast<double>(outputSize) - static_cast<double>(inputSize)) * 100.0 /
                          static_cast<double>(inputSize);
    char text[32];
    std::snprintf(text, sizeof text, " (%+.1f%%)", change);
    return text;
}

// Saves the loaded document to the command's output and reports both file sizes, as the window
// does: the file actually read (its name may have gained ".pdf") and the file actually written.
void saveAndReport(TqzPDFDocument& document, const TCommandLine& line, std::ostream& out, std::ostream& err,
                   const char* doneLine)
{
    const std::uintmax_t inputSize = std::filesystem::file_size(document.WorkFileName());
    {
        std::optional<TProgressBar> progress;
        if (!line.Quiet && StandardErrorIsTerminal()) {
            progress.emplace(err);
            document.OnOperationProgress = [&progress](TqzCustomPDFDocument*, TqzOperation, int32_t done,
                                                       int32_t total) { progress->Show(done, total); };
        }
        document.SetReplaceReadOnly(line.Force);
        document.SaveToFile(line.Output);
        document.OnOperationProgress = nullptr;
    }
    const std::string written = TqzCustomPDFDocument::SaveTargetName(line.Output);
    if (written != line.Output)
        out << "Wrote " << QuotedName(written) << " (\".pdf\" added to the name given)\n";
    const std::uintmax_t outputSize = std::filesystem::file_size(written);
    out << inputSize << "==>" << outputSize << " bytes" << sizeChange(inputSize, outputSize) << '\n'
        << doneLine << '\n';
}

void runCompress(const TCommandLine& line, std::ostream& out, std::ostream& err)
{
    std::unique_ptr<TqzPDFDocument> document = loadDocument(line, err);
    const std::optional<std::string> ownerPassword = applyEncryptionChoice(*document, line);
    document->EnableStreamDecoding();
    document->SetCompression(static_cast<uint8_t>(line.Algorithm), static_cast<uint8_t>(line.Level));
    document->SetObjectStreams(line.ObjectStreams);
    saveAndReport(*document, line, out, err, "Compression Done!");
    reportOwnerPassword(ownerPassword, out);
}

// Every stream that can be decoded is stored decoded: a fresh load leaves compression off.
void runDecompress(const TCommandLine& line, std::ostream& out, std::ostream& err)
{
    std::unique_ptr<TqzPDFDocument> document = loadDocument(line, err);
    const std::optional<std::string> ownerPassword = applyEncryptionChoice(*document, line);
    document->EnableStreamDecoding();
    saveAndReport(*document, line, out, err, "Decompression Done!");
    reportOwnerPassword(ownerPassword, out);
}

void runHelp(const TCommandLine&, std::ostream& out, std::ostream&)
{
    out << HelpText();
}

void runVersion(const TCommandLine&, std::ostream& out, std::ostream&)
{
    out << VersionText();
}

// Output that never arrived is a failure, not a success: a full disk, a closed pipe.
void finishOutput(std::ostream& out)
{
    errno = 0;
    out.flush();
    if (out)
        return;
    const int error = errno;
    throw ECommandError(std::string("cannot write to standard output") +
                        (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}

struct TCommandHandler {
    TCommand Command;
    void (*Run)(const TCommandLine&, std::ostream& out, std::ostream& err);
};

// One row per command; a command is wired by putting its function here.
constexpr std::array<TCommandHandler, 5> kHandlers{{
    {TCommand::Info, runInfo},
    {TCommand::Compress, runCompress},
    {TCommand::Decompress, runDecompress},
    {TCommand::Help, runHelp},
    {TCommand::Version, runVersion},
}};

}  // namespace

int RunCommand(const TCommandLine& line, std::ostream& out, std::ostream& err)
{
    try {
        for (const TCommandHandler& handler : kHandlers) {
            if (handler.Command == line.Command) {
                handler.Run(line, out, err);
                finishOutput(out);
                return kExitSuccess;
            }
        }
        throw ECommandError("command not implemented");
    } catch (const EPasswordError& error) {
        out.flush();
        // Without a password only the empty one was tried: nothing was wrong but its absence.
        if (!line.HasPassword && !line.PasswordFile) {
            err << "brevlet-cli: " << QuotedName(line.Input) << " is encrypted and needs a password.\n"
                << "Give it with --password-file FILE ('-' reads standard input) or --password PW.\n";
        } else {
            err << "brevlet-cli: " << error.what() << '\n'
                << "Give the document's password with --password or --password-file.\n";
        }
        return kExitFailure;
    } catch (const EFReadOnlyError& error) {
        out.flush();
        err << "brevlet-cli: " << error.what() << '\n' << "Give --force to replace it all the same.\n";
        return kExitFailure;
    } catch (const std::exception& error) {
        out.flush();
        err << "brevlet-cli: " << error.what() << '\n';
        return kExitFailure;
    }
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    TCommandLine line;
    try {
        line = ParseCommandLine(args);
    } catch (const EUsageError& error) {
        err << "brevlet-cli: " << error.what() << '\n'
            << UsageText() << "Run 'brevlet-cli --help' for more.\n";
        return kExitUsage;
    }
    return RunCommand(line, out, err);
}

}  // namespace qz::cli
