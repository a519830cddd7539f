#pragma once

// The cross-reference data beyond classic tables: cross-reference streams, the objects kept in
// object streams, and the table rebuilt from the objects themselves when the file's own
// cross-reference data cannot be used.

#include "SpillBuffer.h"
#include "qzLimits.h"
#include "qzPDFObjects.h"
#include "qzPDFParsers.h"
#include "qzPDFTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TqzPDFLoader;

namespace qz {

// "reading object 12 0": what memory ran out for while that object was read (EOutOfMemory).
std::string ReadingObject(int32_t number, int32_t generation);

// One entry as a cross-reference section lists it.
struct XRefEntry {
    int32_t Number;
    TqzXRefItem Item;
};

// Puts item at number in the table of entries, which grows with free entries as needed. A number
// above what a file of fileSize bytes may use (LargestObjectNumberFor) raises ECrossReferenceError.
void PlaceXRefEntry(std::vector<TqzXRefItem>& items, int32_t number, const TqzXRefItem& item, int64_t fileSize);

// A cross-reference stream: its entries in the order listed and its dictionary, which serves
// as the section's trailer.
struct XRefStream {
    std::vector<XRefEntry> Entries;
    std::unique_ptr<TqzPDFDictObject> Dictionary;
};

// Reads the cross-reference stream whose object starts at offset.
XRefStream ReadXRefStream(TqzPDFStreamReader& reader, int64_t offset);

// The objects of one object stream, decoded and indexed once, each parsed when asked for.
class ObjectStream {
public:
    // data holds the decoded stream, in memory or in a temporary file; each object is read from
    // it when it is asked for, through a window no larger than the object needs.
    ObjectStream(int32_t documentID, int32_t streamNumber, std::unique_ptr<TSpillBuffer> data,
                 const TqzPDFDictObject& dictionary);

    // Numbers of the objects the stream holds, in the order of their index.
    std::vector<int32_t> ObjectNumbers() const;
    // The object number at index in the stream, as an indirect object of generation 0.
    std::unique_ptr<TqzPDFIndirectObject> ReadObject(int32_t number, int32_t index);
    // Whether every object of the stream has been read once, after which it is seldom needed.
    bool AllRead() const { return FReadCount == FMembers.size(); }

private:
    struct Member {
        int32_t Number;
        int64_t Offset;  // in the decoded data
        int64_t End;     // where the next object starts, or the end of the data
        bool Read = false;
    };

    int32_t FDocumentID;
    int32_t FStreamNumber;
    std::unique_ptr<TSpillBuffer> FData;
    std::vector<Member> FMembers;
    std::unordered_map<int32_t, size_t> FIndexOfNumber;
    size_t FReadCount = 0;
};

// The object stream numbered streamNumber of the file being loaded, read and indexed on
// first use; the stream itself is not registered, so it is never written.
ObjectStream& OpenObjectStream(TqzPDFLoader& loader, int32_t streamNumber);
// The object at index in the object stream; a stream whose objects have all been read is let
// go, and opened again should one be asked for once more.
std::unique_ptr<TqzPDFIndirectObject> ReadFromObjectStream(TqzPDFLoader& loader, int32_t streamNumber,
                                                           int32_t number, int32_t index);

}  // namespace qz
