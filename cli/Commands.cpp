#include "Commands.h"

#include "qzPDFDoc.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <exception>
#include <memory>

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

// A document that answers a password request with the one given on the command line; without
// --password the component's own default (the empty password) applies.
std::unique_ptr<TqzPDFDocument> loadDocument(const TCommandLine& line)
{
    auto document = std::make_unique<TqzPDFDocument>(nullptr);
    if (line.HasPassword) {
        document->OnPassword = [password = line.Password](TqzCustomPDFDocument*, std::string& given, bool& carryOn) {
            given = password;
            carryOn = true;
        };
    }
    document->LoadFromFile(line.Input);
    return document;
}

void runInfo(const TCommandLine& line, std::ostream& out)
{
    std::unique_ptr<TqzPDFDocument> document = loadDocument(line);
    out << "PDF version: 1." << static_cast<int>(document->PDFVersion()) << '\n'
        << "Pages: " << document->PageCount() << '\n'
        << "Objects: " << document->ObjectStore->Count() << '\n'
        << "Encrypted: " << (document->IsEncrypted() ? "yes" : "no") << '\n'
        << "Outline: " << (document->OutlineRoot ? "yes" : "no") << '\n';
}

// Saves the loaded document to the command's output and reports both file sizes, as the window
// does: the file actually read (its name may have gained ".pdf") and the file actually written.
void saveAndReport(TqzPDFDocument& document, const TCommandLine& line, std::ostream& out, const char* doneLine)
{
    const std::uintmax_t inputSize = std::filesystem::file_size(document.WorkFileName());
    document.SaveToFile(line.Output);
    const std::uintmax_t outputSize = std::filesystem::file_size(TqzCustomPDFDocument::SaveTargetName(line.Output));
    out << inputSize << "==>" << outputSize << " bytes\n" << doneLine << '\n';
}

void runCompress(const TCommandLine& line, std::ostream& out)
{
    std::unique_ptr<TqzPDFDocument> document = loadDocument(line);
    document->EnableStreamDecoding();
    document->SetCompression(static_cast<uint8_t>(line.Algorithm), static_cast<uint8_t>(line.Level));
    saveAndReport(*document, line, out, "Compression Done!");
}

// Every stream that can be decoded is stored decoded: a fresh load leaves compression off.
void runDecompress(const TCommandLine& line, std::ostream& out)
{
    std::unique_ptr<TqzPDFDocument> document = loadDocument(line);
    document->EnableStreamDecoding();
    saveAndReport(*document, line, out, "Decompression Done!");
}

void runHelp(const TCommandLine&, std::ostream& out)
{
    out << HelpText();
}

void runVersion(const TCommandLine&, std::ostream& out)
{
    out << VersionText();
}

struct TCommandHandler {
    TCommand Command;
    void (*Run)(const TCommandLine&, std::ostream&);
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
                handler.Run(line, out);
                return kExitSuccess;
            }
        }
        throw ECommandError("command not implemented");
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
