// Rebuilding the cross-reference table of a damaged file from the objects themselves: every
// "n g obj" in the file in order (a later copy of an object replacing an earlier one, as an
// incremental update does), the objects kept in the object streams found, and, when no
// trailer has been read, the trailer dictionaries and cross-reference stream dictionaries
// found, newest first, or failing those the catalog itself.

#include "qzDocumentReading.h"

#include "qzCrossReference.h"

#include "CheckedCast.h"
#include "NumberText.h"
#include "qzPDFSyntax.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr const char* kRebuiltWarning = "The cross-reference data is damaged (%s); rebuilt it from the objects in the file";
constexpr const char* kObjectStreamWarning = "Object stream %d cannot be read (%s); its objects are left out";

constexpr std::string_view kObjKeyword = "obj";
constexpr std::string_view kEndStreamKeyword = "endstream";
constexpr std::string_view kTrailerKeyword = "trailer";

using qz::IsDecimalDigit;
using qz::IsPDFDelimiter;
using qz::IsPDFWhitespace;

// Where the "n g" in front of the "obj" at objAt starts, or npos when there is none.
size_t objectHeaderStart(std::string_view bytes, size_t objAt)
{
    size_t at = objAt;
    for (int field = 0; field < 2; ++field) {
        const size_t spaceEnd = at;
        while (at > 0 && IsPDFWhitespace(bytes[at - 1]))
            --at;
        if (at == spaceEnd)
            return std::string_view::npos;
        const size_t digitsEnd = at;
        while (at > 0 && IsDecimalDigit(bytes[at - 1]))
            --at;
        if (at == digitsEnd)
            return std::string_view::npos;
    }
    return at == 0 || IsPDFDelimiter(bytes[at - 1]) ? at : std::string_view::npos;
}

struct FoundObject {
    int32_t Number;
    int32_t Generation;
    int32_t Offset;
};

// A dictionary that can stand in for the trailer, and where it was found.
struct FoundTrailer {
    size_t Offset;
    std::unique_ptr<TqzPDFDictObject> Dictionary;
};

struct Scan {
    std::vector<FoundObject> Objects;       // in file order
    std::vector<FoundTrailer> Trailers;     // in file order once sorted
    std::vector<int32_t> ObjectStreams;
    int32_t Catalog = -1;                   // the last object of /Type /Catalog
};

std::string_view typeOf(const TqzPDFDictObject* dict)
{
    const auto* type = dict ? qz::KindCast<TqzPDFNameObject>(dict->Lookup("/Type")) : nullptr;
    return type ? std::string_view(type->Name) : std::string_view();
}

// Reads the object whose header starts at offset and notes what it is; returns where scanning
// may go on: behind the object, and behind a stream's data, so that bytes inside it are not
// taken for objects.
size_t noteObject(TqzPDFStreamReader& reader, size_t offset, Scan& scan)
{
    std::unique_ptr<TqzPDFObject> value;
    try {
        reader.SetPosition(static_cast<int64_t>(offset));
        value = reader.ReadObject();
    } catch (const Exception&) {
        return offset;
    }
    auto* object = qz::KindCast<TqzPDFIndirectObject>(value.get());
    if (object == nullptr || offset > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return offset;
    scan.Objects.push_back({object->ObjectNumber, object->Generation, static_cast<int32_t>(offset)});
    auto* stream = qz::KindCast<TqzPDFStreamObject>(object->Value.get());
    TqzPDFDictObject* dict = stream ? stream->Dictionary.get() : qz::KindCast<TqzPDFDictObject>(object->Value.get());
    const std::string_view type = typeOf(dict);
    if (type == "/Catalog")
        scan.Catalog = object->ObjectNumber;
    if (stream != nullptr) {
        if (type == "/XRef")
            scan.Trailers.push_back({offset, std::move(stream->Dictionary)});
        else if (type == "/ObjStm")
            scan.ObjectStreams.push_back(object->ObjectNumber);
        const size_t end = reader.Bytes().find(kEndStreamKeyword, static_cast<size_t>(reader.Position()));
        return end == std::string_view::npos ? reader.Bytes().size() : end + kEndStreamKeyword.size();
    }
    return static_cast<size_t>(reader.Position());
}

Scan scanFile(TqzPDFStreamReader& reader)
{
    Scan scan;
    const std::string_view bytes = reader.Bytes();
    for (size_t at = bytes.find(kObjKeyword); at != std::string_view::npos; at = bytes.find(kObjKeyword, at)) {
        const size_t after = at + kObjKeyword.size();
        const size_t start = objectHeaderStart(bytes, at);
        if (start == std::string_view::npos || (after < bytes.size() && !IsPDFDelimiter(bytes[after]))) {
            at = after;
            continue;
        }
        at = std::max(after, noteObject(reader, start, scan));
    }
    for (size_t at = bytes.find(kTrailerKeyword); at != std::string_view::npos;
         at = bytes.find(kTrailerKeyword, at + kTrailerKeyword.size())) {
        try {
            reader.SetPosition(static_cast<int64_t>(at + kTrailerKeyword.size()));
            std::unique_ptr<TqzPDFObject> value = reader.ReadObject();
            if (value && value->IsDictionary())
                scan.Trailers.push_back({at, std::unique_ptr<TqzPDFDictObject>(
                                                 static_cast<TqzPDFDictObject*>(value.release()))});
        } catch (const Exception&) {
            // a damaged trailer is passed over; an older one may do
        }
    }
    std::stable_sort(scan.Trailers.begin(), scan.Trailers.end(),
                     [](const FoundTrailer& a, const FoundTrailer& b) { return a.Offset < b.Offset; });
    return scan;
}

}  // namespace

bool TqzPDFLoader::RebuildCrossReference(const std::string& reason)
{
    if (CrossReferenceRebuilt)
        return false;
    CrossReferenceRebuilt = true;
    Scan scan = scanFile(*Reader);
    if (scan.Objects.empty())
        return false;

    std::vector<TqzXRefItem> items;
    for (const FoundObject& found : scan.Objects)
        if (found.Number > 0 && found.Number <= qz::LargestObjectNumberFor(Reader->Size()))
            qz::PlaceXRefEntry(items, found.Number, TqzXRefItem(found.Offset, 'n', found.Generation), Reader->Size());
    Contents.XRefItems = std::move(items);

    // Objects of the object streams, unless the file holds a copy of their own.
    for (const int32_t streamNumber : scan.ObjectStreams) {
        try {
            const std::vector<int32_t> numbers = qz::OpenObjectStream(*this, streamNumber).ObjectNumbers();
            for (size_t i = 0; i < numbers.size(); ++i) {
                const int32_t number = numbers[i];
                const bool direct = static_cast<size_t>(number) < Contents.XRefItems.size() &&
                                    Contents.XRefItems[static_cast<size_t>(number)].EntryType == 'n';
                if (number > 0 && !direct)
                    qz::PlaceXRefEntry(Contents.XRefItems, number,
                                       TqzXRefItem::Compressed(streamNumber, static_cast<int32_t>(i)), Reader->Size());
            }
        } catch (const EOutOfMemory&) {
            throw; // not damage: the objects are there, the memory to read them is not
        } catch (const Exception& error) {
            qz::ReportWarning(*this, qz::Format(kObjectStreamWarning, {qz::IntToStr(streamNumber), error.what()}));
        }
    }

    if (Contents.Trailer->RootObjectNumber == -1) {
        for (auto found = scan.Trailers.rbegin(); found != scan.Trailers.rend(); ++found) {
            try {
                AbsorbTrailer(*found->Dictionary);
            } catch (const Exception&) {
                // an entry of the wrong kind: the rest of the file may still do
            }
        }
        // A /Root that names no object found is no better than none.
        const auto root = static_cast<size_t>(Contents.Trailer->RootObjectNumber);
        if (root >= Contents.XRefItems.size() || Contents.XRefItems[root].EntryType == 'f')
            Contents.Trailer->RootObjectNumber = scan.Catalog;
        if (Contents.Trailer->RootObjectNumber == -1)
            return false;
    }
    Contents.ObjectStore->LastObjectNumber = static_cast<int32_t>(Contents.XRefItems.size());
    qz::ReportWarning(*this, qz::Format(kRebuiltWarning, {reason}));
    return true;
}
