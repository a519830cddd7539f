#include "FileWork.h"

#include "Exception.h"

#include "qzPDFDecrypt.h"
#include "qzPDFDoc.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace qz::cli {

namespace {

// A failure of the command itself, reported like any error of the kit.
class ECommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Standard input, read whole: the reader needs to seek.
std::unique_ptr<TMemoryStream> readStandardInput()
{
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EFOpenError("standard input", std::strerror(errno));
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    return std::make_unique<TMemoryStream>(std::move(bytes));
}

struct TLoaded {
    std::unique_ptr<TqzPDFDocument> Document;
    int64_t Bytes = 0;
};

// A document that answers a password request with the one given on the command line; without
// one the component's own default (the empty password) applies. Report.Pages and Encryption are
// filled as soon as they are known, so that a file failing later still says what it was.
TLoaded loadDocument(const TFileContext& context, const std::string& input)
{
    TLoaded loaded;
    loaded.Document = std::make_unique<TqzPDFDocument>(nullptr);
    TqzPDFDocument& document = *loaded.Document;
    // What the document could read or write only in part goes with the errors, apart from the
    // results.
    if (context.OnWarning) {
        document.OnWarning = [&context, &input](TqzCustomPDFDocument*, const std::string& warning) {
            context.OnWarning(input, warning);
        };
    }
    if (context.Password) {
        document.OnPassword = [&password = *context.Password](TqzCustomPDFDocument*, std::string& given,
                                                              bool& carryOn) {
            given = password;
            carryOn = true;
        };
    }
    if (input == "-") {
        std::unique_ptr<TMemoryStream> bytes = readStandardInput();
        loaded.Bytes = bytes->Length();
        document.LoadFromStream(*bytes);
    } else {
        document.LoadFromFile(input);
        loaded.Bytes = static_cast<int64_t>(std::filesystem::file_size(document.WorkFileName()));
    }
    return loaded;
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

TqzCryptMethod cipherOf(const TqzCryptFilters& filters)
{
    return filters.Streams != TqzCryptMethod::Identity ? filters.Streams : filters.Strings;
}

// The input's encryption, as far as it is known: an encrypted file whose password was wrong has
// no decryptor.
std::optional<TJsonObject> encryptionFacts(const TqzPDFDocument& document)
{
    if (!document.IsEncrypted())
        return std::nullopt;
    TJsonObject facts;
    const TqzPDFDecrypt* decryptor = document.Decryptor.get();
    if (decryptor == nullptr)
        return facts.AddNull("method");
    const TqzCryptFilters& filters = decryptor->CryptFilters();
    facts.Add("method", CryptMethodName(cipherOf(filters)))
        .Add("key_bits", static_cast<int64_t>(decryptor->KeyBytes) * 8)
        .Add("revision", static_cast<int64_t>(decryptor->Revision))
        .Add("opened_with", document.IsOwner() ? "owner" : "user")
        .Add("permissions", PermissionNames(decryptor->Permissions));
    if (!filters.Filters.empty()) {
        facts.Add("crypt_filters", cryptFilterUses(filters)).Add("metadata_encrypted", filters.EncryptMetadata);
    }
    return facts;
}

void describeEncryption(const TqzPDFDocument& document, std::ostream& out)
{
    const TqzPDFDecrypt* decryptor = document.Decryptor.get();
    if (decryptor == nullptr) return;
    const TqzCryptFilters& filters = decryptor->CryptFilters();
    out << "Encryption: " << CryptMethodName(cipherOf(filters)) << ", " << decryptor->KeyBytes * 8
        << "-bit key, revision " << decryptor->Revision << '\n';
    if (!filters.Filters.empty()) {
        // The filters' names are the file's own bytes.
        out << "Crypt filters: " << qz::PrintableText(cryptFilterUses(filters))
            << (filters.EncryptMetadata ? "" : "; metadata not encrypted") << '\n';
    }
    out << "Opened with: " << (document.IsOwner() ? "owner" : "user") << " password\n"
        << "Permissions: " << PermissionNames(decryptor->Permissions) << '\n';
}

void describe(const TqzPDFDocument& document, TFileReport& report)
{
    std::ostringstream text;
    text << "PDF version: " << PDFVersionText(document.PDFVersion()) << '\n'
         << "Pages: " << document.PageCount() << '\n'
         << "Objects: " << document.ObjectStore->Count() << '\n'
         << "Encrypted: " << (document.IsEncrypted() ? "yes" : "no") << '\n';
    describeEncryption(document, text);
    text << "Outline: " << (document.OutlineRoot ? "yes" : "no") << '\n';
    report.Description = text.str();
    report.Facts.Add("pdf_version", PDFVersionText(document.PDFVersion()))
        .Add("objects", static_cast<int64_t>(document.ObjectStore->Count()))
        .Add("outline", document.OutlineRoot != nullptr);
}

// An encrypted input is written encrypted again unless --decrypt or --encrypt says otherwise;
// either change needs the owner's rights.
void applyEncryptionChoice(TqzPDFDocument& document, const TCommandLine& line)
{
    if (!line.Decrypt && !line.Encrypt.Enabled) return;
    if (!document.IsOwner()) {
        throw ECommandError(std::string(line.Decrypt ? "--decrypt" : "--encrypt") +
                            " needs the owner password: the file was opened with its user password, "
                            "which does not allow changing its encryption");
    }
    TqzPDFEncryptionSettings& settings = *document.Encryption();
    settings.SetEnabled(line.Encrypt.Enabled);
    if (line.Encrypt.Enabled) {
        settings.SetLevel(line.Encrypt.KeyLength);
        settings.SetUserPassword(line.Encrypt.UserPassword);
        settings.SetOwnerPassword(line.Encrypt.OwnerPassword.value_or(""));
        settings.SetUserPermissions(line.Encrypt.Allowed);
    }
}

// Compress re-encodes every stream it can decode, packed into object streams unless the line
// asks for the classic layout; decompress stores them decoded in the classic layout (a fresh
// load leaves compression and packing off).
void prepareSave(TqzPDFDocument& document, const TFileContext& context)
{
    const TCommandLine& line = context.Line;
    applyEncryptionChoice(document, line);
    document.EnableStreamDecoding();
    if (line.Command == TCommand::Compress) {
        document.SetCompression(static_cast<uint8_t>(line.Algorithm), static_cast<uint8_t>(line.Level));
        document.SetObjectStreams(line.ObjectStreams);
        document.SetImageOptions(ImageOptionsOf(line));
        document.SetConvertFonts(ConvertsFonts(line));
    }
    document.SetSaveWorkers(context.SaveWorkers);
    if (context.OnProgress) {
        document.OnOperationProgress = [&context](TqzCustomPDFDocument*, TqzOperation, int32_t done, int32_t total) {
            context.OnProgress(done, total);
        };
    }
}

// An output folder's file that is the input itself would be replaced without --in-place's
// promise to keep the smaller file.
void refuseOverwritingInput(const std::string& input, const TOutputTarget& target)
{
    struct stat in {};
    struct stat out {};
    if (input != "-" && ::stat(input.c_str(), &in) == 0 && ::stat(target.Name.c_str(), &out) == 0 &&
        in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        throw ECommandError("the output " + QuotedName(target.Name) + " is the input itself; give --in-place to replace it");
}

void createFolderFor(const std::string& file)
{
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::error_code error;
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    if (error)
        throw EFCreateError(folder.string(), error.message());
}

}  // namespace

void WorkOnFile(const TFileContext& context, const TFileJob& job, TFileReport& report)
{
    const auto start = std::chrono::steady_clock::now();
    report.Input = job.Input;
    if (!job.Failure.empty())
        throw ECommandError(job.Failure);
    if (!job.Skip.empty()) {
        report.Status = TFileStatus::Skipped;
        report.Message = job.Skip;
        return;
    }
    if (job.Target) {
        CheckNameFits(*job.Target);
        if (!job.InPlace && context.Line.OutputDir)
            refuseOverwritingInput(job.Input, *job.Target);
    }
    TLoaded loaded = loadDocument(context, job.Input);
    TqzPDFDocument& document = *loaded.Document;
    report.BytesIn = loaded.Bytes;
    report.Pages = document.PageCount();
    report.Encryption = encryptionFacts(document);
    if (context.Line.Command == TCommand::Info) {
        describe(document, report);
    } else {
        TOutputTarget target = job.InPlace ? TOutputTarget{TTargetKind::File, document.WorkFileName()} : *job.Target;
        CheckNameFits(target);
        prepareSave(document, context);
        TSaveOptions options;
        options.ReplaceReadOnly = context.Line.Force;
        if (job.InPlace && !context.Line.KeepLarger)
            options.OnlyBelow = static_cast<uintmax_t>(loaded.Bytes);
        // An output folder mirrors the folders walked; a single OUTPUT's folder must exist.
        if (context.Line.OutputDir && target.Kind == TTargetKind::File)
            createFolderFor(target.Name);
        const TSaveOutcome saved = SaveDocument(document, target, options, context.StandardOutput);
        report.BytesOut = static_cast<int64_t>(saved.Bytes);
        if (document.ImageOptions().Mode != TImageMode::Keep)
            report.ImageSavings = ImageSavingsText(document.ImageSavings());
        if (document.FontsConverted() > 0)
            report.FontSavings = "fonts: " + std::to_string(document.FontsConverted()) + " written as CFF";
        if (saved.Written) {
            report.Output = target.Name;
        } else {
            report.Status = TFileStatus::Skipped;
            report.Message = "kept as it was: the new form would not be smaller";
        }
    }
    report.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TFileReport Report(const TFileContext& context, const TFileJob& job)
{
    const auto start = std::chrono::steady_clock::now();
    TFileReport report;
    try {
        WorkOnFile(context, job, report);
        return report;
    } catch (const EPasswordError& error) {
        // Without a password only the empty one was tried: nothing was wrong but its absence.
        report.Message = context.Password ? error.what() : "it is encrypted and needs a password";
        report.HintPassword = true;
        // Encrypted with a cipher the wrong password did not reveal.
        report.Encryption = TJsonObject().AddNull("method");
    } catch (const EFReadOnlyError& error) {
        report.Message = ReasonFor(error.what(), job.Input);
        report.HintForce = true;
    } catch (const std::exception& error) {
        report.Message = ReasonFor(error.what(), job.Input);
    }
    report.Status = TFileStatus::Failed;
    report.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

std::string SizeText(int64_t inputSize, int64_t outputSize)
{
    std::string text = std::to_string(inputSize) + "==>" + std::to_string(outputSize) + " bytes";
    if (inputSize == 0)
        return text;
    const double change = (static_cast<double>(outputSize) - static_cast<double>(inputSize)) * 100.0 /
                          static_cast<double>(inputSize);
    char percent[32];
    std::snprintf(percent, sizeof percent, " (%+.1f%%)", change);
    return text + percent;
}

std::string ReasonFor(const std::string& message, const std::string& input)
{
    for (const std::string& name : {input, input + ".pdf"}) {
        const std::string lead = QuotedName(name) + ": ";
        if (message.starts_with(lead))
            return message.substr(lead.size());
    }
    return message;
}

}  // namespace qz::cli
