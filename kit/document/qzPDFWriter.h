#pragma once

// One save of a document: the numbering of the output, the offsets written, the work pool, the
// memory and decoding budgets and the operations that turn the loaded objects into the bytes of
// the file. A document makes a writer for each save and drops it when the save ends, so nothing
// of one save can leak into the next; the document keeps the settings and the loaded objects.

#include "MemoryBudget.h"
#include "SpillBuffer.h"
#include "Stages.h"
#include "qzOrderedWorkPool.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzPredictors.h"
#include "qzRecompressionHistory.h"
#include "qzStreamPayload.h"
#include "qzStreamRewriter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Exception;
class TqzCustomPDFDocument;
class TqzPDFOutline;
class TqzWriteOnlyFilter;
struct TqzOutlineLevel;
struct TqzDecodeStep;

class TqzPDFWriter final : public TqzRewriteHost {
public:
    // Writes document to output; spillDirectory holds the temporary files of stream data that
    // does not fit the memory budget (the system's folder when empty). rewriters may give streams
    // new forms (images, fonts); they outlive the writer.
    TqzPDFWriter(TqzCustomPDFDocument& document, TqzWriteOnlyFilter& output, std::string spillDirectory = {},
                 std::vector<TqzStreamRewriter*> rewriters = {});
    ~TqzPDFWriter() override;
    TqzPDFWriter(const TqzPDFWriter&) = delete;
    TqzPDFWriter& operator=(const TqzPDFWriter&) = delete;

    // The whole file: header, the regenerated catalog, information and page tree, every used
    // object, and the cross-reference data and trailer.
    void WriteDocument();

    // The PDF text of values. number is the output number of the object being written, or -1
    // outside any object. The *To forms append to out.
    std::string SerializeObject(int32_t number, const TqzPDFObject* value);
    void SerializeObjectTo(std::string& out, int32_t number, const TqzPDFObject* value);
    std::string SerializeArray(int32_t number, const TqzPDFArrayObject& array);
    std::string SerializeDictionary(int32_t number, const TqzPDFDictObject& dict);
    // "n 0 R" with the referenced object's output number, or "null" when it is not written.
    std::string SerializeReference(const TqzPDFIndirectReference& ref) const;
    std::string SerializeStream(int32_t number, const TqzPDFStreamObject& stream);
    void WriteIndirectObject(const TqzPDFIndirectObject& obj);

    // A dictionary's line, an object's frame and a dictionary's frame, with the file's line ends.
    std::string FormatEntry(std::string_view key, std::string_view value) const;
    std::string FrameObject(int32_t number, std::string_view body) const;
    std::string FrameDictionary(std::string_view body) const;
    // A stream object of the writer's own making from the lines of its dictionary and its data.
    std::string FrameStreamObject(int32_t number, std::string_view entries, std::string_view data) const;
    static std::string FormatObjectHeader(int32_t number);
    static std::string FormatReference(int32_t number);
    static std::string FormatXRefEntry(int64_t offset, int32_t generation, char type);

    static std::string CompressData(std::string_view data, uint8_t algorithm, uint8_t level);
    static std::string ASCIIEncodeData(std::string_view data, uint8_t encoding);
    // The encoders of the compression algorithms and ASCII encodings, as stages; the smallest
    // Flate level waits for memory from work.
    static std::unique_ptr<qz::TStage> MakeCompressor(qz::TStage& next, uint8_t algorithm, uint8_t level,
                                                      qz::TMemoryBudget* work);
    static std::unique_ptr<qz::TStage> MakeASCIIEncoder(qz::TStage& next, uint8_t encoding);

    // Stream output (qzStreamOutput.cpp). A stream's data goes through its stages (decoders,
    // compressor, ASCII encoder) as a pipeline of pieces, into memory within the save's budget or a
    // temporary file beyond it; the stream's dictionary is a copy adjusted to match.
    struct EncodedStream {
        std::unique_ptr<TqzPDFDictObject> Dictionary;
        qz::StreamPayload Payload;
    };
    EncodedStream EncodeStream(const TqzPDFStreamObject& stream);

    // What the save does with a stream (qzStreamPlan.cpp): the one place that decides. Streams are
    // planned once each, in file order: what one shows of compressing again informs the streams
    // of its kind after it.
    struct StreamPlan {
        TqzStreamFate Fate = TqzStreamFate::Reencode;
        TqzKeepReason Reason = TqzKeepReason::None;  // why the save keeps it as read, for KeepAsRead
        TqzStreamRewriter* Rewriter = nullptr;       // the one that rewrites it, for Rewritten
    };
    StreamPlan PlanStream(const TqzPDFStreamObject& stream);
    // The stream as written under plan, which PlanStream made for it.
    EncodedStream EncodeStream(const TqzPDFStreamObject& stream, const StreamPlan& plan);
    // The data of stream decoded through its leading decodable filters, whole, for work that needs
    // it so (images): in memory within the save's budget, else in a temporary file, mapped by View.
    // Raises the decoders' errors.
    std::unique_ptr<qz::TSpillBuffer> DecodedStreamData(const TqzPDFStreamObject& stream);

    // What the rewriters see of this save.
    const TqzPDFObjectStore& Objects() const override;
    const std::vector<TqzPDFIndirectObject*>& PageObjects() const override;
    const TqzDuplicateObjects& Duplicates() const override { return DuplicateOf; }
    const TqzPDFObject* InteractiveForm() const override;
    std::optional<TqzDecodedStream> Decode(const TqzPDFStreamObject& stream) override;
    std::unique_ptr<qz::TSpillBuffer> NewBuffer() override { return NewSpillBuffer(); }
    qz::TMemoryBudget& WorkBudget() override { return WorkMemory; }

    // The outline objects rebuilt for the file (qzOutlineBuilder.cpp), into SaveObjects.
    void BuildOutlines();

    // What the save has made so far.
    const std::vector<int64_t>& ObjectOffsets() const { return FObjectOffsets; }
    const TqzPDFObjectStore& SaveObjects() const { return *FSaveObjects; }
    int32_t LastOutputNumber() const { return FLastOutputNumber; }

private:
    void WriteHeader();
    void WriteCatalog();
    void WritePages();
    void WriteXRefAndTrailer();
    int32_t NextOutputNumber();
    // The whole text of an object, frame included, as WriteIndirectObject writes it unpacked.
    std::string SerializeIndirectObject(const TqzPDFIndirectObject& obj);
    // Every used object of both stores, with their progress; streams are encoded on workers.
    void WriteUsedObjects();
    // A stream object's text made on a worker thread, and its writing in object order.
    qz::WorkResult EncodeStreamObject(const TqzPDFIndirectObject& obj, const StreamPlan& plan);
    void WriteEncodedObject(const TqzPDFIndirectObject& obj, qz::WorkResult encoded);
    // An object framed for the file: its text, or for a stream the text up to its data, the data,
    // and the text after it. EmitFramed writes it, encrypting a stream's data on the way.
    // plan is that of a stream value, when planned already.
    qz::WorkResult FrameIndirectObject(const TqzPDFIndirectObject& obj, const StreamPlan* plan = nullptr);
    void EmitFramed(const qz::WorkResult& framed, int32_t number);
    // "Object 12 0", the input's identity of the object being written, for messages.
    static std::string DescribeObjectBeingWritten();
    void EmitObject(std::string_view text, int32_t number);
    // An object that is not a stream: framed into the file, or kept for an object stream.
    void EmitBody(int32_t number, std::string body);
    bool IsWritten(const TqzPDFIndirectObject& obj) const;
    // The output numbers of the written objects (packed output numbers first the objects that
    // go into object streams, then those written on their own).
    void NumberWrittenObjects();
    void RecordOffset(int32_t number, int64_t offset);
    void WriteOutput(std::string_view bytes);
    void FlushOutput();
    // A warning of the save: held while a worker makes an object, reported at once otherwise.
    void DoWarning(const std::string& warning);

    void SerializeItemTo(std::string& out, int32_t number, const TqzPDFObject* value);
    void SerializeArrayTo(std::string& out, int32_t number, const TqzPDFArrayObject& array);
    // isSignature: dict is a signature field's /V, a signature whatever its entries.
    void SerializeDictionaryTo(std::string& out, int32_t number, const TqzPDFDictObject& dict,
                               bool isSignature = false);
    void SerializeReferenceTo(std::string& out, const TqzPDFIndirectReference& ref) const;
    void SerializeStreamTo(std::string& out, int32_t number, const TqzPDFStreamObject& stream);

    // Packed output (qzObjectStreamOutput.cpp).
    bool GoesIntoObjectStream(const TqzPDFIndirectObject& obj) const;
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

    // The value written for obj: a rewriter's replacement, or the loaded one.
    const TqzPDFObject* WrittenValue(const TqzPDFIndirectObject& obj) const;
    // The stream as its rewriter makes it, or as the other stages make it where the rewriter
    // leaves it to them.
    EncodedStream RewrittenStream(TqzStreamRewriter& rewriter, const TqzPDFStreamObject& stream);
    static std::unique_ptr<TqzPDFDictObject> OriginalDictionary(const TqzPDFStreamObject& stream);
    // The stream with its bytes as read and /Length to match.
    static EncodedStream KeptAsRead(const TqzPDFStreamObject& stream);
    // The same after error, which is reported, with the dictionary as read.
    EncodedStream KeptAfterError(const TqzPDFStreamObject& stream, const Exception& error);
    // The compressing and ASCII stages over the data after steps, or over decoded when it is set;
    // the bytes read stay where the stages would make the stream larger, unless the data is a
    // new form that must be written.
    EncodedStream RunStages(const TqzPDFStreamObject& stream, EncodedStream encoded,
                            const std::vector<TqzDecodeStep>& steps, std::unique_ptr<qz::TSpillBuffer> decoded,
                            bool newForm = false);
    // Whether written bytes of stream are no smaller than those read, which then stay.
    bool GrowsByCompressing(size_t written, const TqzPDFStreamObject& stream) const;
    // A Flate stream whose compressing again the save judges from evidence rather than by doing it
    // (qzRecompressionSample.cpp): its kind, for the history of its kind, and its predictor.
    struct RecompressionCandidate {
        std::string Kind;
        qz::PredictorParams Predictor;
    };
    std::optional<RecompressionCandidate> RecompressionCandidateOf(const TqzPDFStreamObject& stream) const;
    // Whether compressing the stream's data (or the start of a large stream's) again shrinks it
    // worthwhile; nothing when the data cannot be sampled (the whole stream path reports why).
    std::optional<bool> SampleShowsRecompressingPays(const TqzPDFStreamObject& stream,
                                                     const qz::PredictorParams& predictor) const;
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
    // A new buffer for stream data, counted against the held half of the budget.
    std::unique_ptr<qz::TSpillBuffer> NewSpillBuffer();

    void GiveOutlineItemsOwnIdentities();
    std::unique_ptr<TqzOutlineLevel> StartOutlineLevel(TqzPDFOutline* parent);
    std::unique_ptr<TqzPDFDictObject> BuildOutlineItem(const TqzPDFOutline& parent, const TqzPDFOutline* previous,
                                                       TqzPDFOutline& item);

    TqzCustomPDFDocument& Document;
    TqzWriteOnlyFilter& OutputFilter;
    const std::string SpillDirectory;
    // The end of every line outside stream data: CR LF in the classic layout; LF alone in packed
    // output, which is written to be small, where the second byte on every line of every stream
    // object's frame and dictionary made a file of many small streams grow.
    const std::string LineEnd;

    // Output numbers 1 to 3 are fixed; the written objects are numbered after them.
    static constexpr int32_t CatalogNumber = 1;
    static constexpr int32_t InfoNumber = 2;
    static constexpr int32_t PagesNumber = 3;
    int32_t FLastOutputNumber = PagesNumber;
    std::vector<int64_t> FObjectOffsets;             // offset of object k at index k - 1, by number
    std::unique_ptr<TqzPDFObjectStore> FSaveObjects; // the rebuilt outline objects
    int64_t OutputSize = 0;                          // bytes written so far, PendingOutput's included
    static constexpr size_t kPendingOutputSize = size_t{256} << 10;
    std::string PendingOutput;                       // written bytes not yet handed to OutputFilter
    TqzDuplicateObjects DuplicateOf;
    std::vector<PackedObject> PackedObjects;     // waiting for their object streams
    std::vector<PackedLocation> PackedLocations; // by object number, once written
    // Per thread, as streams are encoded on several at once: the object each one is writing,
    // and where a worker keeps its warnings for the saving thread to report.
    static inline thread_local const TqzPDFIndirectObject* ObjectBeingWritten = nullptr;
    static inline thread_local std::vector<std::string>* HeldWarnings = nullptr;
    std::atomic<int64_t> DecodedBytesThisSave = 0;  // counted against MaxDecodedBytesPerSave, by every worker
    // The parts of the document's memory budget: data held on its way, and work on whole streams.
    qz::TMemoryBudget HeldMemory;
    qz::TMemoryBudget WorkMemory;

    const std::vector<TqzStreamRewriter*> FRewriters;
    qz::RecompressionHistory RecompressionSeen;  // by PlanStream, in file order
};
