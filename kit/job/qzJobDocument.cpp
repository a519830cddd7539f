/*
 * Keeps one loaded PDF document and takes it through password tries, signature consent and saves.
 * Open builds the document, connects the caller's events to it and moves it into FDocument once it
 * has loaded; FileName, Facts and Save dereference FDocument and so need that first. Save writes
 * through SaveDocument or, when compressing to a target size, lets SaveWithinSize try image
 * settings in memory and writes the bytes it chose. FOutcome points to the outcome of the call
 * under way, which is how warnings raised during a load or save reach it.
 */
#include "qzJobDocument.h"

#include "Exception.h"
#include "RestoreOnExit.h"
#include "Streams.h"

#include "qzOrderedWorkPool.h"
#include "qzPDFDoc.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include <unistd.h>

namespace qz {

namespace {

// A save that rewrote no font program has nothing to say of fonts.
std::optional<TFontSavings> fontsToTell(const TFontSavings& savings)
{
    return savings.Rewritten > 0 ? std::optional(savings) : std::nullopt;
}

// A failure of the job itself, reported like any error of the kit.
class EJobError : public std::runtime_error {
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
            // A signal interrupted the read before any byte arrived, so reading again loses
            // nothing.
            if (errno == EINTR)
                continue;
            throw EFOpenError("standard input", std::strerror(errno));
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    return std::make_unique<TMemoryStream>(std::move(bytes));
}

// An encrypted input is written encrypted again unless the settings say otherwise; either change
// needs the owner's rights.
void applyEncryptionChoice(TqzPDFDocument& document, const TJobSettings& settings)
{
    if (!settings.Decrypt && !settings.Encrypt.Enabled) return;
    if (!document.IsOwner()) {
        throw EJobError(std::string(settings.Decrypt ? "removing the encryption" : "changing the encryption") +
                        " needs the owner password: the file was opened with its user password, "
                        "which does not allow changing its encryption");
    }
    TqzPDFEncryptionSettings& encryption = *document.Encryption();
    // Decrypt alone arrives here with Encrypt.Enabled false, which turns the encryption off. When
    // both are asked for, encryption stays enabled with the new level, passwords and permissions.
    encryption.SetEnabled(settings.Encrypt.Enabled);
    if (settings.Encrypt.Enabled) {
        encryption.SetLevel(settings.Encrypt.KeyLength);
        encryption.SetUserPassword(settings.Encrypt.UserPassword);
        encryption.SetOwnerPassword(settings.Encrypt.OwnerPassword.value_or(""));
        encryption.SetUserPermissions(settings.Encrypt.Allowed);
    }
}

// Compress re-encodes every stream it can decode, in the layout and with the image and font work
// asked for; decompress stores them decoded in the classic layout, with nothing re-coded.
void prepareSave(TqzPDFDocument& document, const TJobSettings& settings)
{
    // Runs before each save, and again for each trial of a target size, so object streams, images
    // and fonts are set in both modes lest a choice of an earlier save linger. Encryption comes
    // first because it throws without the owner's rights, before the other options change.
    applyEncryptionChoice(document, settings);
    document.EnableStreamDecoding();
    const bool compress = settings.Mode == TJobMode::Compress;
    if (compress)
        document.SetCompression(static_cast<uint8_t>(settings.Algorithm), static_cast<uint8_t>(settings.Level));
    else
        document.Compression->Enabled = false;
    document.SetObjectStreams(compress && settings.ObjectStreams);
    document.SetImageOptions(compress ? settings.Images : TImageOptions{});
    document.SetConvertFonts(compress && settings.ConvertFonts);
    document.SetSaveWorkers(settings.SaveWorkers);
}

}  // namespace

TJobDocument::TJobDocument(TJobEvents events) : FEvents(std::move(events)) {}

// Defined here, where TqzPDFDocument is a complete type, as unique_ptr needs in order to delete
// it.
TJobDocument::~TJobDocument() = default;

bool TJobDocument::Open(const std::string& input, const TJobSettings& settings, TJobOutcome& outcome)
{
    // Dropped first, so that an Open that throws or is given up leaves no document instead of the
    // previous one.
    FDocument.reset();
    const TRestoreOnExit<TJobOutcome*> working(FOutcome, &outcome);
    auto document = std::make_unique<TqzPDFDocument>(nullptr);
    // Loads and saves warn alike: each warning goes to the outcome of the work under way.
    document->OnWarning = [this](TqzCustomPDFDocument*, const std::string& warning) {
        // The handler outlives Open, since later saves use it too. It therefore looks up FOutcome
        // when the warning comes instead of capturing this call's outcome.
        FOutcome->Warnings.push_back(warning);
        if (FEvents.OnWarning)
            FEvents.OnWarning(FOutcome->Input, warning);
    };
    if (FEvents.OnPercent)
        document->OnIOProgress = [this](TqzCustomPDFDocument*, int32_t percent) { FEvents.OnPercent(percent); };
    if (FEvents.OnStatus)
        document->OnStatusMessage = [this](TqzCustomPDFDocument*, const std::string& status) { FEvents.OnStatus(status); };
    if (FEvents.OnProgress) {
        document->OnOperationProgress = [this](TqzCustomPDFDocument*, TqzOperation, int32_t done, int32_t total) {
            FEvents.OnProgress(done, total);
        };
    }

    // The settings' password first, or the empty one that opens many files without a question;
    // after that the user's answers, for as long as they are refused.
    int refusals = 0;
    bool asked = false;
    bool gaveUp = false;
    // With a wrong password in the settings, the first call supplies that one and its refusal
    // makes refusals 1; the user is then asked with wrongBefore false. A wrong answer makes it 2,
    // and the next question passes true.
    document->OnPassword = [&](TqzCustomPDFDocument*, std::string& password, bool& carryOn) {
        asked = true;
        if (refusals == 0) {
            if (settings.Password) {
                password = *settings.Password;
                carryOn = true;
            }
            return;
        }
        // AskPassword is known to be set here: without it the first refusal is rethrown below and
        // refusals stays 0.
        const std::optional<std::u16string> answer = FEvents.AskPassword(document->WorkFileName(), refusals > 1);
        gaveUp = !answer;
        carryOn = !gaveUp;
        password = answer ? document->PasswordBytes(*answer) : std::string();
    };
    for (;;) {
        asked = false;
        try {
            if (input == "-") {
                const std::unique_ptr<TMemoryStream> bytes = readStandardInput();
                outcome.BytesIn = bytes->Length();
                document->LoadFromStream(*bytes);
            } else {
                document->LoadFromFile(input);
            }
            break;
        } catch (const EPasswordError&) {
            // Refused before any password was given, or with no one to ask: another try cannot help.
            if (!asked || !FEvents.AskPassword || gaveUp)
                throw;
            ++refusals;
        }
    }
    // The handler refers to local variables of Open, so it must not stay on a document that
    // outlives this call.
    document->OnPassword = nullptr;
    if (gaveUp)
        return false;
    if (input != "-")
        outcome.BytesIn = static_cast<int64_t>(std::filesystem::file_size(document->WorkFileName()));
    outcome.Pages = document->PageCount();
    outcome.Encryption = EncryptionFactsOf(*document);
    // Handed over last: if collecting the facts above throws, FDocument stays empty and IsOpen
    // answers false.
    FDocument = std::move(document);
    return true;
}

void TJobDocument::refuseBreakingSignature(const TJobSettings& settings) const
{
    // Consent in the settings ends the matter before the user is asked. Otherwise a signature
    // reason needs a yes from the question, and a missing question counts as a no.
    if (settings.InvalidateSignatures)
        return;
    const std::optional<std::string> reason = FDocument->SignatureReason();
    if (!reason)
        return;
    if (FEvents.ConfirmBreakingSignature && FEvents.ConfirmBreakingSignature(FDocument->WorkFileName(), *reason))
        return;
    throw ESignedDocumentError("it is signed (" + *reason + "), and writing it again would break the signature");
}

const std::string& TJobDocument::FileName() const
{
    return FDocument->WorkFileName();
}

TDocumentFacts TJobDocument::Facts() const
{
    return {std::string(PDFVersionText(FDocument->PDFVersion())), static_cast<int64_t>(FDocument->ObjectStore->Count()),
            FDocument->OutlineRoot != nullptr};
}

void TJobDocument::Save(const TOutputTarget& target, const TJobSettings& settings,
                        std::optional<uintmax_t> onlyBelow, bool inPlace, std::ostream& standardOutput,
                        TJobOutcome& outcome)
{
    const TRestoreOnExit<TJobOutcome*> working(FOutcome, &outcome);
    // Comes before any option is changed or byte written, so a refusal leaves the target as it
    // was.
    refuseBreakingSignature(settings);
    if (settings.TargetSize && settings.Mode == TJobMode::Compress) {
        saveWithinTarget(target, settings, onlyBelow, inPlace, standardOutput, outcome);
        return;
    }
    prepareSave(*FDocument, settings);
    const TSavedFile saved =
        SaveDocument(*FDocument, target, TSaveOptions{settings.ReplaceReadOnly, onlyBelow}, standardOutput);
    // Set even when the form was not written, so the outcome still tells how large it would have
    // been.
    outcome.BytesOut = static_cast<int64_t>(saved.Bytes);
    if (FDocument->ImageOptions().Mode != TImageMode::Keep)
        outcome.Images = FDocument->ImageSavings();
    outcome.Fonts = fontsToTell(FDocument->FontSavings());
    if (saved.Written) {
        outcome.Output = target.Name;
    } else {
        outcome.Status = TJobStatus::Skipped;
        outcome.Message = "kept as it was: the new form would not be smaller";
    }
}

void TJobDocument::saveWithinTarget(const TOutputTarget& target, const TJobSettings& settings,
                                    std::optional<uintmax_t> onlyBelow, bool inPlace, std::ostream& standardOutput,
                                    TJobOutcome& outcome)
{
    // One trial save into memory. Only the image options differ from the user's settings, so the
    // trials can be compared by size; the bytes are copied out because the stream ends with the
    // call.
    const TSaveUnder saveUnder = [this, &settings](const TImageOptions& images) {
        TJobSettings trial = settings;
        trial.Images = images;
        prepareSave(*FDocument, trial);
        TMemoryStream bytes;
        FDocument->SaveToStream(bytes);
        return TSavedForm{std::string(bytes.View()), FDocument->ImageSavings(), FDocument->FontSavings()};
    };
    const size_t workers = settings.SaveWorkers != 0 ? settings.SaveWorkers : SaveWorkerCount();
    const TTargetSave chosen = SaveWithinSize(*FDocument, *settings.TargetSize, outcome.BytesIn.value_or(0),
                                              settings.Images, settings.MinDpi, workers, saveUnder);
    outcome.Fit = chosen.Fit;
    outcome.Images = chosen.Form.Images;
    outcome.Fonts = fontsToTell(chosen.Form.Fonts);
    outcome.BytesOut = static_cast<int64_t>(chosen.Form.Bytes.size());
    // A miss is recorded, not thrown, because a target other than the input is still written
    // below. In place returns first, leaving BytesOut filled but Output absent.
    if (!chosen.Fit.Reached) {
        outcome.Status = TJobStatus::Failed;
        outcome.Message = "cannot fit in " + ByteSizeText(chosen.Fit.Target) + ": at the floor (" +
                          FitSettingsText(chosen.Fit) + ") it takes " + ByteSizeText(*outcome.BytesOut) +
                          (inPlace ? "; the input is kept as it was" : "; written at the floor all the same");
        outcome.Error = QuotedName(outcome.Input) + ": " + outcome.Message;
        if (inPlace)
            return;
    }
    // The bytes the search settled on are written as they are, with no second save, so they match
    // the size already reported.
    const TSavedFile saved =
        WriteSavedBytes(target, chosen.Form.Bytes, TSaveOptions{settings.ReplaceReadOnly, onlyBelow}, standardOutput);
    if (saved.Written) {
        outcome.Output = target.Name;
    } else if (outcome.Status != TJobStatus::Failed) {
        // Fitting the target is not enough when onlyBelow is set: with a target of 1000000 and
        // onlyBelow at 900000, a form of 950000 bytes fits but is not written. A failed status is
        // kept, as its message tells more.
        outcome.Status = TJobStatus::Skipped;
        outcome.Message = "kept as it was: the new form would not be smaller";
    }
}

}  // namespace qz
