// The save pipeline: which objects are written, their new numbers, the regenerated catalog,
// information dictionary and page tree, and the order in which everything reaches the file.

#include "qzPDFWriter.h"

#include "qzCstPDFDoc.h"

#include "CheckedCast.h"
#include "qzClasses.h"
#include "qzPDFInfo.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzReferenceChain.h"
#include "qzPDFViewerPreferences.h"

#include <optional>
#include <utility>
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

TqzPDFWriter::TqzPDFWriter(TqzCustomPDFDocument& document, TqzWriteOnlyFilter& output, std::string spillDirectory,
                           std::vector<TqzStreamRewriter*> rewriters)
    : Document(document),
      OutputFilter(output),
      SpillDirectory(std::move(spillDirectory)),
      LineEnd(document.ObjectStreams() ? "\n" : "\r\n"),
      FSaveObjects(std::make_unique<TqzPDFObjectStore>()),
      HeldMemory(document.MemoryBudget() / 3),
      WorkMemory(document.MemoryBudget() - document.MemoryBudget() / 3),
      FRewriters(std::move(rewriters))
{
}

TqzPDFWriter::~TqzPDFWriter() = default;

void TqzPDFWriter::WriteDocument()
{
    Document.DocInfo()->SetProducer(kProducer);
    if (Document.EncryptionActive() && !Document.Encryptor)
        Document.CreateEncryptor();

    Document.DoStatusMessage("Building Outlines...");
    BuildOutlines();

    Document.DoStatusMessage("Building Objects...");
    if (Document.ObjectStreams())
        FindDuplicateObjects();
    for (TqzStreamRewriter* rewriter : FRewriters) {
        rewriter->Prepare(*this);
        // An object joined into another is written as that one, and so are its duplicates.
        const TqzDuplicateObjects joined = rewriter->Joined();
        for (auto& [duplicate, written] : DuplicateOf)
            if (const auto into = joined.find(written); into != joined.end())
                written = into->second;
        for (const auto& [object, into] : joined) {
            const auto written = DuplicateOf.find(into);
            DuplicateOf[object] = written != DuplicateOf.end() ? written->second : into;
        }
    }
    NumberWrittenObjects();
    // A duplicate is written as the object it repeats.
    for (int32_t i = 0; !DuplicateOf.empty() && i < Document.ObjectStore->Count(); ++i) {
        TqzPDFIndirectObject* obj = Document.ObjectStore->Items(i);
        if (const auto found = DuplicateOf.find(obj); found != DuplicateOf.end())
            obj->OutputNumber = found->second->OutputNumber;
    }

    WriteHeader();
    WriteCatalog();
    Document.DoStatusMessage("Writing Cross-Reference Table");
    WriteXRefAndTrailer();
    FlushOutput();
}

void TqzPDFWriter::WriteCatalog()
{
    const int32_t catalogStrings = Document.StringEncryptionNumber(CatalogNumber);
    std::string body;
    body += FormatEntry("/Type", "/Catalog");
    body += FormatEntry("/Pages", FormatReference(PagesNumber));
    if (Document.Catalog->Metadata)
        body += FormatEntry("/Metadata", SerializeObject(catalogStrings, Document.Catalog->Metadata.get()));
    body += FormatEntry("/PageMode", catalogName(Document.PageModeNames, Document.PageMode()));
    body += FormatEntry("/PageLayout", catalogName(Document.PageLayoutNames, Document.PageLayout()));
    body += FormatEntry("/Names", SerializeObject(catalogStrings, Document.Catalog->Names.get()));
    body += FormatEntry("/Outlines", SerializeObject(catalogStrings, Document.Catalog->Outlines.get()));
    body += FormatEntry("/ViewerPreferences", Document.ViewerPreferences()->Serialize());
    body += FormatEntry("/AcroForm", SerializeObject(catalogStrings, Document.Catalog->AcroForm.get()));
    body += FormatEntry("/OpenAction", SerializeObject(catalogStrings, Document.Catalog->OpenAction.get()));
    body += FormatEntry("/AA", SerializeObject(catalogStrings, Document.Catalog->AdditionalActions.get()));
    if (const TqzPDFDictObject* others = Document.Catalog->OtherEntries.get()) {
        for (int32_t i = 0; i < others->Count(); ++i) {
            const std::string& key = others->Keys(i)->Name;
            // The document's own page mode and layout, when set, stand above.
            if ((key == "/PageMode" && Document.PageMode() != pmNone) ||
                (key == "/PageLayout" && Document.PageLayout() != plNone))
                continue;
            body += FormatEntry(key, SerializeObject(catalogStrings, others->Values(i)));
        }
    }
    EmitBody(CatalogNumber, FrameDictionary(body));
    EmitBody(InfoNumber,
             SerializeObject(Document.StringEncryptionNumber(InfoNumber), Document.DocInfo()->Dictionary()));
    WritePages();
}

void TqzPDFWriter::WritePages()
{
    Document.DoStatusMessage("Writing Pages");
    std::string kids = "[ ";
    for (const TqzPDFIndirectObject* page : Document.Pages) {
        kids += FormatReference(page->OutputNumber);
        kids += ' ';
    }
    kids += ']';
    std::string body;
    body += FormatEntry("/Type", "/Pages");
    body += FormatEntry("/Count", std::to_string(Document.PageCount()));
    body += FormatEntry("/Kids", kids);
    EmitBody(PagesNumber, FrameDictionary(body));

    WriteUsedObjects();
}

void TqzPDFWriter::WriteUsedObjects()
{
    std::vector<const TqzPDFIndirectObject*> streams;  // the written stream objects, in order
    for (const TqzPDFObjectStore* store : {Document.ObjectStore.get(), FSaveObjects.get()}) {
        for (int32_t i = 0; i < store->Count(); ++i) {
            const TqzPDFIndirectObject* obj = store->Items(i);
            if (IsWritten(*obj) && obj->Value != nullptr && obj->Value->IsStream())
                streams.push_back(obj);
        }
    }
    // Encrypted output is encoded on this thread alone: the encryptor is not shared.
    const size_t workers = Document.SaveWorkers() != 0 ? Document.SaveWorkers() : qz::SaveWorkerCount();
    // Each stream is planned in file order, on whichever worker encodes it: the plans, and so the
    // bytes written, are those of a serial save.
    std::vector<StreamPlan> plans(streams.size());
    std::optional<qz::OrderedWorkPool> pool;
    if (workers > 1 && streams.size() > 1 && !Document.EncryptionActive())
        pool.emplace(
            streams.size(), workers, workers * kStreamsAheadPerWorker,
            [&](size_t k) { return EncodeStreamObject(*streams[k], plans[k]); },
            [&](size_t k) { plans[k] = PlanStream(*qz::CheckedCast<TqzPDFStreamObject>(streams[k]->Value.get())); });

    const int64_t total = int64_t{Document.ObjectStore->Count()} + FSaveObjects->Count();
    int64_t examined = 0;
    size_t nextStream = 0;
    for (const TqzPDFObjectStore* store : {Document.ObjectStore.get(), FSaveObjects.get()}) {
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
            if (Document.OnIOProgress)
                Document.OnIOProgress(&Document, static_cast<int32_t>(examined * kPercent / total));
            if (Document.OnOperationProgress)
                Document.OnOperationProgress(&Document, opSave, static_cast<int32_t>(examined),
                                             static_cast<int32_t>(total));
        }
    }
}

// Warnings quote bytes of the file, which must not reach a terminal raw.
void TqzPDFWriter::DoWarning(const std::string& warning)
{
    if (HeldWarnings != nullptr)
        HeldWarnings->push_back(warning);
    else if (Document.OnWarning)
        Document.OnWarning(&Document, qz::PrintableText(warning));
}

// Packed output numbers the objects of its object streams first, in the order they are packed,
// and the objects written on their own after them: the rows of the cross-reference stream then
// come in two even runs, which its predictor turns into little but zeros, where rows of both
// kinds taking turns compress several times worse.
void TqzPDFWriter::NumberWrittenObjects()
{
    const auto numberEach = [this](bool packed) {
        for (const TqzPDFObjectStore* store : {Document.ObjectStore.get(), FSaveObjects.get()}) {
            for (int32_t i = 0; i < store->Count(); ++i) {
                TqzPDFIndirectObject* obj = store->Items(i);
                if (IsWritten(*obj) && GoesIntoObjectStream(*obj) == packed)
                    obj->OutputNumber = NextOutputNumber();
            }
        }
    };
    numberEach(true);
    numberEach(false);
}

bool TqzPDFWriter::IsWritten(const TqzPDFIndirectObject& obj) const
{
    return obj.UseCount > 0 && !qz::IsChainLink(obj) && DuplicateOf.count(&obj) == 0;
}

int32_t TqzPDFWriter::NextOutputNumber()
{
    return ++FLastOutputNumber;
}
