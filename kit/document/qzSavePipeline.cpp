// The save pipeline: which objects are written, their new numbers, the regenerated catalog,
// information dictionary and page tree, and the order in which everything reaches the file.

#include "qzCstPDFDoc.h"

#include "qzPDFInfo.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzReferenceChain.h"
#include "qzPDFViewerPreferences.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char16_t kProducer[] = u"Quorvane Parchwise V2.02";
constexpr int32_t kPercent = 100;
// How many streams each worker may encode ahead of the one being written: enough to keep the
// workers busy, few enough that little encoded data waits.
constexpr size_t kStreamsAheadPerWorker = 2;

// The catalog's name for a page mode or layout; none for the first value (no line is written)
// and for values without a name.
template <size_t N>
std::string_view catalogName(const char* const (&names)[N], size_t value)
{
    return value > 0 && value < N ? std::string_view(names[value]) : std::string_view();
}

}  // namespace

void TqzCustomPDFDocument::WriteDocument()
{
    CatalogNumber = 1;
    InfoNumber = 2;
    PagesNumber = 3;
    ObjectOffsets.clear();
    OutputSize = 0;
    ImagesOptimised = 0;
    ImageBytesSaved = 0;
    DocInfo()->SetProducer(kProducer);
    LastOutputNumber = PagesNumber;  // the written objects are numbered after the fixed three
    if (EncryptionActive() && !Encryptor)
        CreateEncryptor();
    SaveObjects = std::make_unique<TqzPDFObjectStore>();
    // The per-save state goes whether the save succeeds or not.
    struct SaveStateReset {
        TqzCustomPDFDocument& Document;
        ~SaveStateReset()
        {
            Document.SaveObjects.reset();
            Document.ObjectOffsets = {};
            Document.PackedObjects = {};
            Document.PackedLocations = {};
            Document.DuplicateOf = {};
            Document.ImageUses.reset();
            Document.SoftMasks = {};
        }
    } resetOnExit{*this};

    DoStatusMessage("Building Outlines...");
    BuildOutlines();

    DoStatusMessage("Building Objects...");
    if (ObjectStreams())
        FindDuplicateObjects();
    FindImageUses();
    FindSoftMasks();
    for (const TqzPDFObjectStore* store : {ObjectStore.get(), SaveObjects.get()}) {
        for (int32_t i = 0; i < store->Count(); ++i) {
            TqzPDFIndirectObject* obj = store->Items(i);
            if (IsWritten(*obj))
                obj->OutputNumber = NextOutputNumber();
        }
    }
    // A duplicate is written as the object it repeats.
    for (int32_t i = 0; !DuplicateOf.empty() && i < ObjectStore->Count(); ++i) {
        TqzPDFIndirectObject* obj = ObjectStore->Items(i);
        if (const auto found = DuplicateOf.find(obj); found != DuplicateOf.end())
            obj->OutputNumber = found->second->OutputNumber;
    }

    WriteHeader();
    WriteCatalog();
    DoStatusMessage("Writing Cross-Reference Table");
    WriteXRefAndTrailer();
}

void TqzCustomPDFDocument::WriteCatalog()
{
    const int32_t catalogStrings = StringEncryptionNumber(CatalogNumber);
    std::string body;
    body += FormatEntry("/Type", "/Catalog");
    body += FormatEntry("/Pages", FormatReference(PagesNumber));
    if (Catalog->Metadata)
        body += FormatEntry("/Metadata", SerializeObject(catalogStrings, Catalog->Metadata.get()));
    body += FormatEntry("/PageMode", catalogName(PageModeNames, PageMode()));
    body += FormatEntry("/PageLayout", catalogName(PageLayoutNames, PageLayout()));
    body += FormatEntry("/Names", SerializeObject(catalogStrings, Catalog->Names.get()));
    body += FormatEntry("/Outlines", SerializeObject(catalogStrings, Catalog->Outlines.get()));
    body += FormatEntry("/ViewerPreferences", ViewerPreferences()->Serialize());
    body += FormatEntry("/AcroForm", SerializeObject(catalogStrings, Catalog->AcroForm.get()));
    body += FormatEntry("/OpenAction", SerializeObject(catalogStrings, Catalog->OpenAction.get()));
    body += FormatEntry("/AA", SerializeObject(catalogStrings, Catalog->AdditionalActions.get()));
    if (const TqzPDFDictObject* others = Catalog->OtherEntries.get()) {
        for (int32_t i = 0; i < others->Count(); ++i) {
            const std::string& key = others->Keys(i)->Name;
            // The document's own page mode and layout, when set, stand above.
            if ((key == "/PageMode" && PageMode() != pmNone) || (key == "/PageLayout" && PageLayout() != plNone))
                continue;
            body += FormatEntry(key, SerializeObject(catalogStrings, others->Values(i)));
        }
    }
    EmitBody(CatalogNumber, FrameDictionary(body));
    EmitBody(InfoNumber, SerializeObject(StringEncryptionNumber(InfoNumber), DocInfo()->Dictionary()));
    WritePages();
}

void TqzCustomPDFDocument::WritePages()
{
    DoStatusMessage("Writing Pages");
    std::string kids = "[ ";
    for (const TqzPDFIndirectObject* page : Pages) {
        kids += FormatReference(page->OutputNumber);
        kids += ' ';
    }
    kids += ']';
    std::string body;
    body += FormatEntry("/Type", "/Pages");
    body += FormatEntry("/Count", std::to_string(PageCount()));
    body += FormatEntry("/Kids", kids);
    EmitBody(PagesNumber, FrameDictionary(body));

    WriteUsedObjects();
}

void TqzCustomPDFDocument::WriteUsedObjects()
{
    std::vector<const TqzPDFIndirectObject*> streams;  // the written stream objects, in order
    for (const TqzPDFObjectStore* store : {ObjectStore.get(), SaveObjects.get()}) {
        for (int32_t i = 0; i < store->Count(); ++i) {
            const TqzPDFIndirectObject* obj = store->Items(i);
            if (IsWritten(*obj) && obj->Value != nullptr && obj->Value->IsStream())
                streams.push_back(obj);
        }
    }
    // Encrypted output is encoded on this thread alone: the encryptor is not shared.
    const size_t workers = SaveWorkers() != 0 ? SaveWorkers() : qz::SaveWorkerCount();
    std::optional<qz::OrderedWorkPool> pool;
    if (workers > 1 && streams.size() > 1 && !EncryptionActive())
        pool.emplace(streams.size(), workers, workers * kStreamsAheadPerWorker,
                     [&](size_t k) { return EncodeStreamObject(*streams[k]); });

    const int64_t total = int64_t{ObjectStore->Count()} + SaveObjects->Count();
    int64_t examined = 0;
    size_t nextStream = 0;
    for (const TqzPDFObjectStore* store : {ObjectStore.get(), SaveObjects.get()}) {
        for (int32_t i = 0; i < store->Count(); ++i) {
            const TqzPDFIndirectObject* obj = store->Items(i);
            if (pool && nextStream < streams.size() && streams[nextStream] == obj) {
                WriteEncodedObject(*obj, pool->Take(nextStream));
                ++nextStream;
            } else if (IsWritten(*obj)) {
                WriteIndirectObject(*obj);
            }
            // Its bytes are written: the input's pages that held them need not stay in memory.
            if (const auto* stream = qz::KindCast<TqzPDFStreamObject>(obj->Value.get()); stream && stream->Data)
                stream->Data->ReleaseBorrowedPages();
            ++examined;
            if (OnIOProgress)
                OnIOProgress(this, static_cast<int32_t>(examined * kPercent / total));
            if (OnOperationProgress)
                OnOperationProgress(this, opSave, static_cast<int32_t>(examined), static_cast<int32_t>(total));
        }
    }
}

void TqzCustomPDFDocument::DoStatusMessage(const std::string& message)
{
    if (OnStatusMessage)
        OnStatusMessage(this, message);
}

// Warnings quote bytes of the file, which must not reach a terminal raw.
void TqzCustomPDFDocument::DoWarning(const std::string& warning)
{
    if (HeldWarnings != nullptr)
        HeldWarnings->push_back(warning);
    else if (OnWarning)
        OnWarning(this, qz::PrintableText(warning));
}

bool TqzCustomPDFDocument::IsWritten(const TqzPDFIndirectObject& obj) const
{
    return obj.UseCount > 0 && !qz::IsChainLink(obj) && DuplicateOf.count(&obj) == 0;
}

int32_t TqzCustomPDFDocument::NextOutputNumber()
{
    return ++LastOutputNumber;
}
