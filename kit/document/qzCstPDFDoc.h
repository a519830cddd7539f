#pragma once

// The PDF document component: published settings and events, the in-memory document (its
// contents as a load fills them, qzDocumentContents.h: registry of indirect objects,
// cross-reference entries, trailer and catalog data, pages, outlines, named destinations, form
// fields), and the compression and encryption settings used when writing.
//
// Loading hands the reading to a loader of kit/reading (qzPDFLoader.h); a save is the work of a
// writer made for it (qzPDFWriter.h).

#include "Exception.h"
#include "ForwardPtr.h"
#include "qzDocumentContents.h"
#include "qzDocumentErrors.h"
#include "qzEnumSet.h"
#include "qzFontSavings.h"
#include "qzImageOptions.h"
#include "qzLimits.h"
#include "qzPDFEncryptionSettings.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TqzCustomPDFDocument;
class TqzPDFLoader;
class TqzPDFOutline;
class TqzPDFInfo;
class TqzPDFViewerPreferences;
class TqzPDFEncryption;
namespace qz {
class TStage;
}
class TqzWriteOnlyFilter;

namespace qz {

// Modal results of a settings dialog.
constexpr int mrOK = 1;
constexpr int mrCancel = 2;

// What a save to a file came to: the size of the new form, and whether it took the name's place.
struct TSavedFile {
    uintmax_t Bytes = 0;
    bool Written = false;
};

} // namespace qz

// ---------------------------------------------------------------------------------------------
// Settings types

// The version as the header writes it ("1.4", "2.0").
std::string_view PDFVersionText(TqzPDFVersion version);
enum TqzMeasurementUnit : uint8_t { muPixels, muPoints, muInches, muMM, muTwips };
enum TqzMergeOption : uint8_t { moIncludeOutlines, moIncludeFormFields, moRenameLikeNameFields };
using TqzMergeOptions = qz::EnumSet<TqzMergeOption, uint8_t>;
// The operations a progress report names; saving reports each object it has gone through.
enum TqzOperation : uint8_t { opLoad, opSave };

// How stream data is compressed when writing. Algorithm: 0 Flate, 1 RunLength. Level: 0 none,
// 1 fastest, 2 default, 3 maximum.
struct TqzCompression {
    bool Enabled = false;
    uint8_t Algorithm = 0;
    uint8_t Level = 0;
};

// ASCII encoding of written stream data. Encoding: 0 ASCIIHex, 1 ASCII85.
struct TqzASCIIEncode {
    bool Enabled = false;
    uint8_t Encoding = 0;
};

// E-mail settings; stored only, nothing sends mail.
struct TqzEMailInfo {
    std::string Host;
    std::string UserID;
    std::string Password;
    std::string FromAddress;
    std::string FromName;
    std::string ReplyTo;
    std::string Subject;
    std::chrono::system_clock::time_point Date{};
    std::vector<std::string> Attachments;
    std::vector<std::string> Body;
    std::vector<std::string> RecipientList;
    std::vector<std::string> CCList;
    std::vector<std::string> BCCList;
};

// A settings dialog supplied by the user of the component.
class TqzBaseDlg {
public:
    virtual ~TqzBaseDlg() = default;
    // The dialog works on document while it is shown; nullptr takes the document back.
    virtual void SetDocument(TqzCustomPDFDocument* document) = 0;
    // Shows the dialog modally and returns its modal result (qz::mrOK, qz::mrCancel ...).
    virtual int ShowModal() = 0;
};

// ---------------------------------------------------------------------------------------------
// Events (Sender is the document; an empty function is an unassigned event)

using TqzNotifyEvent = std::function<void(TqzCustomPDFDocument* Sender)>;
using TqzStatusMessageEvent = std::function<void(TqzCustomPDFDocument* Sender, const std::string& StatMsg)>;
using TqzProgressEvent = std::function<void(TqzCustomPDFDocument* Sender, int32_t Percentage)>;
using TqzWarningEvent = std::function<void(TqzCustomPDFDocument* Sender, const std::string& Warning)>;
using TqzPasswordEvent = std::function<void(TqzCustomPDFDocument* Sender, std::string& Password, bool& Continue)>;
using TqzOnCalcVariablesEvent = std::function<void(TqzCustomPDFDocument* Sender, const std::u16string& Variable,
                                                   std::u16string& Value, int32_t PageNo)>;
using TqzOperationProgressEvent = std::function<void(TqzCustomPDFDocument* Sender, TqzOperation CurrentOperation,
                                                     int32_t CurrentCount, int32_t TotalCount)>;
using TqzOnRenameFieldEvent = std::function<void(TqzCustomPDFDocument* Sender, const std::string& OldFieldName,
                                                 std::string& NewFieldName, bool& Rename)>;

// ---------------------------------------------------------------------------------------------

// A component with an owner. About and Version are published for show only: their setters
// ignore the value, so both always read empty.
class TqzComponent {
public:
    explicit TqzComponent(TqzComponent* owner) : FOwner(owner) {}
    virtual ~TqzComponent() = default;
    TqzComponent(const TqzComponent&) = delete;
    TqzComponent& operator=(const TqzComponent&) = delete;

    TqzComponent* Owner() const { return FOwner; }
    std::string About() const { return std::string(); }
    void SetAbout(const std::string&) {}
    std::string Version() const { return std::string(); }
    void SetVersion(const std::string&) {}

private:
    TqzComponent* FOwner;
};

// The contents, with their accessors (IsLoaded, PDFVersion, PageCount, Encryption, DocumentID
// ...) and the document's own EUnexpectedObjectError, come from TqzDocumentContents.
class TqzCustomPDFDocument : public TqzComponent, public TqzDocumentContents {
public:
    explicit TqzCustomPDFDocument(TqzComponent* owner = nullptr);
    ~TqzCustomPDFDocument() override;

    // ReleaseContents then InitializeContents: a new, empty document that keeps the published
    // settings and events.
    void Reset();
    void SetCompression(uint8_t algorithm, uint8_t level);
    void EnableStreamDecoding() { DecodeStreams = true; }
    // The bytes all the streams decoded for one save may come to together; a stream that would
    // pass them is written as it was read, with a warning.
    int64_t MaxDecodedBytesPerSave() const { return FMaxDecodedBytesPerSave; }
    void SetMaxDecodedBytesPerSave(int64_t value) { FMaxDecodedBytesPerSave = value; }
    // The memory a save or a load may hold stream data in, shared by its threads; data beyond it
    // goes through temporary files. A third of it holds data on its way out, the rest serves work
    // that needs a stream whole (the smallest compression level).
    int64_t MemoryBudget() const { return FMemoryBudget; }
    void SetMemoryBudget(int64_t value) { FMemoryBudget = value; }
    // Packed output: objects in object streams and a cross-reference stream.
    bool ObjectStreams() const { return FObjectStreams; }
    void SetObjectStreams(bool value) { FObjectStreams = value; }
    // Threads that encode streams during a save; 0 means one a core, 1 encodes on the saving
    // thread alone. The file written is the same whatever the number.
    size_t SaveWorkers() const { return FSaveWorkers; }
    void SetSaveWorkers(size_t value) { FSaveWorkers = value; }
    // What a save does with image data (kept as any other stream unless asked otherwise).
    const qz::TImageOptions& ImageOptions() const { return FImageOptions; }
    void SetImageOptions(const qz::TImageOptions& value) { FImageOptions = value; }
    // What the image options made of the images in the last save.
    qz::TImageSavings ImageSavings() const { return FImageSavings; }
    // Whether a save writes Type 1 font programs as the CFF programs that draw the same glyphs,
    // and how many the last save converted.
    bool ConvertFonts() const { return FConvertFonts; }
    void SetConvertFonts(bool value) { FConvertFonts = value; }
    // What the last save's font work saved (nothing when it did no font work).
    qz::TFontSavings FontSavings() const { return FFontSavings; }
    // qz::mrOK when no dialog is to be shown; otherwise the modal result of SetupDialog. There is
    // no built-in settings dialog: without SetupDialog the result is qz::mrOK.
    int ExecuteSetupDialog();

    // -- Published properties ------------------------------------------------------------------
    bool UseFileStreams() const { return FUseFileStreams; }
    void SetUseFileStreams(bool value) { FUseFileStreams = value; }
    bool OpenAfterSave() const { return FOpenAfterSave; }
    void SetOpenAfterSave(bool value) { FOpenAfterSave = value; }
    TqzMergeOptions MergeOptions() const { return FMergeOptions; }
    void SetMergeOptions(TqzMergeOptions value) { FMergeOptions = value; }
    TqzMeasurementUnit MeasurementUnit() const { return FMeasurementUnit; }
    void SetMeasurementUnit(TqzMeasurementUnit value) { FMeasurementUnit = value; }
    // Not owned.
    TqzBaseDlg* SetupDialog() const { return FSetupDialog; }
    void SetSetupDialog(TqzBaseDlg* value) { FSetupDialog = value; }
    bool ShowSetupDialog() const { return FShowSetupDialog; }
    void SetShowSetupDialog(bool value) { FShowSetupDialog = value; }
    // True unless the document was opened with its user password only.
    bool IsOwner() const;
    // Encryption, DocInfo and ViewerPreferences are replaced by Reset: fetch them again after it.
    TqzPDFInfo* DocInfo() const { return FDocInfo.get(); }
    void SetDocInfo(std::unique_ptr<TqzPDFInfo> value);
    TqzPDFViewerPreferences* ViewerPreferences() const { return FViewerPreferences.get(); }
    TqzEMailInfo* EMailInfo() const { return FEMailInfo.get(); }
    void SetEMailInfo(std::unique_ptr<TqzEMailInfo> value) { FEMailInfo = std::move(value); }
    const std::string& WorkFileName() const { return FWorkFileName; }
    void SetWorkFileName(std::string value) { FWorkFileName = std::move(value); }
    // Whether SaveToFile may replace an existing file that may not be written; without it such
    // a file is refused with EFReadOnlyError.
    bool ReplaceReadOnly() const { return FReplaceReadOnly; }
    void SetReplaceReadOnly(bool value) { FReplaceReadOnly = value; }
    bool EMailAfterSave() const { return FEMailAfterSave; }
    void SetEMailAfterSave(bool value) { FEMailAfterSave = value; }

    // -- Published events ----------------------------------------------------------------------
    TqzStatusMessageEvent OnStatusMessage;
    TqzProgressEvent OnIOProgress;
    TqzWarningEvent OnWarning;
    TqzPasswordEvent OnPassword;
    TqzNotifyEvent OnBeginRead;
    TqzNotifyEvent OnEndRead;
    TqzOnCalcVariablesEvent OnCalcVariables;
    TqzOperationProgressEvent OnOperationProgress;
    TqzOnRenameFieldEvent OnRenameField;

    // -- Document state beyond the contents (owned by the document; replaced by Reset) ---------
    qz::ForwardPtr<TqzPDFEncryption> Encryptor;    // none until an encrypted save
    std::unique_ptr<TqzCompression> Compression;
    std::unique_ptr<TqzASCIIEncode> ASCIIEncoding;
    bool DecodeStreams = false;                    // decode each stream's data before writing it
    int64_t FMaxDecodedBytesPerSave = qz::kMaxDecodedBytesPerSave;
    int64_t FMemoryBudget = qz::kDefaultMemoryBudget;
    std::unique_ptr<TqzWriteOnlyFilter> OutputFilter; // only while saving
    int32_t PageTreeObjectNumber = -1;             // used by the page editing operations only
    int32_t PageContentObjectNumber = -1;          // used by the page editing operations only

    // -- Loading (qzDocumentLoading.cpp) -------------------------------------------------------
    // LoadFromFile returns IsLoaded.
    bool LoadFromFile(const std::string& fileName);
    // The same for a PDF file held in input, which must outlive the call.
    bool LoadFromStream(TStream& input);
    // Sets up decryption with password when the file is encrypted, then reads the structure.
    // Only while a load runs (from OnPassword, or for the load itself): afterwards the file is
    // no longer being read, and EPDFException says so.
    void OpenWithPassword(const std::string& password);
    void FinishLoading();
    // The loader that reads the file into this document (kit/reading), made on first use. The
    // loading entry points free it when the load ends; Reset ends its reading.
    TqzPDFLoader& Loader();
    // Whether there is a loader; the loading entry points leave none behind.
    bool HasLoader() const { return FLoader != nullptr; }


    // -- Signatures (qzSignatureDetection.cpp) -------------------------------------------------
    // Why the loaded document is signed, in words for its user, for example
    //   the signature field "Signature1" is signed
    // or nothing when it is not. Writing a signed document again breaks its signatures; the
    // signature dictionaries themselves are written as they were read.
    std::optional<std::string> SignatureReason() const;

    // -- Writing operations (kit/document) -----------------------------------------------------
    // Writes the document to FileName (".pdf" added unless the name ends in it, in any case).
    // The file appears complete or not at all (qz::TReplacingFile); a symbolic link is written
    // through, a folder is refused.
    void SaveToFile(const std::string& FileName);
    // The same to exactly the name given, without the setup dialog or ".pdf". With onlyBelow the
    // new form replaces the file only when it is smaller than that many bytes; otherwise the file
    // stays as it was.
    qz::TSavedFile SaveToNamedFile(const std::string& name, std::optional<uintmax_t> onlyBelow = std::nullopt);
    // Writes the document to output, which is left where the file ends.
    void SaveToStream(TStream& output);
    static std::string SaveTargetName(const std::string& FileName);
    // The whole file through OutputFilter, which must be set: a writer (qzPDFWriter.h) made for
    // this save does the work and goes with it.
    void WriteDocument();

    // Text strings: UTF-16BE with the byte-order mark FE FF, escaped, without parentheses
    // (qzTextStrings.cpp).
    std::string EncodeTextString(std::u16string_view text, int32_t number);
    static std::u16string DecodeTextString(std::string_view stored);

    // Encryption of the output (qzDocumentEncryption.cpp). The Encryptor is made on first use
    // and kept for later saves of the same document, whose information texts are encrypted with
    // it as they are set.
    bool EncryptionActive() const;
    // Whether strings are written encrypted: crypt filters may leave them in the clear.
    bool EncryptsStrings();
    // A string's bytes in object number, encrypted; AES makes them longer.
    std::string EncryptBytes(std::string_view bytes, int32_t number);
    // The cipher of a stream with dictionary, or of type (its /Type with the slash), in the
    // output: Identity when it is written in the clear (no encryption, metadata left readable,
    // a crypt filter that leaves all but attachments in the clear). An embedded file under a
    // filter of its own gets that filter named in dictionary, for readers that ignore /EFF.
    TqzCryptMethod StreamCipher(TqzPDFDictObject& dictionary);
    TqzCryptMethod StreamCipherOfType(std::string_view type);
    // bytes of object number encrypted with cipher and appended to out, where they are
    // encrypted without another copy; bytes must not lie in out.
    void AppendEncrypted(std::string& out, std::string_view bytes, int32_t number, TqzCryptMethod cipher);
    // A stage that encrypts the data of object number, which comes in pieces, into next.
    std::unique_ptr<qz::TStage> EncryptingStage(TqzCryptMethod cipher, int32_t number, qz::TStage& next);
    void CreateEncryptor();
    // The Encryptor, made first when there is none.
    TqzPDFEncryption& SaveEncryptor();
    // The encryption dictionary of this save; replaces the trailer's FileID by the new one.
    std::unique_ptr<TqzPDFDictObject> BuildEncryptDictionary();
    // Where the file identifier of an encrypted save starts from.
    static constexpr std::string_view FileIdSeed = "brevlet.pdf";
    // The number that encrypts the strings of a body that is not a stream: its own, or -1 when
    // it goes into an object stream, whose encryption covers it.
    int32_t StringEncryptionNumber(int32_t number) const;

    void DoStatusMessage(const std::string& message);

    // The folder of a save's temporary files: the output's own, when saving to a file.
    std::string SpillDirectory;

protected:
    // Frees the document state, in a fixed order.
    virtual void ReleaseContents();
    // Takes a new DocumentID and creates an empty document state.
    virtual void InitializeContents();

private:
    qz::ForwardPtr<TqzPDFLoader> FLoader;
    bool FUseFileStreams = false;
    bool FOpenAfterSave = false;
    TqzMergeOptions FMergeOptions;
    TqzMeasurementUnit FMeasurementUnit = muPixels;
    TqzBaseDlg* FSetupDialog = nullptr;
    bool FShowSetupDialog = true;
    std::unique_ptr<TqzPDFInfo> FDocInfo;
    std::unique_ptr<TqzPDFViewerPreferences> FViewerPreferences;
    std::unique_ptr<TqzEMailInfo> FEMailInfo;
    std::string FWorkFileName;
    bool FEMailAfterSave = false;
    bool FReplaceReadOnly = false;
    bool FObjectStreams = false;
    size_t FSaveWorkers = 0;
    qz::TImageOptions FImageOptions;
    qz::TImageSavings FImageSavings;
    bool FConvertFonts = false;
    qz::TFontSavings FFontSavings;
};
