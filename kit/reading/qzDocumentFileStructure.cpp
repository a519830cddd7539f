// The document's reading of the file frame: header, the chain of cross-reference sections and
// their trailers, and single indirect objects found through the cross-reference entries.

#include "qzDocumentReading.h"

#include "qzCrossReference.h"

#include "CheckedCast.h"
#include "NumberText.h"
#include "qzPDFDecrypt.h"
#include "qzPDFParsers.h"
#include "qzPDFUtils.h"
#include "qzPDFSyntax.h"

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
constexpr const char* kWrongLength = "%d, which is wrong";
constexpr const char* kRecoveredLengthMessage =
    "The /Length of the stream in object %d %d is %s; read the %d bytes up to its endstream";
constexpr const char* kIntegerMessage = "'%s' is not a valid integer value";
constexpr const char* kObjectNumberLimitMessage =
    "Object number %d is above the limit of %d for a file of %d bytes";
constexpr const char* kMisplacedObjectMessage = "object %d is not at offset %d";
constexpr const char* kObjectPlace = "object %d %d";
constexpr const char* kShortFilterNamesMessage =
    "The stream in object %d %d names filters by the short forms of inline images (%s); read as their full names";
constexpr const char* kSpacedEntriesMessage =
    "The cross-reference table at offset %d has entries spaced otherwise than the standard 20-byte form";

// A cross-reference entry is written as one fixed record: 10 digits of offset, a space, 5
// digits of generation, a space, the type letter and a two-byte line end. Some writers space
// the fields otherwise; the entry is then read by its fields.
constexpr size_t kOffsetDigits = 10;
constexpr size_t kGenerationDigits = 5;
constexpr size_t kLineEndSize = 2;
constexpr std::string_view kTrailerKeyword = "trailer";

// A field of a cross-reference entry as a signed 32-bit number.
int32_t entryField(std::string_view field)
{
    int64_t value = 0;
    if (!qz::TryStrToInt64(field, value) || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        throw EConvertError(qz::Format(kIntegerMessage, {field}));
    return static_cast<int32_t>(value);
}

struct EntryFields {
    std::string_view Offset;
    std::string_view Generation;
    char Type = '\0';
    bool Standard = false;  // spaced as the fixed record is
};

// The entry at the reader's position; the reader moves behind its type letter.
EntryFields readEntryFields(TqzPDFStreamReader& reader)
{
    const std::string_view bytes = reader.Bytes();
    size_t at = static_cast<size_t>(reader.Position());
    auto skipBlanks = [&] {
        const size_t start = at;
        while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t'))
            ++at;
        return at - start;
    };
    // The generation ends at its last digit: some writers leave out the space behind it.
    auto field = [&](bool digitsOnly) {
        const size_t start = at;
        while (at < bytes.size() && !qz::IsPDFWhitespace(bytes[at]) && (!digitsOnly || qz::IsDecimalDigit(bytes[at])))
            ++at;
        return bytes.substr(start, at - start);
    };
    EntryFields entry;
    entry.Standard = skipBlanks() == 0;
    entry.Offset = field(false);
    entry.Standard = skipBlanks() == 1 && entry.Standard;
    entry.Generation = field(true);
    entry.Standard = skipBlanks() == 1 && entry.Standard;
    if (at < bytes.size())
        entry.Type = bytes[at++];
    size_t lineEnd = 0;
    while (at + lineEnd < bytes.size() && lineEnd <= kLineEndSize && qz::IsPDFWhitespace(bytes[at + lineEnd]))
        ++lineEnd;
    entry.Standard = entry.Standard && entry.Offset.size() == kOffsetDigits &&
                     entry.Generation.size() == kGenerationDigits && lineEnd == kLineEndSize;
    reader.SetPosition(static_cast<int64_t>(at));
    return entry;
}

// The entries of one section, placed by object number over those of older sections. Whether
// they all had the standard form is the result.
bool readSectionEntries(TqzPDFStreamReader& reader, int64_t sectionOffset, std::vector<TqzXRefItem>& items)
{
    bool standard = true;
    reader.SetPosition(sectionOffset);
    reader.SkipToDigit();
    for (;;) {
        int32_t number = qz::StrToInt(reader.ReadToken());
        const int32_t count = qz::StrToInt(reader.ReadToken());
        if (count == 0)
            break;
        reader.SkipToDigit();
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0)
                reader.SkipWhitespace();
            const EntryFields entry = readEntryFields(reader);
            standard = standard && entry.Standard;
            qz::PlaceXRefEntry(items, number,
                               TqzXRefItem(entryField(entry.Offset), entry.Type, entryField(entry.Generation)),
                               reader.Size());
            ++number;
        }
        reader.SkipWhitespace();
        if (reader.PeekBytes(static_cast<int64_t>(kTrailerKeyword.size())) == kTrailerKeyword)
            break;
    }
    return standard;
}

std::unique_ptr<TqzPDFObject> resolveDeep(TqzPDFLoader& loader, const TqzPDFObject* obj,
                                          std::vector<int32_t>& path, int depth);

// The value of the object a reference names, itself resolved. path holds the objects being
// resolved around this one, so that a reference back to one of them is caught.
std::unique_ptr<TqzPDFObject> resolveReference(TqzPDFLoader& loader,
                                               const TqzPDFIndirectReference& reference,
                                               std::vector<int32_t>& path, int depth)
{
    const int32_t number = reference.ObjectNumber;
    if (std::find(path.begin(), path.end(), number) != path.end())
        throw ECrossReferenceError(qz::Format(qz::kReferenceLoopMessage, {qz::IntToStr(number)}));
    std::unique_ptr<TqzPDFIndirectObject> object = loader.ReadNumberedObject(number);
    // A reference to an object that is not in the file stands for null.
    if (!object)
        return std::make_unique<TqzPDFNullObject>();
    path.push_back(number);
    std::unique_ptr<TqzPDFObject> resolved = resolveDeep(loader, object->Value.get(), path, depth + 1);
    path.pop_back();
    return resolved;
}

std::unique_ptr<TqzPDFObject> resolveDeep(TqzPDFLoader& loader, const TqzPDFObject* obj,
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
            result->Add(resolveDeep(loader, array->Items(i), path, depth + 1));
        return result;
    }
    case okDictionary: {
        const auto* dict = qz::KindCast<TqzPDFDictObject>(obj);
        auto result = std::make_unique<TqzPDFDictObject>();
        for (int32_t i = 0; i < dict->Count(); ++i)
            result->Append(dict->Keys(i)->Clone(), resolveDeep(loader, dict->Values(i), path, depth + 1));
        return result;
    }
    case okIndirectReference:
        return resolveReference(loader, *qz::KindCast<TqzPDFIndirectReference>(obj), path, depth);
    case okIndirectObject:
        return resolveDeep(loader, qz::KindCast<TqzPDFIndirectObject>(obj)->Value.get(), path, depth + 1);
    default:
        return obj->Clone();
    }
}

// Puts the full names in place of the short forms of inline images in a stream's /Filter, so
// that the stream is decoded and written as the standard names it; the names replaced, or "".
std::string expandFilterNames(TqzPDFDictObject& dictionary)
{
    std::string replaced;
    auto expand = [&](TqzPDFObject* value) {
        auto* name = qz::KindCast<TqzPDFNameObject>(value);
        if (name == nullptr)
            return;
        const std::string_view fullName = FullFilterName(name->Name);
        if (fullName == name->Name)
            return;
        replaced += (replaced.empty() ? "" : " ") + name->Name;
        name->Name = std::string(fullName);
    };
    TqzPDFObject* filter = dictionary.Lookup("/Filter");
    if (auto* array = qz::KindCast<TqzPDFArrayObject>(filter)) {
        for (int32_t i = 0; i < array->Count(); ++i)
            expand(array->Items(i));
    } else {
        expand(filter);
    }
    return replaced;
}

}  // namespace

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

void TqzPDFLoader::ReadFromStream(TStream& input)
{
    try {
        CrossReferenceRebuilt = false;
        Reader = std::make_unique<TqzPDFStreamReader>(Contents.DocumentID(), &input);
        Reader->OnWarning = [this](const std::string& warning) { qz::ReportWarning(*this, warning); };
        // Files that use encryption this reader cannot decrypt mostly carry a newer version;
        // the encryption is then the better reason to give, so the version's error waits.
        std::exception_ptr versionError;
        try {
            Contents.FPDFVersion = static_cast<TqzPDFVersion>(Reader->ReadHeader());
        } catch (const EUnsupportedVersion&) {
            versionError = std::current_exception();
        } catch (const EInvalidHeader&) {
            // The objects may still be there: the cross-reference reading rebuilds the file
            // from them, or gives this error when there are none.
            Contents.FPDFVersion = pvPDF20;
        }
        try {
            LoadCrossReference();
        } catch (...) {
            if (versionError)
                std::rethrow_exception(versionError);
            throw;
        }
        const TqzPDFObject* encrypt = Contents.Trailer->EncryptObject.get();
        Contents.FIsEncrypted = encrypt != nullptr && !encrypt->IsNull();
        if (Contents.FIsEncrypted) {
            Contents.Trailer->EncryptObject = ResolveDeep(encrypt);
            if (const auto* dict = qz::KindCast<TqzPDFDictObject>(Contents.Trailer->EncryptObject.get()))
                qz::CheckEncryptionSupported(*dict);
        }
        if (versionError)
            std::rethrow_exception(versionError);
        Contents.FIsLoaded = true;
    } catch (...) {
        // Nothing of a failed read may leak into the next one.
        Reader.reset();
        Contents.XRefItems.clear();
        Contents.Trailer = std::make_unique<TqzPDFTrailer>();
        PendingFileID.reset();
        throw;
    }
}

int32_t TqzPDFLoader::LoadCrossReference()
{
    try {
        // Offsets in a file without a header count from nowhere known: only a rebuild reads it.
        if (!Reader->MissingHeader.empty())
            throw EInvalidHeader(Reader->MissingHeader);
        ReadCrossReference(Reader->FindStartXRef());
    } catch (const Exception& error) {
        // The objects themselves may still be intact: rebuild the table from them, as other
        // readers do, and give the frame's own error only when nothing usable is found.
        Contents.XRefItems.clear();
        Contents.Trailer = std::make_unique<TqzPDFTrailer>();
        PendingFileID.reset();
        if (!RebuildCrossReference(error.what()))
            throw;
    }
    if (PendingFileID) {
        if (const auto* array = qz::KindCast<TqzPDFArrayObject>(PendingFileID.get())) {
            Contents.Trailer->FileID = array->Clone();
        } else if (const auto* reference = qz::KindCast<TqzPDFIndirectReference>(PendingFileID.get())) {
            std::unique_ptr<TqzPDFObject> value = LoadValue(*reference);
            if (!value->IsArray())
                throw EUnexpectedObjectError();
            Contents.Trailer->FileID.reset(qz::KindCast<TqzPDFArrayObject>(value.release()));
        } else {
            throw EUnexpectedObjectError();
        }
        PendingFileID.reset();
    }
    Contents.ObjectStore->LastObjectNumber = static_cast<int32_t>(Contents.XRefItems.size());
    return Contents.ObjectStore->LastObjectNumber;
}

// Sections are met newest first through /Prev; their trailers are read in that order, so that
// the newest trailer's entries win, and their entries oldest first, so that the newest entry
// for each object number wins. The chain is followed in a loop, not by recursion, and a
// section met twice ends the reading. A section is a classic table, a cross-reference stream,
// or a table whose trailer names a stream (/XRefStm) with the objects only newer readers see.
void TqzPDFLoader::ReadCrossReference(int32_t offset)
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
        Host->StatusMessage(kReadingXRefMessage);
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
        if (section->TableOffset >= 0 && !readSectionEntries(*Reader, section->TableOffset, Contents.XRefItems))
            qz::ReportWarning(*this, qz::Format(kSpacedEntriesMessage, {qz::IntToStr(section->TableOffset)}));
        for (const qz::XRefEntry& entry : section->StreamEntries)
            qz::PlaceXRefEntry(Contents.XRefItems, entry.Number, entry.Item, Reader->Size());
    }
}

// Takes what the document needs from one trailer; entries already taken from a newer trailer
// stay.
void TqzPDFLoader::AbsorbTrailer(const TqzPDFDictObject& trailer)
{
    if (TqzPDFObject* root = trailer.Lookup("/Root"); root && Contents.Trailer->RootObjectNumber == -1)
        Contents.Trailer->RootObjectNumber = qz::CheckedCast<TqzPDFIndirectReference>(root)->ObjectNumber;
    if (!PendingFileID) {
        if (TqzPDFObject* id = trailer.Lookup("/ID"))
            PendingFileID = id->Clone();
        else
            Contents.Trailer->FileID.reset();
    }
    if (TqzPDFObject* encrypt = trailer.Lookup("/Encrypt"); encrypt && !Contents.Trailer->EncryptObject)
        Contents.Trailer->EncryptObject = encrypt->Clone();
    if (!Contents.Trailer->InfoReference && !Contents.Trailer->InfoDictionary) {
        TqzPDFObject* info = trailer.Lookup("/Info");
        if (auto* reference = qz::KindCast<TqzPDFIndirectReference>(info))
            Contents.Trailer->InfoReference = reference->Clone();
        else if (auto* dict = qz::KindCast<TqzPDFDictObject>(info))
            Contents.Trailer->InfoDictionary = dict->Clone();
    }
}

int32_t TqzPDFLoader::ObjectOffset(int32_t objectNumber) const
{
    if (objectNumber < 0 || static_cast<size_t>(objectNumber) >= Contents.XRefItems.size())
        throw EListError(objectNumber);
    return Contents.XRefItems[static_cast<size_t>(objectNumber)].Offset;
}

std::unique_ptr<TqzPDFIndirectObject> TqzPDFLoader::ReadNumberedObject(int32_t objectNumber)
{
    // A number past the table is an object the file does not have, like a free entry: a
    // reference to it stands for null.
    if (objectNumber < 0 || static_cast<size_t>(objectNumber) >= Contents.XRefItems.size())
        return nullptr;
    const TqzXRefItem item = Contents.XRefItems[static_cast<size_t>(objectNumber)];  // a rebuild replaces the table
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

std::unique_ptr<TqzPDFIndirectObject> TqzPDFLoader::ReadIndirectObject()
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

    if (const std::string shortNames = expandFilterNames(*stream->Dictionary); !shortNames.empty())
        qz::ReportWarning(*this, qz::Format(kShortFilterNamesMessage, {qz::IntToStr(object->ObjectNumber),
                                                                      qz::IntToStr(object->Generation), shortNames}));
    const int64_t dataStart = Reader->Position();
    CollectDictionary(stream->Dictionary.get());
    Reader->SetPosition(dataStart);
    TqzPDFObject* lengthEntry = stream->Dictionary->Lookup("/Length");
    const auto* declared = qz::KindCast<TqzPDFIntegerObject>(Contents.ObjectStore->Dereference(lengthEntry));
    int64_t length = declared != nullptr ? declared->Value : -1;
    if (!Reader->StreamLengthFits(length)) {
        // Other readers find the data by its "endstream", as long as that comes before the
        // next object; so does this one.
        const int64_t measured = Reader->MeasureStreamData(NextObjectOffset(Reader->Position()));
        if (measured < 0 && declared == nullptr)
            throw EPDFStreamReadError(kMissingLengthMessage);
        if (measured >= 0) {
            const std::string problem =
                declared == nullptr ? "missing" : qz::Format(kWrongLength, {qz::IntToStr(declared->Value)});
            qz::ReportWarning(*this, qz::Format(kRecoveredLengthMessage,
                                                {qz::IntToStr(object->ObjectNumber), qz::IntToStr(object->Generation),
                                                 problem, qz::IntToStr(measured)}));
            length = measured;
            if (lengthEntry != nullptr && !lengthEntry->IsIndirectReference())
                stream->Dictionary->SetValue("/Length", std::make_unique<TqzPDFIntegerObject>(
                                                            static_cast<int32_t>(measured)));
        }
    }
    stream->Data = Reader->ReadStreamData(length, object->ObjectNumber, object->Generation, stream->Dictionary.get());
    return object;
}

int64_t TqzPDFLoader::NextObjectOffset(int64_t offset)
{
    LoadingState& loading = Loading();
    const std::pair<size_t, bool> table{Contents.XRefItems.size(), CrossReferenceRebuilt};
    if (loading.ObjectOffsetsFor != table) {
        loading.ObjectOffsets.clear();
        for (const TqzXRefItem& item : Contents.XRefItems)
            if (item.EntryType == 'n' && item.Offset > 0)
                loading.ObjectOffsets.push_back(item.Offset);
        std::sort(loading.ObjectOffsets.begin(), loading.ObjectOffsets.end());
        loading.ObjectOffsetsFor = table;
    }
    const auto next = std::upper_bound(loading.ObjectOffsets.begin(), loading.ObjectOffsets.end(), offset);
    return next == loading.ObjectOffsets.end() ? Reader->Size() : *next;
}

std::unique_ptr<TqzPDFObject> TqzPDFLoader::LoadValue(const TqzPDFIndirectReference& reference)
{
    std::unique_ptr<TqzPDFIndirectObject> object = qz::ReadObjectFollowingChain(*this, reference.ObjectNumber);
    if (!object)
        throw ECrossReferenceError(qz::Format(qz::kMissingObjectMessage, {qz::IntToStr(reference.ObjectNumber)}));
    return std::move(object->Value);
}

std::unique_ptr<TqzPDFObject> TqzPDFLoader::ResolveDeep(const TqzPDFObject* obj)
{
    std::vector<int32_t> path;
    return resolveDeep(*this, obj, path, 0);
}
