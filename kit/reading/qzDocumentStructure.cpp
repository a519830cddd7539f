// The structure walk of a load: the catalog, the page tree with its inherited attributes, and
// the order in which destinations, annotations, the form, the name tree and the outline follow.

#include "qzDocumentReading.h"

#include "CheckedCast.h"
#include "NumberText.h"
#include "qzPDFParsers.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Attributes a page takes from the nearest ancestor that has them, in the order they are
// passed down and appended.
constexpr std::array<std::string_view, 4> kInheritedAttributes = {"/Rotate", "/MediaBox", "/Resources",
                                                                  "/CropBox"};

constexpr const char* kPageTreeLoopMessage = "The page tree refers back to its own node (object %d)";
constexpr const char* kNoPageTreeMessage = "The document catalog has no page tree; read as a document without pages";
constexpr const char* kNotReadingMessage = "No document is being read";
constexpr const char* kNoCatalogMessage = "The trailer names no document catalog (/Root is missing)";

// Catalog entries that loading reads into the document and saving writes anew.
constexpr std::array<std::string_view, 9> kRebuiltCatalogEntries = {
    "/Type", "/Pages", "/Outlines", "/ViewerPreferences", "/Metadata", "/Names", "/AcroForm", "/OpenAction", "/AA"};

TqzPageMode pageModeFromName(const TqzPDFNameObject* name)
{
    if (name != nullptr) {
        for (size_t i = 0; i < std::size(TqzDocumentContents::PageModeNames); ++i) {
            if (name->Name == TqzDocumentContents::PageModeNames[i])
                return static_cast<TqzPageMode>(i);
        }
    }
    return pmNone; // absent or not a mode this program knows
}

TqzPageLayout pageLayoutFromName(const TqzPDFNameObject* name)
{
    if (name != nullptr) {
        for (size_t i = 0; i < std::size(TqzDocumentContents::PageLayoutNames); ++i) {
            if (name->Name == TqzDocumentContents::PageLayoutNames[i])
                return static_cast<TqzPageLayout>(i);
        }
    }
    return plNone;
}

// A node with /Type /Pages, or without a /Type of either kind but with /Kids, is an
// intermediate node; any other node is a page.
bool isIntermediateNode(const TqzPDFDictObject& node)
{
    const auto* type = qz::CheckedCast<TqzPDFNameObject>(node.Lookup("/Type"));
    if (type != nullptr && (type->Name == "/Pages" || type->Name == "/Page"))
        return type->Name == "/Pages";
    return node.Lookup("/Kids") != nullptr;
}

} // namespace

void TqzPDFLoader::ReadStructure()
{
    if (!Reader)
        throw EPDFException(kNotReadingMessage);
    std::unique_ptr<TqzPDFObject> catalogObject;
    // The catalog and the reader go on every path; what loading fetched without keeping goes
    // with them.
    struct EndOfReading {
        TqzPDFLoader& loader;
        std::unique_ptr<TqzPDFObject>& catalog;
        ~EndOfReading()
        {
            catalog.reset();
            loader.EndReading();
        }
    } endOfReading{*this, catalogObject};

    if (Contents.Trailer->InfoReference) {
        if (TqzPDFDictObject* info = FetchDictionary(Contents.Trailer->InfoReference.get()))
            Host->TakeInfo(info->Clone());
    } else if (Contents.Trailer->InfoDictionary) {
        Host->TakeInfo(Contents.Trailer->InfoDictionary->Clone());
    }

    if (Contents.Trailer->RootObjectNumber == -1)
        throw ECrossReferenceError(kNoCatalogMessage);
    catalogObject = qz::ReadObjectAt(*this, Contents.Trailer->RootObjectNumber);
    if (catalogObject == nullptr)
        throw ECrossReferenceError(
            qz::Format(qz::kMissingObjectMessage, {qz::IntToStr(Contents.Trailer->RootObjectNumber)}));
    auto* catalogIndirect = qz::CheckedCast<TqzPDFIndirectObject>(catalogObject.get());
    TqzPDFDictObject* catalog = catalogIndirect ? qz::CheckedCast<TqzPDFDictObject>(catalogIndirect->Value.get())
                                                : nullptr;
    if (catalog == nullptr)
        throw EInvalidCast();
    // A null entry is the same as no entry; the writer puts one where an entry names an object
    // that could not be read.
    for (int32_t i = catalog->Count() - 1; i >= 0; --i)
        if (catalog->Values(i)->IsNull())
            catalog->DeleteAt(i);

    Contents.SetPageMode(pageModeFromName(qz::CheckedCast<TqzPDFNameObject>(catalog->Lookup("/PageMode"))));
    Contents.SetPageLayout(pageLayoutFromName(qz::CheckedCast<TqzPDFNameObject>(catalog->Lookup("/PageLayout"))));

    if (TqzPDFDictObject* preferences = FetchDictionary(catalog->Lookup("/ViewerPreferences")))
        Host->TakeViewerPreferences(preferences->Clone());

    if (TqzPDFObject* metadata = catalog->Lookup("/Metadata")) {
        CollectObject(metadata);
        Contents.Catalog->Metadata = metadata->Clone();
    }

    Host->Progress(10);
    Host->StatusMessage("Traversing Pages...");
    // A document without its page tree still has its other parts; it is written with an empty
    // page tree, as other readers treat it.
    TqzPDFObject* pageTreeEntry = catalog->Lookup("/Pages");
    auto* pageTree = qz::KindCast<TqzPDFIndirectReference>(pageTreeEntry);
    if (pageTreeEntry != nullptr && pageTree == nullptr)
        qz::ReportSkipped(*this, "the page tree (/Pages)", *pageTreeEntry);
    if (pageTree != nullptr && qz::ReadObjectAt(*this, pageTree->ObjectNumber) != nullptr)
        LoadPageTree(pageTree->ObjectNumber, nullptr);
    else
        qz::ReportWarning(*this, kNoPageTreeMessage);
    Host->Progress(75);

    if (TqzPDFObject* dests = catalog->Lookup("/Dests")) {
        Host->StatusMessage("Processing Destinations");
        LoadDestinations(dests);
    }

    Host->Progress(30);
    Host->StatusMessage("Processing Annotations...");
    for (TqzPDFIndirectObject* page : Contents.Pages) {
        const auto* dict = static_cast<TqzPDFDictObject*>(page->Value.get());
        CollectObject(dict->Lookup("/Annots"));
        CollectObject(dict->Lookup("/B"));
    }
    Host->Progress(90);

    if (TqzPDFObject* form = catalog->Lookup("/AcroForm")) {
        LoadAcroForm(form);
        Contents.Catalog->AcroForm = form->Clone();
        Host->StatusMessage("AcroForms Processed");
    }
    if (TqzPDFObject* openAction = catalog->Lookup("/OpenAction")) {
        CollectObject(openAction);
        Contents.Catalog->OpenAction = openAction->Clone();
    }
    if (TqzPDFObject* actions = catalog->Lookup("/AA")) {
        CollectObject(actions);
        Contents.Catalog->AdditionalActions = actions->Clone();
    }
    if (TqzPDFObject* names = catalog->Lookup("/Names")) {
        Host->StatusMessage("Processing Name Tree...");
        LoadNameTree(names);
        Contents.Catalog->Names = names->Clone();
    }
    KeepOtherCatalogEntries(*catalog);

    Host->Progress(60);
    Host->StatusMessage("Reading Outlines...");
    if (catalog->Lookup("/Outlines") != nullptr)
        LoadOutlines(*catalog);
    Host->Progress(100);
}

// Entries the writer does not rebuild (page labels, language, the structure tree of tagged
// PDF, optional content, output intents and whatever else a producer put there) go back out as
// they came in, with everything they reach.
void TqzPDFLoader::KeepOtherCatalogEntries(TqzPDFDictObject& catalog)
{
    auto others = std::make_unique<TqzPDFDictObject>();
    for (int32_t i = 0; i < catalog.Count(); ++i) {
        const std::string& key = catalog.Keys(i)->Name;
        if (std::find(kRebuiltCatalogEntries.begin(), kRebuiltCatalogEntries.end(), key) !=
            kRebuiltCatalogEntries.end())
            continue;
        CollectObject(catalog.Values(i));
        others->Append(catalog.Keys(i)->Clone(), catalog.Values(i)->Clone());
    }
    Contents.Catalog->OtherEntries = std::move(others);
}

// Walks the tree with a stack of its open intermediate nodes rather than by recursion, so a
// deep tree costs heap, not stack. Each intermediate node may be read once: a node met again
// is a tree that loops back (or shares a subtree, which could multiply the work without
// bound), and the load stops with an error. A page listed twice is read twice.
void TqzPDFLoader::LoadPageTree(int32_t objectNumber, const TqzPDFDictObject* inherited)
{
    struct OpenNode {
        std::unique_ptr<TqzPDFIndirectObject> Node;
        TqzPDFArrayObject* Kids;
        int32_t NextKid;
        std::unique_ptr<TqzPDFDictObject> Attributes; // what the node passes down
    };
    std::vector<OpenNode> openNodes;
    std::unordered_set<int32_t> intermediateNodes;

    auto readNode = [&](int32_t number) {
        std::unique_ptr<TqzPDFIndirectObject> node = qz::ReadObjectFollowingChain(*this, number);
        if (!node)
            throw ECrossReferenceError(qz::Format(qz::kMissingObjectMessage, {qz::IntToStr(number)}));
        return node;
    };
    auto loadNode = [&](std::unique_ptr<TqzPDFIndirectObject> node, const TqzPDFDictObject* attributes) {
        const int32_t number = node->ObjectNumber;
        auto* dict = qz::RequiredCast<TqzPDFDictObject>(node->Value.get());
        if (isIntermediateNode(*dict)) {
            if (!intermediateNodes.insert(number).second)
                throw EPDFException(qz::Format(kPageTreeLoopMessage, {qz::IntToStr(number)}));
            TqzPDFArrayObject* kids = FetchArray(dict->Lookup("/Kids"), false);
            auto passedDown = attributes ? attributes->Clone() : std::make_unique<TqzPDFDictObject>();
            for (std::string_view key : kInheritedAttributes) {
                if (TqzPDFObject* value = dict->Lookup(key))
                    passedDown->SetValue(key, value->Clone());
            }
            openNodes.push_back({std::move(node), kids, 0, std::move(passedDown)});
        } else {
            node->MarkUsed();
            TqzPDFIndirectObject* page = Contents.ObjectStore->Add(std::move(node));
            dict->Remove("/Parent");
            if (attributes != nullptr) {
                for (int32_t i = 0; i < attributes->Count(); ++i) {
                    if (dict->IndexOf(attributes->Keys(i)->Name) < 0)
                        dict->Append(attributes->Keys(i)->Clone(), attributes->Values(i)->Clone());
                }
            }
            // Annotations and article beads are collected once every page is known (they point
            // at pages).
            for (int32_t i = 0; i < dict->Count(); ++i) {
                const std::string& key = dict->Keys(i)->Name;
                if (key != "/Annots" && key != "/B")
                    CollectObject(dict->Values(i));
            }
            Contents.Pages.push_back(page);
        }
    };

    loadNode(readNode(objectNumber), inherited);
    while (!openNodes.empty()) {
        OpenNode& open = openNodes.back();
        if (open.Kids == nullptr || open.NextKid >= open.Kids->Count()) {
            openNodes.pop_back(); // intermediate nodes are not kept
            continue;
        }
        TqzPDFObject* kid = open.Kids->Items(open.NextKid++);
        // The attributes stay where they are on the heap when openNodes grows.
        const TqzPDFDictObject* attributes = open.Attributes.get();
        if (auto* direct = qz::KindCast<TqzPDFDictObject>(kid)) {
            // A node written inside /Kids becomes an object of its own, as a page must be.
            loadNode(std::make_unique<TqzPDFIndirectObject>(Contents.DocumentID(),
                                                            Contents.ObjectStore->NextObjectNumber(), 0,
                                                            direct->Clone(), false),
                     attributes);
        } else {
            loadNode(readNode(qz::RequiredCast<TqzPDFIndirectReference>(kid)->ObjectNumber), attributes);
        }
    }
}
