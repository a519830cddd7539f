#pragma once

// The PDF document component: published settings and events, the in-memory document (its
// contents as a load fills them, qzDocumentContents.h: registry of indirect objects,
// cross-reference entries, trailer and catalog data, pages, outlines, named destinations, form
// fields), and the compression and encryption settings used when writing.
//
// Loading hands the reading to a loader of kit/reading (qzPDFLoader.h); the writing operations
// are implemented in kit/document. Each has its own marked section below.

#include "Exception.h"
#include "ForwardPtr.h"
#include "MemoryBudget.h"
#include "SpillBuffer.h"
#include "Stages.h"
#include "qzDocumentContents.h"
#include "qzDocumentErrors.h"
#include "qzEnumSet.h"
#include "qzImageOptions.h"
#include "qzImageReduction.h"
#include "qzLimits.h"
#include "qzOrderedWorkPool.h"
#include "qzPDFEncryptionSettings.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzStreamPayload.h"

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
class TqzWriteOnlyFilter;
struct TqzOutlineLevel;
enum TqzDecodeFilter : uint8_t;
struct TqzDecodeStep;

namespace qz {

// Modal results of a settings dialog.
constexpr int mrOK = 1;
constexpr int mrCancel = 2;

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
    qz::TImageSavings ImageSavings() const;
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
    int32_t LastOutputNumber = 3;                  // output numbers 1 to 3 are fixed
    int32_t PageTreeObjectNumber = -1;             // used by the page editing operations only
    int32_t PageContentObjectNumber = -1;          // used by the page editing operations only

    // -- Loading (qzDocumentLoading.cpp) -------------------------------------------------------
    // LoadFromFile returns IsLoaded.
    bool LoadFromFile(const std::string& fileName);
    // The same for a PDF file held in input, which must outlive the call.
    bool LoadFromStream(TStream& input);
    // Sets up decryption with password when the file is encrypted, then reads the structure.
    void OpenWithPassword(const std::string& password);
    void FinishLoading();
    // The loader that reads the file into this document (kit/reading), made on first use. The
    // loading entry points free it when the load ends; Reset ends its reading.
    TqzPDFLoader& Loader();
    // Whether there is a loader; the loading entry points leave none behind.
    bool HasLoader() const { return FLoader != nullptr; }


    // -- Writing operations (kit/document) -----------------------------------------------------
    // Writes the document to FileName (".pdf" added unless the name ends in it, in any case).
    // The file appears complete or not at all (qz::TReplacingFile); a symbolic link is written
    // through, a folder is refused.
    void SaveToFile(const std::string& FileName);
    // Writes the document to output, which is left where the file ends.
    void SaveToStream(TStream& output);
    static std::string SaveTargetName(const std::string& FileName);

    // The PDF text of values. number is the output number of the object being written, or -1
    // outside any object. The *To forms append to out.
    std::string SerializeObject(int32_t number, const TqzPDFObject* value);
    void SerializeObjectTo(std::string& out, int32_t number, const TqzPDFObject* value);
    std::string SerializeArray(int32_t number, const TqzPDFArrayObject& array);
    std::string SerializeDictionary(int32_t number, const TqzPDFDictObject& dict);
    // "n 0 R" with the referenced object's output number, or "null" when it is not written.
    std::string SerializeReference(const TqzPDFIndirectReference& ref) const;
    std::string SerializeStream(int32_t number, const TqzPDFStreamObject& stream);

    static std::string FormatEntry(std::string_view key, std::string_view value);
    static std::string FormatObjectHeader(int32_t number);
    static std::string FormatReference(int32_t number);
    static std::string FrameObject(int32_t number, std::string_view body);
    static std::string FrameDictionary(std::string_view body);
    static std::string FormatXRefEntry(int64_t offset, int32_t generation, char type);

    // Text strings: UTF-16BE with the byte-order mark FE FF, escaped, without parentheses.
    std::string EncodeTextString(std::u16string_view text, int32_t number);
    static std::u16string DecodeTextString(std::string_view stored);

    // Encryption of the output (qzDocumentEncryption.cpp). The Encryptor is made on first use
    // and kept for later saves of the same document.
    bool EncryptionActive() const;
    // bytes of object number encrypted; AES makes them longer.
    std::string EncryptBytes(std::string_view bytes, int32_t number);
    // bytes of object number encrypted and appended to out, where they are encrypted without
    // another copy; bytes must not lie in out. EncryptedSize is the length they take there.
    void AppendEncrypted(std::string& out, std::string_view bytes, int32_t number);
    size_t EncryptedSize(size_t plainBytes);
    // Whether the stream with dictionary is written encrypted (a metadata stream may stay
    // readable), and whether its encryption keeps the length of its data.
    bool EncryptsStream(const TqzPDFDictObject& dictionary);
    bool EncryptionKeepsLength();
    void CreateEncryptor();
    // The encryption dictionary of this save; replaces the trailer's FileID by the new one.
    std::unique_ptr<TqzPDFDictObject> BuildEncryptDictionary();
    // Where the file identifier of an encrypted save starts from.
    static constexpr std::string_view FileIdSeed = "brevlet.pdf";

    static std::string CompressData(std::string_view data, uint8_t algorithm, uint8_t level);
    static std::string ASCIIEncodeData(std::string_view data, uint8_t encoding);
    // The encoders of the compression algorithms and ASCII encodings, as stages; the smallest
    // Flate level waits for memory from work.
    static std::unique_ptr<qz::TStage> MakeCompressor(qz::TStage& next, uint8_t algorithm, uint8_t level,
                                                      qz::TMemoryBudget* work);
    static std::unique_ptr<qz::TStage> MakeASCIIEncoder(qz::TStage& next, uint8_t encoding);

    void WriteDocument();
    void WriteHeader();
    void WriteCatalog();
    void WritePages();
    void WriteXRefAndTrailer();
    int32_t NextOutputNumber();
    void WriteIndirectObject(const TqzPDFIndirectObject& obj);
    // The whole text of an object, frame included, as WriteIndirectObject writes it unpacked.
    std::string SerializeIndirectObject(const TqzPDFIndirectObject& obj);
    // Every used object of both stores, with their progress; streams are encoded on workers.
    void WriteUsedObjects();
    // A stream object's text made on a worker thread, and its writing in object order.
    qz::WorkResult EncodeStreamObject(const TqzPDFIndirectObject& obj);
    void WriteEncodedObject(const TqzPDFIndirectObject& obj, qz::WorkResult encoded);
    // An object framed for the file: its text, or for a stream the text up to its data, the data,
    // and the text after it. EmitFramed writes it, encrypting a stream's data on the way.
    qz::WorkResult FrameIndirectObject(const TqzPDFIndirectObject& obj);
    void EmitFramed(const qz::WorkResult& framed, int32_t number);
    // "Object 12 0", the input's identity of the object being written, for messages.
    std::string DescribeObjectBeingWritten() const;
    void EmitObject(std::string_view text, int32_t number);
    // An object that is not a stream: framed into the file, or kept for an object stream.
    void EmitBody(int32_t number, std::string body);

    // Packed output (qzObjectStreamOutput.cpp).
    // The number that encrypts the strings of a body that is not a stream: its own, or -1 when
    // it goes into an object stream, whose encryption covers it.
    int32_t StringEncryptionNumber(int32_t number) const;
    uint8_t PackingLevel() const;
    void WriteObjectStreams();
    // encryptNumber is the encryption dictionary's number, or -1 for plain output.
    void WriteXRefStream(int32_t encryptNumber);
    struct PackedObject {
        int32_t Number;
        std::string Body;
    };
    struct PackedLocation {
        int32_t StreamNumber;
        int32_t Index;
    };
    // Duplicate removal (qzDuplicateObjects.cpp): fills DuplicateOf with every written object
    // that stands for the same as an earlier one.
    void FindDuplicateObjects();
    std::unordered_map<const TqzPDFIndirectObject*, TqzPDFIndirectObject*> DuplicateOf;
    bool IsWritten(const TqzPDFIndirectObject& obj) const;
    std::vector<PackedObject> PackedObjects;     // waiting for their object streams
    std::vector<PackedLocation> PackedLocations; // by object number, once written
    void RecordOffset(int64_t offset);
    void WriteOutput(std::string_view bytes);
    void DoStatusMessage(const std::string& message);
    void DoWarning(const std::string& warning);

    void SerializeItemTo(std::string& out, int32_t number, const TqzPDFObject* value);
    void SerializeArrayTo(std::string& out, int32_t number, const TqzPDFArrayObject& array);
    // isSignature: dict is a signature field's /V, a signature whatever its entries.
    void SerializeDictionaryTo(std::string& out, int32_t number, const TqzPDFDictObject& dict,
                               bool isSignature = false);
    void SerializeReferenceTo(std::string& out, const TqzPDFIndirectReference& ref) const;
    void SerializeStreamTo(std::string& out, int32_t number, const TqzPDFStreamObject& stream);

    // Stream output (qzStreamOutput.cpp). A stream's data goes through its stages (decoders,
    // compressor, ASCII encoder) as a pipeline of pieces, into memory within the save's budget or a
    // temporary file beyond it; the stream's dictionary is a copy adjusted to match.
    struct EncodedStream {
        std::unique_ptr<TqzPDFDictObject> Dictionary;
        qz::StreamPayload Payload;
    };
    EncodedStream EncodeStream(const TqzPDFStreamObject& stream);
    // Whether written bytes of stream are no smaller than those read, which then stay.
    bool GrowsByCompressing(size_t written, const TqzPDFStreamObject& stream) const;
    // A large Flate stream that compressing again would not make noticeably smaller, judged from
    // a sample of its start (qzRecompressionSample.cpp); it keeps its bytes as read.
    bool RecompressingWouldNotPay(const TqzPDFStreamObject& stream);
    // The stages' changes to the dictionary copy, each told before the data runs: the decoding
    // steps to run (a failure raises an error and changes nothing), and whether to compress or
    // ASCII-encode. /Length is set where the data changes, and given its value after the run.
    std::vector<TqzDecodeStep> DecodeStreamFilters(TqzPDFDictObject& dict, std::string_view data);
    bool CompressStream(TqzPDFDictObject& dict);
    bool ASCIIEncodeStream(TqzPDFDictObject& dict);
    std::unique_ptr<qz::TSpillBuffer> RunStreamStages(std::string_view data, const std::vector<TqzDecodeStep>& steps,
                                                      bool compress, bool asciiEncode);
    // Adds the decoders of steps in front of chain, their output counted against the save's
    // decoding budget (MaxDecodedBytesPerSave).
    void AddCountedDecoders(qz::TStageChain& chain, const std::vector<TqzDecodeStep>& steps);
    void PrependFilter(TqzPDFDictObject& dict, std::string_view filterName);
    static void SetStreamLength(TqzPDFDictObject& dict, size_t length);
    TqzPDFArrayObject* OwnArrayEntry(TqzPDFDictObject& dict, std::string_view key);
    // The data of stream decoded through its leading decodable filters, whole, for work that needs
    // it so (images): in memory within the save's budget, else in a temporary file, mapped by View.
    // Raises the decoders' errors.
    std::unique_ptr<qz::TSpillBuffer> DecodedStreamData(const TqzPDFStreamObject& stream);
    // A new buffer for stream data, counted against the held half of the budget.
    std::unique_ptr<qz::TSpillBuffer> NewSpillBuffer();
    // Image streams under the image options (qzImageStreamOutput.cpp): whether the options
    // re-code this stream, and the bytes they make of its data decoded as far as the save
    // decodes, with dict changed to match: the image re-coded smaller, or else as it was read.
    // Nothing (and dict unchanged) leaves an image this program cannot describe to the other
    // stages.
    bool RecodesImage(const TqzPDFStreamObject& stream) const;
    std::optional<std::string> RecodeImageStream(const TqzPDFStreamObject& stream, TqzPDFDictObject& dict,
                                                 std::string_view data);
    // The streams that images name as their /SMask, found once before a re-coding save writes
    // anything: readers take a soft mask only in DeviceGray, never through a palette.
    void FindSoftMasks();
    std::unordered_set<const TqzPDFStreamObject*> SoftMasks;
    std::atomic<int32_t> ImagesOptimised = 0;  // in this save, by every worker
    std::atomic<int64_t> ImageBytesSaved = 0;
    // Image reduction (qzImageReductionOutput.cpp). FindImageUses walks the pages once before
    // a reducing save writes anything; what it found is only read while streams are encoded.
    void FindImageUses();
    // The reduced form of the image stream being written, or nothing to write it as the other
    // stages would.
    std::optional<qz::TReducedImage> ReduceImageStream(const TqzPDFStreamObject& stream);
    std::unique_ptr<qz::TImageResolutions> ImageUses;  // only while a reducing save runs
    std::atomic<int32_t> ImagesReduced = 0;            // in this save, by every worker
    std::atomic<int64_t> ReducedImageBytesSaved = 0;

    void BuildOutlines();
    void GiveOutlineItemsOwnIdentities();
    std::unique_ptr<TqzOutlineLevel> StartOutlineLevel(TqzPDFOutline* parent);
    std::unique_ptr<TqzPDFDictObject> BuildOutlineItem(const TqzPDFOutline& parent, const TqzPDFOutline* previous,
                                                       TqzPDFOutline& item);

    // State of one save.
    int32_t CatalogNumber = 1;
    int32_t InfoNumber = 2;
    int32_t PagesNumber = 3;
    std::vector<int64_t> ObjectOffsets;             // offset of object k at index k - 1
    std::unique_ptr<TqzPDFObjectStore> SaveObjects; // the rebuilt outline objects
    int64_t OutputSize = 0;                         // bytes written so far
    // Per thread, as streams are encoded on several at once: the object each one is writing,
    // and where a worker keeps its warnings for the saving thread to report.
    static inline thread_local const TqzPDFIndirectObject* ObjectBeingWritten = nullptr;
    static inline thread_local std::vector<std::string>* HeldWarnings = nullptr;
    std::atomic<int64_t> DecodedBytesThisSave = 0;  // counted against MaxDecodedBytesPerSave, by every worker
    // The parts of MemoryBudget while a save or load runs: data held on its way, and work on
    // whole streams; and the folder of temporary files (the output's own, when saving to a file).
    std::unique_ptr<qz::TMemoryBudget> HeldMemory;
    std::unique_ptr<qz::TMemoryBudget> WorkMemory;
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
};
