// The document's reading of the file frame: header, the chain of cross-reference sections and
// their trailers, and single indirect objects found through the cross-reference entries.

#include "qzDocumentReading.h"

#include "qzCrossReference.h"

#include "CheckedCast.h"
#include "NumberText.h"
#include "qzPDFDecrypt.h"
#include "qzPDFParsers.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <unordered_set>
#include <vector>

namespace {

constexpr const char* kReadingXRefMessage = "Reading Cross-Reference Table";
constexpr const char* kXRefMessage = "Error reading cross-referenece table";
constexpr const char* kXRefLoopMessage = "Cross-reference sections loop back to offset %d";
constexpr const char* kNestingMessage = "PDF objects nested deeper than %d levels";
constexpr const char* kMissingLengthMessage = "Missing PDF stream length";
constexpr const char* kIntegerMessage = "'%s' is not a valid integer value";
constexpr const char* kObjectNumberLimitMessage =
    "Object number %d is above the limit of %d for a file of %d bytes";
constexpr const char* kMisplacedObjectMessage = "object %d is not at offset %d";
constexpr const char* kObjectPlace = "object %d %d";

// A cross-reference entry is one fixed record: 10 digits of offset, a space, 5 digits of
// generation, a space, the type letter and a two-byte line end.
constexpr int64_t kXRefEntrySize = 20;
constexpr size_t kOffsetField = 10;
constexpr size_t kGenerationField = 6;  // with the space in front of it
constexpr size_t kTypeAt = 17;
constexpr std::string_view kTrailerKeyword = "trailer";

// A field of a cross-reference entry as a signed 32-bit number; leading spaces are allowed.
int32_t entryField(std::string_view field)
{
    std::string_view digits = field;
    while (!digits.empty() && digits.front() == ' ')
        digits.remove_prefix(1);
    int64_t value = 0;
    if (!qz::TryStrToInt64(digits, value) || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        throw EConvertError(qz::Format(kIntegerMessage, {field}));
    return static_cast<int32_t>(value);
}

// The entries of one section, placed by object number over those of older sections.
void readSectionEntries(TqzPDFStreamReader& reader, int64_t sectionOffset, std::vector<TqzXRefItem>& items)
{
    reader.SetPosition(sectionOffset);
    reader.SkipToDigit();
    for (;;) {
        int32_t number = qz::StrToInt(reader.ReadToken());
        const int32_t count = qz::StrToInt(reader.ReadToken());
        if (count == 0)
            break;
        reader.SkipToDigit();
        for (int32_t i = 0; i < count; ++i) {
            const std::string_view entry = reader.ReadRecord(kXRefEntrySize);
            const int32_t offset = entryField(entry.substr(0, kOffsetField));
            const int32_t generation = entryField(entry.substr(kOffsetField, kGenerationField));
            const char type = entry.size() > kTypeAt ? entry[kTypeAt] : '\0';
            qz::PlaceXRefEntry(items, number, TqzXRefItem(offset, type, generation), reader.Size());
            ++number;
        }
        reader.SkipWhitespace();
        if (reader.PeekBytes(static_cast<int64_t>(kTrailerKeyword.size())) == kTrailerKeyword)
            break;
    }
}

std::unique_ptr<TqzPDFObject> resolveDeep(TqzCustomPDFDocument& document, const TqzPDFObject* obj,
                                          std::vector<int32_t>& path, int depth);

// The value of the object a reference names, itself resolved. path holds the objects being
// resolved around this one, so that a reference back to one of them is caught.
std::unique_ptr<TqzPDFObject> resolveReference(TqzCustomPDFDocument& document,
                                               const TqzPDFIndirectReference& reference,
                                               std::vector<int32_t>& path, int depth)
{
    const int32_t number = reference.ObjectNumber;
    if (std::find(path.begin(), path.end(), number) != path.end())
        throw ECrossReferenceError(qz::Format(qz::kReferenceLoopMessage, {qz::IntToStr(number)}));
    std::unique_ptr<TqzPDFIndirectObject> object = document.ReadNumberedObject(number);
    // A reference to an object that is not in the file stands for null.
    if (!object)
        return std::make_unique<TqzPDFNullObject>();
    path.push_back(number);
    std::unique_ptr<TqzPDFObject> resolved = resolveDeep(document, object->Value.get(), path, depth + 1);
    path.pop_back();
    return resolved;
}

std::unique_ptr<TqzPDFObject> resolveDeep(TqzCustomPDFDocument& document, const TqzPDFObject* obj,
                                          std::vector<int32_t>& path, int depth)
{
    if (obj == nullptr)
        return nullptr;
    if (depth > qz::kMaxNestingDepth)
        throw ECrossReferenceError(qz::Format(kNestingMessage, {qz::IntToStr(qz::kMaxNestingDepth)}));
    switch (obj->Kind()) {
    case okArray: {
        const auto* array = qz::KindCast<TqzPDFArrayObject>(obj);
        auto result = std::make_unique<TqzPDFArrayObject>();
        for (int32_t i = 0; i < array->Count(); ++i)
            result->Add(resolveDeep(document, array->Items(i), path, depth + 1));
        return result;
    }
    case okDictionary: {
        const auto* dict = qz::KindCast<TqzPDFDictObject>(obj);
        auto result = std::make_unique<TqzPDFDictObject>();
        for (int32_t i = 0; i < dict->Count(); ++i)
            result->Append(dict->Keys(i)->Clone(), resolveDeep(document, dict->Values(i), path, depth + 1));
        return result;
    }
    case okIndirectReference:
        return resolveReference(document, *qz::KindCast<TqzPDFIndirectReference>(obj), path, depth);
    case okIndirectObject:
        return resolveDeep(document, qz::KindCast<TqzPDFIndirectObject>(obj)->Value.get(), path, depth + 1);
    default:
        return obj->Clone();
    }
}

}  // namespace

std::string qz::ReadingObject(int32_t number, int32_t generation)
{
    return Format("reading object %d %d", {IntToStr(number), IntToStr(generation)});
}

void qz::PlaceXRefEntry(std::vector<TqzXRefItem>& items, int32_t number, const TqzXRefItem& item, int64_t fileSize)
{
    if (number < 0)
        throw ECrossReferenceError(kXRefMessage);
    if (const int32_t largest = LargestObjectNumberFor(fileSize); number > largest)
        throw ECrossReferenceError(qz::Format(kObjectNumberLimitMessage,
                                              {qz::IntToStr(number), qz::IntToStr(largest), qz::IntToStr(fileSize)}));
    const auto at = static_cast<size_t>(number);
    if (at >= items.size())
        items.resize(at + 1, TqzXRefItem(0, 'f', 0));
    items[at] = item;
}

void TqzCustomPDFDocument::ReadFromStream(TStream& input)
{
    try {
        CrossReferenceRebuilt = false;
        Reader = std::make_unique<TqzPDFStreamReader>(DocumentID(), &input);
        // Files that use encryption this reader cannot decrypt mostly carry a newer version;
        // the encryption is then the better reason to give, so the version's error waits.
        std::exception_ptr versionError;
        try {
            FPDFVersion = static_cast<TqzPDFVersion>(Reader->ReadHeader());
        } catch (const EUnsupportedVersion&) {
            versionError = std::current_exception();
        }
        try {
            LoadCrossReference();
        } catch (...) {
            if (versionError)
                std::rethrow_exception(versionError);
            throw;
        }
        const TqzPDFObject* encrypt = Trailer->EncryptObject.get();
        FIsEncrypted = encrypt != nullptr && !encrypt->IsNull();
        if (FIsEncrypted) {
            Trailer->EncryptObject = ResolveDeep(encrypt);
            if (const auto* dict = qz::KindCast<TqzPDFDictObject>(Trailer->EncryptObject.get()))
                qz::CheckEncryptionSupported(*dict);
        }
        if (versionError)
            std::rethrow_exception(versionError);
        FIsLoaded = true;
    } catch (...) {
        // Nothing of a failed read may leak into the next one.
        Reader.reset();
        XRefItems.clear();
        Trailer = std::make_unique<TqzPDFTrailer>();
        PendingFileID.reset();
        throw;
    }
}

int32_t TqzCustomPDFDocument::LoadCrossReference()
{
    try {
        ReadCrossReference(Reader->FindStartXRef());
    } catch (const Exception& error) {
        // The objects themselves may still be intact: rebuild the table from them, as other
        // readers do, and give the frame's own error only when nothing usable is found.
        XRefItems.clear();
        Trailer = std::make_unique<TqzPDFTrailer>();
        PendingFileID.reset();
        if (!RebuildCrossReference(error.what()))
            throw;
    }
    if (PendingFileID) {
        if (const auto* array = qz::KindCast<TqzPDFArrayObject>(PendingFileID.get())) {
            Trailer->FileID = array->Clone();
        } else if (const auto* reference = qz::KindCast<TqzPDFIndirectReference>(PendingFileID.get())) {
            std::unique_ptr<TqzPDFObject> value = LoadValue(*reference);
            if (!value->IsArray())
                throw EUnexpectedObjectError();
            Trailer->FileID.reset(qz::KindCast<TqzPDFArrayObject>(value.release()));
        } else {
            throw EUnexpectedObjectError();
        }
        PendingFileID.reset();
    }
    ObjectStore->LastObjectNumber = static_cast<int32_t>(XRefItems.size());
    return ObjectStore->LastObjectNumber;
}

// Sections are met newest first through /Prev; their trailers are read in that order, so that
// the newest trailer's entries win, and their entries oldest first, so that the newest entry
// for each object number wins. The chain is followed in a loop, not by recursion, and a
// section met twice ends the reading. A section is a classic table, a cross-reference stream,
// or a table whose trailer names a stream (/XRefStm) with the objects only newer readers see.
void TqzCustomPDFDocument::ReadCrossReference(int32_t offset)
{
    struct Section {
        int64_t TableOffset = -1;  // none for a cross-reference stream
        std::vector<qz::XRefEntry> StreamEntries;
    };
    std::vector<Section> sections;
    std::unordered_set<int64_t> seen;
    int64_t sectionOffset = offset;
    for (;;) {
        if (!seen.insert(sectionOffset).second)
            throw ECrossReferenceError(qz::Format(kXRefLoopMessage, {qz::IntToStr(sectionOffset)}));
        if (OnStatusMessage)
            OnStatusMessage(this, kReadingXRefMessage);
        Section section;
        std::unique_ptr<TqzPDFDictObject> trailer;
        if (Reader->ObjectNumberAt(sectionOffset) >= 0) {
            qz::XRefStream stream = qz::ReadXRefStream(*Reader, sectionOffset);
            section.StreamEntries = std::move(stream.Entries);
            trailer = std::move(stream.Dictionary);
        } else {
            section.TableOffset = sectionOffset;
            Reader->SetPosition(sectionOffset);
            trailer = Reader->ReadTrailer();
            if (const auto* hidden = qz::KindCast<TqzPDFIntegerObject>(trailer->Lookup("/XRefStm"))) {
                // The table lists these objects as free for older readers; only the stream's
                // entries for objects in use count.
                section.StreamEntries = qz::ReadXRefStream(*Reader, hidden->Value).Entries;
                std::erase_if(section.StreamEntries, [](const qz::XRefEntry& entry) { return entry.Item.EntryType == 'f'; });
            }
        }
        AbsorbTrailer(*trailer);
        sections.push_back(std::move(section));
        TqzPDFObject* prev = trailer->Lookup("/Prev");
        if (prev == nullptr)
            break;
        sectionOffset = qz::CheckedCast<TqzPDFIntegerObject>(prev)->Value;
    }
    for (auto section = sections.rbegin(); section != sections.rend(); ++section) {
        if (section->TableOffset >= 0)
            readSectionEntries(*Reader, section->TableOffset, XRefItems);
        for (const qz::XRefEntry& entry : section->StreamEntries)
            qz::PlaceXRefEntry(XRefItems, entry.Number, entry.Item, Reader->Size());
    }
}

// Takes what the document needs from one trailer; entries already taken from a newer trailer
// stay.
void TqzCustomPDFDocument::AbsorbTrailer(const TqzPDFDictObject& trailer)
{
    if (TqzPDFObject* root = trailer.Lookup("/Root"); root && Trailer->RootObjectNumber == -1)
        Trailer->RootObjectNumber = qz::CheckedCast<TqzPDFIndirectReference>(root)->ObjectNumber;
    if (!PendingFileID) {
        if (TqzPDFObject* id = trailer.Lookup("/ID"))
            PendingFileID = id->Clone();
        else
            Trailer->FileID.reset();
    }
    if (TqzPDFObject* encrypt = trailer.Lookup("/Encrypt"); encrypt && !Trailer->EncryptObject)
        Trailer->EncryptObject = encrypt->Clone();
    if (!Trailer->InfoReference && !Trailer->InfoDictionary) {
        TqzPDFObject* info = trailer.Lookup("/Info");
        if (auto* reference = qz::KindCast<TqzPDFIndirectReference>(info))
            Trailer->InfoReference = reference->Clone();
        else if (auto* dict = qz::KindCast<TqzPDFDictObject>(info))
            Trailer->InfoDictionary = dict->Clone();
    }
}

int32_t TqzCustomPDFDocument::ObjectOffset(int32_t objectNumber) const
{
    if (objectNumber < 0 || static_cast<size_t>(objectNumber) >= XRefItems.size())
        throw EListError(objectNumber);
    return XRefItems[static_cast<size_t>(objectNumber)].Offset;
}

std::unique_ptr<TqzPDFIndirectObject> TqzCustomPDFDocument::ReadNumberedObject(int32_t objectNumber)
{
    // A number past the table is an object the file does not have, like a free entry: a
    // reference to it stands for null.
    if (objectNumber < 0 || static_cast<size_t>(objectNumber) >= XRefItems.size())
        return nullptr;
    const TqzXRefItem item = XRefItems[static_cast<size_t>(objectNumber)];  // a rebuild replaces the table
    const int32_t offset = item.Offset;
    const int32_t generation = item.EntryType == TqzXRefItem::kCompressedEntry ? 0 : item.Generation;
    return qz::NamingOutOfMemory(
        [&]() -> std::unique_ptr<TqzPDFIndirectObject> {
            // An error met here is about this object, unless one read for it (its /Length, say)
            // has claimed it already.
            try {
                if (item.EntryType == TqzXRefItem::kCompressedEntry)
                    return qz::ReadFromObjectStream(*this, item.StreamNumber, objectNumber, item.IndexInStream);
                if (item.EntryType == 'f' || offset == 0)
                    return nullptr;
                if (Reader->ObjectNumberAt(offset) != objectNumber && !CrossReferenceRebuilt &&
                    RebuildCrossReference(
                        qz::Format(kMisplacedObjectMessage, {qz::IntToStr(objectNumber), qz::IntToStr(offset)})))
                    return ReadNumberedObject(objectNumber);
                Reader->SetPosition(offset);
                return ReadIndirectObject();
            } catch (const EOutOfMemory&) {
                throw;  // names the object it ran out for already
            } catch (Exception& error) {
                error.SetPlace(qz::Format(kObjectPlace, {qz::IntToStr(objectNumber), qz::IntToStr(generation)}));
                throw;
            }
        },
        [&] { return qz::ReadingObject(objectNumber, generation); });
}

std::unique_ptr<TqzPDFIndirectObject> TqzCustomPDFDocument::ReadIndirectObject()
{
    const int64_t objectOffset = Reader->Position();
    // A stream's dictionary may refer back to the stream itself (a form among its own
    // resources); while that dictionary is collected, the stream reads as absent.
    if (objectOffset == 0 || StreamsBeingRead.count(objectOffset) != 0)
        return nullptr;
    std::unique_ptr<TqzPDFObject> value = Reader->ReadObject();
    if (!value || !value->IsIndirectObject())
        throw EInvalidCast();
    std::unique_ptr<TqzPDFIndirectObject> object(qz::KindCast<TqzPDFIndirectObject>(value.release()));

    auto* stream = qz::KindCast<TqzPDFStreamObject>(object->Value.get());
    if (stream == nullptr)
        return object;
    StreamsBeingRead.insert(objectOffset);
    struct Finished {
        std::unordered_set<int64_t>& streams;
        int64_t offset;
        ~Finished() { streams.erase(offset); }
    } finished{StreamsBeingRead, objectOffset};

    const int64_t dataStart = Reader->Position();
    CollectDictionary(stream->Dictionary.get());
    Reader->SetPosition(dataStart);
    const TqzPDFIntegerObject* length = ObjectStore->ResolveInteger(stream->Dictionary->Lookup("/Length"));
    if (length == nullptr)
        throw EPDFStreamReadError(kMissingLengthMessage);
    stream->Data =
        Reader->ReadStreamData(length->Value, object->ObjectNumber, object->Generation, stream->Dictionary.get());
    return object;
}

std::unique_ptr<TqzPDFObject> TqzCustomPDFDocument::LoadValue(const TqzPDFIndirectReference& reference)
{
    std::vector<int32_t> visited;
    int32_t number = reference.ObjectNumber;
    for (;;) {
        if (std::find(visited.begin(), visited.end(), number) != visited.end())
            throw ECrossReferenceError(qz::Format(qz::kReferenceLoopMessage, {qz::IntToStr(number)}));
        visited.push_back(number);
        std::unique_ptr<TqzPDFIndirectObject> object = ReadNumberedObject(number);
        if (!object)
            throw ECrossReferenceError(qz::Format(qz::kMissingObjectMessage, {qz::IntToStr(number)}));
        const auto* next = qz::KindCast<TqzPDFIndirectReference>(object->Value.get());
        if (next == nullptr)
            return std::move(object->Value);
        number = next->ObjectNumber;
    }
}

std::unique_ptr<TqzPDFObject> TqzCustomPDFDocument::ResolveDeep(const TqzPDFObject* obj)
{
    std::vector<int32_t> path;
    return resolveDeep(*this, obj, path, 0);
}
