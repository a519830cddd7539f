#pragma once

// The loader: reads a PDF file into a document's contents (qzDocumentContents.h). It reads the
// file frame (header, cross-reference sections, trailers), sets up decryption, and walks the
// structure (catalog, page tree, destinations, form, name tree, outline), registering every
// object the kept structures reach. What only a load needs (the stream reader among it) lives
// here and goes with the loader.
//
// The operations are spread over the qzDocument*.cpp files of kit/reading, each named after
// its concern.

#include "ForwardPtr.h"
#include "Streams.h"
#include "qzDocumentContents.h"
#include "qzPDFObjects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

class TqzCustomPDFDocument;
class TqzPDFStreamReader;
class TqzPDFOutline;

// What a load needs of the document beyond its contents: its events, the settings that bound
// a load, and the parts of it that lie above reading, which it takes over from the load.
class TqzLoadHost {
public:
    virtual ~TqzLoadHost() = default;

    // The document being loaded, as its events and its outline items name it.
    virtual TqzCustomPDFDocument* Document() = 0;
    // The document's status, progress and warning events; warning is printable text.
    virtual void StatusMessage(const std::string& message) = 0;
    virtual void Progress(int32_t percentage) = 0;
    virtual void Warning(const std::string& warning) = 0;
    // The memory a load may hold stream data in, and the bytes its streams may decode to.
    virtual int64_t MemoryBudget() const = 0;
    virtual int64_t MaxDecodedBytesPerSave() const = 0;
    // The document information and viewer preferences dictionaries the file gives.
    virtual void TakeInfo(std::unique_ptr<TqzPDFDictObject> info) = 0;
    virtual void TakeViewerPreferences(std::unique_ptr<TqzPDFDictObject> preferences) = 0;
};

class TqzPDFLoader {
public:
    using EUnexpectedObjectError = TqzDocumentContents::EUnexpectedObjectError;

    // Fills contents, which must outlive the loader, and reports to host.
    TqzPDFLoader(TqzDocumentContents& contents, std::unique_ptr<TqzLoadHost> host);
    ~TqzPDFLoader();
    TqzPDFLoader(const TqzPDFLoader&) = delete;
    TqzPDFLoader& operator=(const TqzPDFLoader&) = delete;

    TqzDocumentContents& Contents;
    std::unique_ptr<TqzLoadHost> Host;

    std::unique_ptr<TqzPDFStreamReader> Reader;  // only while reading
    // Whether the file is still being read: from ReadFromStream until the structure walk ends.
    bool IsReading() const { return Reader != nullptr; }

    // File frame and single objects (qzDocumentFileStructure.cpp). They use Reader, so they
    // work only while reading.
    // Header, cross-reference sections and trailers; resolves /Encrypt and sets IsEncrypted.
    void ReadFromStream(TStream& input);
    // Reads every section from the last startxref on; returns the number of entries.
    int32_t LoadCrossReference();
    // The section at offset and, through /Prev, every older one; a loop raises ECrossReferenceError.
    void ReadCrossReference(int32_t offset);
    // Takes /Root, /ID, /Encrypt and /Info from a trailer, unless a newer one gave them.
    void AbsorbTrailer(const TqzPDFDictObject& trailer);
    // EListError for a number without an entry.
    int32_t ObjectOffset(int32_t objectNumber) const;
    // The object with this number: read at its offset, or taken from its object stream;
    // nullptr for a free entry or offset 0. An offset that holds another object has the
    // table rebuilt first (qzXRefReconstruction.cpp). EListError for a number without an entry.
    std::unique_ptr<TqzPDFIndirectObject> ReadNumberedObject(int32_t objectNumber);
    // Rebuilds XRefItems by scanning the file for objects (and, when no trailer has been read,
    // for trailers), warning with reason; false when the scan finds nothing to use. Runs at
    // most once per load.
    bool RebuildCrossReference(const std::string& reason);
    bool CrossReferenceRebuilt = false;
    // The object at the reader's position (nullptr at offset 0), stream data attached.
    std::unique_ptr<TqzPDFIndirectObject> ReadIndirectObject();
    // The offset of the first object in the cross-reference table behind offset, or the end of
    // the file.
    int64_t NextObjectOffset(int64_t offset);
    // The value of the object a reference names, references followed; never nullptr: an object
    // not in the file raises ECrossReferenceError.
    std::unique_ptr<TqzPDFObject> LoadValue(const TqzPDFIndirectReference& reference);
    // A copy of obj with every reference replaced by what it names (null for an object not in
    // the file); a reference back into its own chain raises ECrossReferenceError.
    std::unique_ptr<TqzPDFObject> ResolveDeep(const TqzPDFObject* obj);
    std::unique_ptr<TqzPDFObject> PendingFileID;  // the newest /ID, while the sections are read
    std::unordered_set<int64_t> StreamsBeingRead; // offsets of streams whose dictionary is being collected

    // Reads the encryption dictionary, attaches the decryptor to the Reader and fills the
    // Encryption settings (qzDocumentDecryption.cpp); a wrong password raises EPasswordError.
    void SetupDecryption(const std::string& Password);

    // The structure walk (qzDocumentStructure.cpp). ReadStructure ends the reading when it ends.
    void ReadStructure();
    // Appends the pages under the page tree node objectNumber; inherited may be nullptr.
    void LoadPageTree(int32_t objectNumber, const TqzPDFDictObject* inherited);
    void KeepOtherCatalogEntries(TqzPDFDictObject& catalog);

    // Named destinations and the name tree (qzDocumentDestinations.cpp). Each takes the
    // catalog's entry, a dictionary or a reference to one.
    void LoadDestinations(TqzPDFObject* dests);
    void LoadNameTree(TqzPDFObject* names);
    void LoadNameTreeNode(TqzPDFDictObject* node);
    // A copy of the destination named name, or nullptr.
    std::unique_ptr<TqzPDFObject> FindNamedDestination(const std::string& name);
    // What a string or name destination names, else a copy of value.
    std::unique_ptr<TqzPDFObject> ResolveDestination(const TqzPDFObject& value);
    void CollectAction(TqzPDFDictObject& action);

    // The interactive form (qzDocumentForms.cpp): the catalog's entry, a dictionary or a
    // reference to one; a field is a dictionary or a reference to one.
    void LoadAcroForm(TqzPDFObject* form);
    void CollectFormField(TqzPDFObject* field);

    // The outline (qzDocumentOutlines.cpp). LoadOutlines sets and returns OutlineRoot.
    TqzPDFOutline* LoadOutlines(const TqzPDFDictObject& catalog);
    std::unique_ptr<TqzPDFOutline> LoadOutlineItem(int32_t objectNumber, TqzPDFOutline* parent,
                                                   TqzPDFOutline* prev);
    void TakeInOutlineItem(TqzPDFOutline& item);

    // Collection and fetching (qzDocumentCollection.cpp), only while reading. The collection
    // registers every object a value reaches once and marks it used at every reference.
    void CollectObject(TqzPDFObject* obj);
    void CollectArray(TqzPDFArrayObject* array);
    void CollectDictionary(TqzPDFDictObject* dict);
    void CollectReference(TqzPDFIndirectReference* ref);
    // Reads, marks used and registers the object at objectNumber; nullptr when there is none.
    TqzPDFIndirectObject* RegisterObject(int32_t objectNumber);
    // The value behind obj, followed through references; nullptr for nullptr or an object not
    // in the file; another kind raises EUnexpectedObjectError, a chain that loops
    // ECrossReferenceError. What is read without being registered stays valid until reading ends.
    TqzPDFArrayObject* FetchArray(TqzPDFObject* obj, bool registerObject);
    // FetchArray (registering what it reads) and FetchDictionary for parts a load can do
    // without: a value of another kind is skipped with a warning naming it as what (nullptr).
    TqzPDFArrayObject* FetchArrayOrSkip(TqzPDFObject* value, std::string_view what);
    TqzPDFDictObject* FetchDictionaryOrSkip(TqzPDFObject* value, std::string_view what);
    TqzPDFDictObject* FetchDictionary(TqzPDFObject* obj);
    TqzPDFStringObject* FetchString(TqzPDFObject* obj);

    // Frees the reader and everything only the reading needed.
    void EndReading();

    // What reading keeps only while it runs (qzDocumentReading.h); made on first use.
    class LoadingState;
    LoadingState& Loading();
    qz::ForwardPtr<LoadingState> FLoading;
};
