// Loading the outline (bookmarks) into a tree of TqzPDFOutline items.

#include "qzDocumentReading.h"

#include "CheckedCast.h"
#include "NumberText.h"

#include <array>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr const char* kOutlineLoopWarning =
    "The outline refers back to an item already read (object %d); the outline ends there";

// Links that loading turns into the tree's own links; saving writes new ones.
constexpr std::array<std::string_view, 4> kLinkEntries = {"/Parent", "/Prev", "/Count", "/Last"};

// The object number behind a /First or /Next entry, or 0 when the entry is absent.
int32_t linkedItem(const TqzPDFDictObject& dict, std::string_view key)
{
    TqzPDFObject* value = dict.Lookup(key);
    if (value == nullptr)
        return 0;
    auto* ref = qz::CheckedCast<TqzPDFIndirectReference>(value);
    return ref->ObjectNumber;
}

// The items from first on in the outline's order: an item, its children, then its next sibling.
std::vector<TqzPDFOutline*> itemsInOrder(TqzPDFOutline* first)
{
    std::vector<TqzPDFOutline*> order;
    std::vector<TqzPDFOutline*> pending;
    if (first != nullptr)
        pending.push_back(first);
    while (!pending.empty()) {
        TqzPDFOutline* item = pending.back();
        pending.pop_back();
        order.push_back(item);
        if (item->Next)
            pending.push_back(item->Next.get());
        if (item->FirstChild)
            pending.push_back(item->FirstChild.get());
    }
    return order;
}

} // namespace

TqzPDFOutline* TqzPDFLoader::LoadOutlines(const TqzPDFDictObject& catalog)
{
    TqzPDFObject* entry = catalog.Lookup("/Outlines");
    if (auto* direct = qz::KindCast<TqzPDFDictObject>(entry)) {
        // A root written inside the catalog: its items are read as usual, and saving gives the
        // root a number of its own.
        Contents.OutlineRoot = std::make_unique<TqzPDFOutline>(Host->Document(), Contents.DocumentID(), 0, 0, nullptr);
        if (const int32_t first = linkedItem(*direct, "/First"))
            Contents.OutlineRoot->FirstChild = LoadOutlineItem(first, Contents.OutlineRoot.get(), nullptr);
        return Contents.OutlineRoot.get();
    }
    auto* root = qz::RequiredCast<TqzPDFIndirectReference>(entry);
    Contents.OutlineRoot = LoadOutlineItem(root->ObjectNumber, nullptr, nullptr);
    return Contents.OutlineRoot.get();
}

// Reads the item at objectNumber with its children and its following siblings, each item once.
// A sibling chain is read to its end before any item's children, as other readers walk it, so
// a link back to an item already read (a loop, or a /First that leads into a chain above) is
// cut there and every item of the chain before it keeps its place. The pending links wait on a
// stack instead of in nested calls, so a long sibling chain or a deep outline does not use up
// the stack.
std::unique_ptr<TqzPDFOutline> TqzPDFLoader::LoadOutlineItem(int32_t objectNumber, TqzPDFOutline* parent,
                                                                     TqzPDFOutline* prev)
{
    struct PendingItem {
        int32_t ObjectNumber;
        TqzPDFOutline* Parent;
        TqzPDFOutline* Prev;
        std::unique_ptr<TqzPDFOutline>* Slot; // where the new item hangs
    };
    std::unique_ptr<TqzPDFOutline> first;
    std::vector<PendingItem> pending{{objectNumber, parent, prev, &first}};
    std::unordered_set<int32_t> itemsRead;

    while (!pending.empty()) {
        const PendingItem task = pending.back();
        pending.pop_back();
        if (!itemsRead.insert(task.ObjectNumber).second) {
            // The items read so far stay; the link that leads back is dropped.
            qz::ReportWarning(*this, qz::Format(kOutlineLoopWarning, {qz::IntToStr(task.ObjectNumber)}));
            continue;
        }

        std::unique_ptr<TqzPDFIndirectObject> read = qz::ReadObjectFollowingChain(*this, task.ObjectNumber);
        if (!read)
            continue; // an item that is not in the file ends its chain
        auto item = std::make_unique<TqzPDFOutline>(Host->Document(), read->DocumentID, read->ObjectNumber,
                                                    read->Generation, std::move(read->Value));
        read.reset();
        TqzPDFDictObject* dict = qz::RequiredCast<TqzPDFDictObject>(item->Value.get());
        item->Parent = task.Parent;
        item->Prev = task.Prev;
        const int32_t firstChild = linkedItem(*dict, "/First");
        dict->Remove("/First");
        const int32_t nextSibling = linkedItem(*dict, "/Next");
        dict->Remove("/Next");

        TqzPDFOutline* placed = item.get();
        *task.Slot = std::move(item);
        // Last in, first out: the next sibling is read before the children.
        if (firstChild != 0)
            pending.push_back({firstChild, placed, nullptr, &placed->FirstChild});
        if (nextSibling != 0)
            pending.push_back({nextSibling, task.Parent, placed, &placed->Next});
    }
    for (TqzPDFOutline* item : itemsInOrder(first.get()))
        TakeInOutlineItem(*item);
    return first;
}

// An item's own entries, once the tree stands: what they reach is collected, item by item in
// the outline's order (an item, its children, then its next sibling), so that the objects are
// written in that order.
void TqzPDFLoader::TakeInOutlineItem(TqzPDFOutline& item)
{
    TqzPDFDictObject* dict = item.Dictionary();
    if (auto* count = qz::KindCast<TqzPDFIntegerObject>(dict->Lookup("/Count")))
        item.Closed = count->Value < 0;
    if (TqzPDFObject* title = dict->Lookup("/Title"); title != nullptr && !title->IsString()) {
        dict->SetValue("/Title", FetchString(title)->Clone());
    }
    qz::ResolveDestinationEntry(*this, *dict, "/Dest");
    if (TqzPDFObject* action = dict->Lookup("/A")) {
        if (auto* ref = qz::KindCast<TqzPDFIndirectReference>(action)) {
            std::unique_ptr<TqzPDFObject> loaded = LoadValue(*ref);
            CollectAction(*qz::CheckedCast<TqzPDFDictObject>(loaded.get()));
            dict->SetValue("/A", std::move(loaded)); // the action now stands in the item
        } else if (auto* actionDict = qz::KindCast<TqzPDFDictObject>(action)) {
            CollectAction(*actionDict);
        } else {
            throw EUnexpectedError("Unexpected Error");
        }
    }
    for (std::string_view key : kLinkEntries)
        dict->Remove(key);
    // What the item's other entries reach (a structure element, say) is written with it.
    for (int32_t i = 0; i < dict->Count(); ++i) {
        const std::string& key = dict->Keys(i)->Name;
        if (key != "/Title" && key != "/Dest" && key != "/A")
            CollectObject(dict->Values(i));
    }
    if (dict->Count() == 0)
        item.Value.reset();
}
