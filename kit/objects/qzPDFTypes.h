#pragma once

// The registry of indirect objects and the small records of a document: cross-reference entries,
// trailer data and the catalog data kept for writing.

#include "qzPDFObjects.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// Number of decimal digits of x: 1 for 0; a negative number counts the digits of its magnitude.
int32_t DecimalDigitCount(int64_t x);

// The decimal digits of documentID, objectNumber and generation written one after the other and
// read as one number, reduced to its low 32 bits (so very long digit strings wrap around).
int32_t MakeUniqueID(int32_t documentID, int32_t objectNumber, int32_t generation);

// A growable list of (ID, object) pairs that does not own its objects. Capacity grows by 4 up to
// 8, by 16 up to 64, then by a quarter of itself.
class TqzObjectList {
public:
    TqzObjectList() = default;
    TqzObjectList(const TqzObjectList&) = delete;
    TqzObjectList& operator=(const TqzObjectList&) = delete;

    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return FCapacity; }

    // Appends the pair and returns its index; a negative id raises EInvalidID.
    int32_t Add(int32_t id, TqzPDFObject* obj);
    // Inserts before entry i (0..Count); a negative id raises EInvalidID, a bad i EListError.
    void Insert(int32_t i, int32_t id, TqzPDFObject* obj);
    // First entry with id, or -1.
    int32_t IndexOf(int32_t id) const;
    // Object of entry i; EListError ("List index out of bounds (%d)") outside 0..Count-1.
    TqzPDFObject* Items(int32_t i) const;
    // Forgets every entry and releases the entry array; the objects are not freed.
    void Clear();

private:
    struct Entry {
        int32_t ID;
        TqzPDFObject* Object;
    };
    void Grow();

    std::unique_ptr<Entry[]> FEntries;
    int32_t FCount = 0;
    int32_t FCapacity = 0;
};

// Owns the indirect objects of a document in order of addition. Find is exact: it looks up the
// (document, number, generation) triple itself, so distinct triples never shadow each other,
// and the first object added under a triple is the one found.
class TqzPDFObjectStore {
public:
    TqzPDFObjectStore() = default;
    TqzPDFObjectStore(const TqzPDFObjectStore&) = delete;
    TqzPDFObjectStore& operator=(const TqzPDFObjectStore&) = delete;

    // Registers io at the end (no check for an existing entry) and returns it. nullptr raises
    // ENullObjectError.
    TqzPDFIndirectObject* Add(std::unique_ptr<TqzPDFIndirectObject> io);
    // The registered object with the identity of obj (an indirect reference or object), or nullptr.
    TqzPDFIndirectObject* Find(const TqzPDFObject* obj) const;
    TqzPDFIndirectObject* Find(int32_t documentID, int32_t objectNumber, uint16_t generation) const;
    // Position of the first object whose unique ID is id, or -1: a scan that works the IDs out
    // as it goes, since nothing else needs them.
    int32_t IndexOfID(int32_t id) const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Object i in order of addition; EListError outside 0..Count-1.
    TqzPDFIndirectObject* Items(int32_t i) const;
    int32_t NextObjectNumber() { return ++LastObjectNumber; }

    // The direct value behind obj: references are followed through Find and indirect objects
    // replaced by their value, as often as needed. An unregistered reference gives nullptr.
    // A chain that comes back to an object already visited raises EUnexpectedObjectError.
    TqzPDFObject* Dereference(TqzPDFObject* obj) const;

    // Typed getters: nullptr gives nullptr, a value of the kind is returned as it is, a reference
    // is followed (nullptr when not registered). A null object gives nullptr for ResolveArray;
    // anything else raises EUnexpectedObjectError, as does a chain that loops.
    TqzPDFArrayObject* ResolveArray(TqzPDFObject* obj) const;
    TqzPDFDictObject* ResolveDictionary(TqzPDFObject* obj) const;
    TqzPDFIntegerObject* ResolveInteger(TqzPDFObject* obj) const;
    TqzPDFNameObject* ResolveName(TqzPDFObject* obj) const;
    TqzPDFStringObject* ResolveString(TqzPDFObject* obj) const;

    // The highest object number handed out so far.
    int32_t LastObjectNumber = 0;

private:
    struct Identity {
        int32_t DocumentID;
        int32_t ObjectNumber;
        uint16_t Generation;
        bool operator==(const Identity&) const = default;
    };
    struct IdentityHash {
        size_t operator()(const Identity& identity) const noexcept;
    };
    template <class T>
    T* Resolve(TqzPDFObject* obj, bool nullGivesNone) const;

    std::vector<std::unique_ptr<TqzPDFIndirectObject>> FItems;
    std::unordered_map<Identity, TqzPDFIndirectObject*, IdentityHash> FIndex;
};

// One cross-reference entry.
struct TqzXRefItem {
    TqzXRefItem(int32_t offset, char entryType, int32_t generation)
        : Offset(offset), Generation(generation), EntryType(entryType)
    {
    }

    // An object kept in an object stream: the stream's number and the object's place in it.
    static TqzXRefItem Compressed(int32_t streamNumber, int32_t indexInStream)
    {
        TqzXRefItem item(0, kCompressedEntry, 0);
        item.StreamNumber = streamNumber;
        item.IndexInStream = indexInStream;
        return item;
    }

    static constexpr char kCompressedEntry = 'c';

    int32_t Offset;     // byte offset of the object from the start of the file
    int32_t Generation;
    char EntryType;     // 'n' in use, 'f' free, as read; 'c' in an object stream
    int32_t StreamNumber = 0;
    int32_t IndexInStream = 0;
};

struct TqzPDFTrailer {
    int32_t RootObjectNumber = -1;
    std::unique_ptr<TqzPDFObject> EncryptObject;             // /Encrypt, later the resolved dictionary
    std::unique_ptr<TqzPDFIndirectReference> InfoReference;  // /Info
    std::unique_ptr<TqzPDFDictObject> InfoDictionary;        // /Info written in the trailer itself
    std::unique_ptr<TqzPDFArrayObject> FileID;               // /ID
};

// Catalog entries kept for writing.
struct TqzPDFCatalog {
    std::unique_ptr<TqzPDFObject> Names;                // /Names
    std::unique_ptr<TqzPDFIndirectReference> Outlines;  // the outline root, made when saving
    std::unique_ptr<TqzPDFObject> OpenAction;           // /OpenAction
    std::unique_ptr<TqzPDFObject> AcroForm;             // /AcroForm
    std::unique_ptr<TqzPDFObject> Metadata;             // /Metadata
    std::unique_ptr<TqzPDFObject> AdditionalActions;    // /AA
    // Every other entry of the input's catalog, written back as it was read.
    std::unique_ptr<TqzPDFDictObject> OtherEntries;
};
