// Rebuilding the outline (bookmarks) at every save: fresh dictionaries with new links for the
// items that are still wanted, put into the save's own object store after the loaded objects.
//
// The tree is walked with an explicit stack, so a long sibling chain or a deep outline cannot
// exhaust the call stack. The objects come out in this order: an item's following siblings (with
// their subtrees) first, then the item's children, then the item itself; the root comes last.

#include "qzPDFWriter.h"

#include "qzCstPDFDoc.h"

#include "qzPDFObjects.h"
#include "qzPDFOutline.h"
#include "qzPDFTypes.h"
#include "qzPDFUtils.h"

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

constexpr std::string_view kOutlineDestinationWarning = "Expected Page Indirect Reference in Outline Destination!";

// Entries an item's dictionary gets from the rebuilding itself: its links, and the entries taken
// over one by one.
constexpr std::array<std::string_view, 11> kBuiltItemEntries = {
    "/Dest", "/Title", "/C", "/F", "/A", "/Parent", "/Prev", "/Next", "/First", "/Last", "/Count"};

struct TqzKeptOutlineItem {
    TqzPDFOutline* Item;
    std::unique_ptr<TqzPDFDictObject> Dictionary;
    bool ChildrenBuilt = false;
};

// The rebuilt item goes into the save's store under the item's own identity, marked used.
void storeOutlineItem(TqzPDFObjectStore& store, TqzKeptOutlineItem& kept)
{
    const TqzPDFOutline& item = *kept.Item;
    store.Add(std::make_unique<TqzPDFIndirectObject>(item.DocumentID, item.ObjectNumber, item.Generation,
                                                     std::move(kept.Dictionary), true));
}

}  // namespace

// The items of one level (the children of Parent) that are written, with their dictionaries
// waiting for their children's links.
struct TqzOutlineLevel {
    TqzPDFOutline* Parent = nullptr;
    std::vector<TqzKeptOutlineItem> Kept;
    size_t Pending = 0;  // kept items, counted from the end, not yet stored
    // The items of this level and below that show while the parent is open: each kept item,
    // and the visible items under each open one.
    int32_t Visible = 0;
    std::unique_ptr<TqzPDFIndirectReference> First;
    std::unique_ptr<TqzPDFIndirectReference> Last;
};

// The rebuilt items share the save with the loaded objects, and references are matched by
// identity, so no two of them may have the same one. A damaged file can give an item the identity
// of another object (an entry that leads to an object numbered otherwise), or two items the same;
// such an item takes a new number, as does an item that was never in a file, and keeps it.
void TqzPDFWriter::GiveOutlineItemsOwnIdentities()
{
    using Identity = std::tuple<int32_t, int32_t, uint16_t>;
    std::set<Identity> taken;
    auto isFree = [&](const Identity& identity) {
        const auto [documentID, number, generation] = identity;
        return number != 0 && Document.ObjectStore->Find(documentID, number, generation) == nullptr &&
               taken.insert(identity).second;
    };
    std::vector<TqzPDFOutline*> stack{Document.OutlineRoot.get()};
    while (!stack.empty()) {
        TqzPDFOutline& item = *stack.back();
        stack.pop_back();
        if (item.FirstChild)
            stack.push_back(item.FirstChild.get());
        if (item.Next)
            stack.push_back(item.Next.get());
        // The root of an outline given directly in the catalog has no number, and needs none.
        if (&item == Document.OutlineRoot.get() && item.ObjectNumber == 0)
            continue;
        Identity identity{item.DocumentID, item.ObjectNumber, item.Generation};
        while (!isFree(identity))
            identity = {Document.DocumentID(), Document.ObjectStore->NextObjectNumber(), 0};
        std::tie(item.DocumentID, item.ObjectNumber, item.Generation) = identity;
    }
}

void TqzPDFWriter::BuildOutlines()
{
    if (!Document.OutlineRoot)
        return;
    GiveOutlineItemsOwnIdentities();
    auto root = std::make_unique<TqzPDFDictObject>();
    int32_t count = 0;
    if (Document.OutlineRoot->FirstChild) {
        std::vector<std::unique_ptr<TqzOutlineLevel>> levels;
        levels.push_back(StartOutlineLevel(Document.OutlineRoot.get()));
        while (true) {
            TqzOutlineLevel& level = *levels.back();
            if (level.Pending == 0) {
                std::unique_ptr<TqzOutlineLevel> done = std::move(levels.back());
                levels.pop_back();
                if (levels.empty()) {
                    root->AddValue("/First", std::move(done->First));
                    root->AddValue("/Last", std::move(done->Last));
                    count = done->Visible;
                    break;
                }
                TqzOutlineLevel& parentLevel = *levels.back();
                TqzKeptOutlineItem& parent = parentLevel.Kept[parentLevel.Pending - 1];
                parent.Dictionary->AddValue("/First", std::move(done->First));
                parent.Dictionary->AddValue("/Last", std::move(done->Last));
                // A closed item counts, negated, what opening it would show.
                parent.Dictionary->AddInteger("/Count", parent.Item->Closed ? -done->Visible : done->Visible);
                if (!parent.Item->Closed)
                    parentLevel.Visible += done->Visible;
                storeOutlineItem(*FSaveObjects, parent);
                --parentLevel.Pending;
                continue;
            }
            TqzKeptOutlineItem& kept = level.Kept[level.Pending - 1];
            if (kept.Item->FirstChild && !kept.ChildrenBuilt) {
                kept.ChildrenBuilt = true;
                levels.push_back(StartOutlineLevel(kept.Item));
                continue;
            }
            storeOutlineItem(*FSaveObjects, kept);
            --level.Pending;
        }
    }
    root->AddInteger("/Count", count);
    const TqzPDFOutline& outlineRoot = *Document.OutlineRoot;
    FSaveObjects->Add(std::make_unique<TqzPDFIndirectObject>(outlineRoot.DocumentID, outlineRoot.ObjectNumber,
                                                             outlineRoot.Generation, std::move(root), true));
    Document.Catalog->Outlines = MakeReference(outlineRoot);
}

std::unique_ptr<TqzOutlineLevel> TqzPDFWriter::StartOutlineLevel(TqzPDFOutline* parent)
{
    auto level = std::make_unique<TqzOutlineLevel>();
    level->Parent = parent;
    TqzPDFOutline* previous = nullptr;
    TqzPDFOutline* lastInChain = nullptr;
    for (TqzPDFOutline* item = parent->FirstChild.get(); item != nullptr; item = item->Next.get()) {
        lastInChain = item;
        std::unique_ptr<TqzPDFDictObject> dict = BuildOutlineItem(*parent, previous, *item);
        if (!dict)
            continue;
        level->Kept.push_back(TqzKeptOutlineItem{item, std::move(dict)});
        previous = item;
    }
    // An item followed only by dropped items points at the last of them, which is written null.
    for (size_t i = 0; i < level->Kept.size(); ++i) {
        const TqzKeptOutlineItem& kept = level->Kept[i];
        if (kept.Item->Next) {
            const TqzPDFOutline* next = i + 1 < level->Kept.size() ? level->Kept[i + 1].Item : lastInChain;
            kept.Dictionary->AddValue("/Next", MakeReference(*next));
        }
    }
    // The level's last link names its last written item, so that the outline stays walkable in
    // both directions even when the items after it were dropped.
    const TqzPDFOutline* first = level->Kept.empty() ? lastInChain : level->Kept.front().Item;
    const TqzPDFOutline* last = level->Kept.empty() ? lastInChain : level->Kept.back().Item;
    level->First = MakeReference(*first);
    level->Last = MakeReference(*last);
    level->Pending = level->Kept.size();
    level->Visible = static_cast<int32_t>(level->Kept.size());
    return level;
}

std::unique_ptr<TqzPDFDictObject> TqzPDFWriter::BuildOutlineItem(const TqzPDFOutline& parent,
                                                                         const TqzPDFOutline* previous,
                                                                         TqzPDFOutline& item)
{
    auto dict = std::make_unique<TqzPDFDictObject>();
    const TqzPDFDictObject* entries = item.Dictionary();
    if (entries != nullptr) {
        if (const TqzPDFObject* dest = entries->Lookup("/Dest")) {
            if (const auto* explicitDest = qz::KindCast<TqzPDFArrayObject>(dest)) {
                const TqzPDFObject* page = explicitDest->Items(0);
                if (page != nullptr && page->IsIndirectReference()) {
                    const TqzPDFIndirectObject* target = Document.ObjectStore->Find(page);
                    if (target != nullptr && target->UseCount == 0) {
                        // The page is not written, so neither is the item nor anything under it.
                        item.FirstChild.reset();
                        return nullptr;
                    }
                } else if (page != nullptr && !page->IsNull()) {
                    DoWarning(std::string(kOutlineDestinationWarning));
                }
            }
            dict->AddValue("/Dest", dest->Clone());
        }
        if (const TqzPDFObject* title = entries->Lookup("/Title"))
            dict->AddValue("/Title", title->Clone());
        if (TqzPDFObject* colour = entries->Lookup("/C")) {
            if (const TqzPDFArrayObject* components = Document.ObjectStore->ResolveArray(colour))
                dict->AddValue("/C", components->Clone());
        }
        if (const TqzPDFObject* style = entries->Lookup("/F"))
            dict->AddValue("/F", style->Clone());
        if (const TqzPDFObject* action = entries->Lookup("/A"))
            dict->AddValue("/A", action->Clone());
        // Whatever else the item holds (a structure element, a producer's own keys) goes along.
        for (int32_t i = 0; i < entries->Count(); ++i) {
            const std::string& key = entries->Keys(i)->Name;
            if (std::find(kBuiltItemEntries.begin(), kBuiltItemEntries.end(), key) == kBuiltItemEntries.end())
                dict->AddValue(key, entries->Values(i)->Clone());
        }
    }
    dict->AddValue("/Parent", MakeReference(parent));
    if (previous != nullptr)
        dict->AddValue("/Prev", MakeReference(*previous));
    return dict;
}

