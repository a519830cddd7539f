#pragma once

// Shared by the loader's operations (the qzDocument*.cpp files of kit/reading): the state a
// load keeps only while it runs, and a few helpers.

#include "MemoryBudget.h"
#include "qzCrossReference.h"
#include "qzPDFLoader.h"
#include "qzPDFOutline.h"
#include "qzPDFObjects.h"
#include "qzPDFParsers.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Reading the document structure raised an error of its own: a page tree node or outline
// destination of the wrong kind ("Unexpected Error"), a destination entry that is neither a
// dictionary nor an array ("Unexpected PDF object encountered").
class EUnexpectedError : public Exception {
public:
    using Exception::Exception;
};

class TqzPDFLoader::LoadingState {
public:
    explicit LoadingState(int32_t documentID) : DocumentID(documentID) {}

    // The document instance the state belongs to; the document's Reset gives it a new one.
    int32_t DocumentID;
    // Objects fetched without being registered; callers may look at them until loading ends.
    std::vector<std::unique_ptr<TqzPDFObject>> FetchedObjects;
    // Objects read for a reference whose identity is not their own, by the reference's
    // identity (see referenceKey): such a reference never finds them in the store.
    std::unordered_map<uint64_t, TqzPDFIndirectObject*> StrayReferences;
    // Collection walks open inside each other (through stream dictionaries).
    int32_t CollectionDepth = 0;
    // Fields the form walk has gone through.
    std::unordered_set<const TqzPDFDictObject*> FormFieldsWalked;
    // The first entry of NamedDestinations for each name, for the first IndexedDestinations
    // entries.
    std::unordered_map<std::string, size_t> DestinationIndex;
    size_t IndexedDestinations = 0;
    // The offsets of the objects in the cross-reference table, sorted, and the table they were
    // taken from (its size, and whether it was rebuilt).
    std::vector<int64_t> ObjectOffsets;
    std::pair<size_t, bool> ObjectOffsetsFor{0, false};
    // What the streams decoded for the structure (object streams) hold in memory before they turn
    // to temporary files, and the bytes they have decoded so far, counted against
    // MaxDecodedBytesPerSave. The budget is declared before the streams that draw on it, so that
    // it outlives them.
    std::unique_ptr<qz::TMemoryBudget> Memory;
    std::atomic<int64_t> DecodedBytes = 0;
    // Object streams opened so far, by object number.
    std::unordered_map<int32_t, std::unique_ptr<qz::ObjectStream>> ObjectStreams;
};

namespace qz {

// An object that must be there has cross-reference offset 0.
inline constexpr const char* kMissingObjectMessage = "Object %d is not in the file";
// A chain of references leads back to an object already on it.
inline constexpr const char* kReferenceLoopMessage = "Object %d refers back to itself";

// The object with this number, wherever its cross-reference entry puts it; nullptr for an
// object that is not in the file.
std::unique_ptr<TqzPDFIndirectObject> ReadObjectAt(TqzPDFLoader& loader, int32_t objectNumber);
// The object at objectNumber or, when its value is a reference, the object at the end of that
// chain, under its own identity; nullptr when the chain ends at an object not in the file.
std::unique_ptr<TqzPDFIndirectObject> ReadObjectFollowingChain(TqzPDFLoader& loader, int32_t objectNumber);

// Replaces the destination under key, when it is not an array, by what it names; a reference
// is loaded first. Used for an outline item's /Dest and an action's /D.
void ResolveDestinationEntry(TqzPDFLoader& loader, TqzPDFDictObject& dict, std::string_view key);

// The document's warning event, through the loader's host, with the file's bytes made printable.
void ReportWarning(TqzPDFLoader& loader, const std::string& warning);
// Warns that a value of the wrong kind, which what names, is left out of the load.
void ReportSkipped(TqzPDFLoader& loader, std::string_view what, const TqzPDFObject& value);

} // namespace qz
