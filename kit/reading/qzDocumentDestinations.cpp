// Named destinations (the catalog's /Dests dictionary and the /Dests name tree), the name tree
// object, and the rewriting of named destinations into explicit ones in outline items and
// actions.

#include "qzDocumentReading.h"

#include "CheckedCast.h"
#include "NumberText.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr const char* kNameTreeLoopMessage = "The name tree refers back to its own node (object %d)";

// The /D entry of a destination dictionary; nullptr when it has none (or one that is not an
// array).
const TqzPDFArrayObject* destinationOfDictionary(const TqzPDFDictObject& dict)
{
    return qz::KindCast<TqzPDFArrayObject>(dict.Lookup("/D"));
}

void addNamedDestination(TqzPDFLoader& loader, std::string name, std::unique_ptr<TqzPDFObject> destination)
{
    loader.Contents.NamedDestinations.push_back({std::move(name), std::move(destination)});
}

// The (key, value) pairs of one name tree leaf's /Names array.
void addNameTreeLeaf(TqzPDFLoader& loader, const TqzPDFArrayObject& pairs)
{
    for (int32_t i = 0; i + 1 < pairs.Count(); i += 2) {
        auto* key = qz::KindCast<TqzPDFStringObject>(pairs.Items(i));
        if (key == nullptr) {
            qz::ReportSkipped(loader, "a name tree key", *pairs.Items(i));
            continue;
        }
        TqzPDFObject* value = pairs.Items(i + 1);
        std::unique_ptr<TqzPDFIndirectObject> valueObject;
        if (auto* ref = qz::KindCast<TqzPDFIndirectReference>(value)) {
            valueObject = qz::ReadObjectAt(loader, ref->ObjectNumber);
            if (!valueObject) {
                addNamedDestination(loader, key->Contents(), std::make_unique<TqzPDFNullObject>());
                continue;
            }
            value = valueObject->Value.get();
            if (!value->IsDictionary() && !value->IsArray()) {
                qz::ReportSkipped(loader, "a named destination", *value);
                continue;
            }
        }
        // A destination dictionary counts whether it is written in the leaf or by reference.
        if (auto* dict = qz::KindCast<TqzPDFDictObject>(value)) {
            if (const TqzPDFArrayObject* array = destinationOfDictionary(*dict))
                addNamedDestination(loader, key->Contents(), array->Clone());
        } else if (auto* array = qz::KindCast<TqzPDFArrayObject>(value)) {
            addNamedDestination(loader, key->Contents(), array->Clone());
        } else if (value->IsNull()) {
            addNamedDestination(loader, key->Contents(), std::make_unique<TqzPDFNullObject>());
        }
    }
}

} // namespace

// Looked up through a hash index rather than by bisection: a /Dests dictionary lists its names
// in file order, and a bisection over unsorted names would miss some of them, leaving links
// that name a destination which the written file no longer has. The index catches up with the
// table whenever entries were added since its last use; the first entry of a name is found.
std::unique_ptr<TqzPDFObject> TqzPDFLoader::FindNamedDestination(const std::string& name)
{
    LoadingState& loading = Loading();
    if (loading.IndexedDestinations > Contents.NamedDestinations.size()) {
        loading.DestinationIndex.clear();
        loading.IndexedDestinations = 0;
    }
    for (; loading.IndexedDestinations < Contents.NamedDestinations.size(); ++loading.IndexedDestinations)
        loading.DestinationIndex.emplace(Contents.NamedDestinations[loading.IndexedDestinations].Name,
                                         loading.IndexedDestinations);
    auto found = loading.DestinationIndex.find(name);
    if (found == loading.DestinationIndex.end() || Contents.NamedDestinations[found->second].Name != name)
        return nullptr;
    return Contents.NamedDestinations[found->second].Destination->Clone();
}

void TqzPDFLoader::LoadDestinations(TqzPDFObject* destsEntry)
{
    TqzPDFDictObject* dests = FetchDictionaryOrSkip(destsEntry, "the catalog's /Dests");
    if (dests == nullptr)
        return; // no object at this number: there are no named destinations to read

    for (int32_t i = 0; i < dests->Count(); ++i) {
        TqzPDFObject* value = dests->Values(i);
        std::unique_ptr<TqzPDFIndirectObject> entryObject;
        if (auto* ref = qz::KindCast<TqzPDFIndirectReference>(value)) {
            entryObject = qz::ReadObjectAt(*this, ref->ObjectNumber);
            if (!entryObject)
                continue; // a destination that is not in the file names nothing
            value = entryObject->Value.get();
        }
        std::unique_ptr<TqzPDFObject> destination;
        if (auto* dict = qz::KindCast<TqzPDFDictObject>(value)) {
            const TqzPDFArrayObject* array = destinationOfDictionary(*dict);
            if (array == nullptr)
                continue; // a destination dictionary without /D names nothing
            destination = array->Clone();
        } else if (auto* array = qz::KindCast<TqzPDFArrayObject>(value)) {
            destination = array->Clone();
        } else {
            qz::ReportSkipped(*this, "a named destination", *value);
            continue;
        }
        addNamedDestination(*this, dests->Keys(i)->BareName(), std::move(destination));
    }
}

void TqzPDFLoader::LoadNameTree(TqzPDFObject* namesEntry)
{
    // The names dictionary itself is kept, whether it stands in the catalog or on its own.
    TqzPDFDictObject* names = qz::KindCast<TqzPDFDictObject>(namesEntry);
    if (auto* ref = qz::KindCast<TqzPDFIndirectReference>(namesEntry)) {
        TqzPDFIndirectObject* registered = Contents.ObjectStore->Find(ref);
        if (registered == nullptr)
            registered = RegisterObject(ref->ObjectNumber);
        if (registered == nullptr)
            return; // the catalog's /Names refers to no object: there is nothing to walk
        names = qz::KindCast<TqzPDFDictObject>(registered->Value.get());
        namesEntry = registered->Value.get();
    }
    if (names == nullptr) {
        qz::ReportSkipped(*this, "the names dictionary (/Names)", *namesEntry);
        return;
    }

    if (TqzPDFObject* dests = names->Lookup("/Dests")) {
        if (TqzPDFDictObject* root = FetchDictionaryOrSkip(dests, "the /Dests name tree"))
            LoadNameTreeNode(root);
    }
    CollectObject(names);
}

// Goes down the /Kids of the tree with a stack of open nodes rather than by recursion; a node
// met a second time (a tree that loops back) stops the load with an error.
void TqzPDFLoader::LoadNameTreeNode(TqzPDFDictObject* node)
{
    struct OpenNode {
        std::unique_ptr<TqzPDFIndirectObject> Object; // nullptr for the node given
        TqzPDFArrayObject* Kids;
        int32_t NextKid;
    };
    std::vector<OpenNode> openNodes;
    std::unordered_set<int32_t> nodesRead;

    auto enterNode = [&](TqzPDFDictObject* dict, std::unique_ptr<TqzPDFIndirectObject> object) {
        if (TqzPDFObject* kids = dict->Lookup("/Kids")) {
            if (auto* array = qz::KindCast<TqzPDFArrayObject>(kids))
                openNodes.push_back({std::move(object), array, 0});
            else
                qz::ReportSkipped(*this, "a name tree node's /Kids", *kids);
        } else if (TqzPDFObject* leaf = dict->Lookup("/Names")) {
            if (auto* array = qz::KindCast<TqzPDFArrayObject>(leaf))
                addNameTreeLeaf(*this, *array);
            else
                qz::ReportSkipped(*this, "a name tree node's /Names", *leaf);
        }
    };

    enterNode(node, nullptr);
    while (!openNodes.empty()) {
        OpenNode& open = openNodes.back();
        if (open.NextKid >= open.Kids->Count()) {
            openNodes.pop_back();
            continue;
        }
        TqzPDFObject* kid = open.Kids->Items(open.NextKid++);
        if (auto* direct = qz::KindCast<TqzPDFDictObject>(kid)) {
            enterNode(direct, nullptr); // a node written inside its parent cannot loop
            continue;
        }
        auto* kidRef = qz::KindCast<TqzPDFIndirectReference>(kid);
        if (kidRef == nullptr) {
            qz::ReportSkipped(*this, "a name tree kid", *kid);
            continue;
        }
        if (!nodesRead.insert(kidRef->ObjectNumber).second)
            throw EPDFException(qz::Format(kNameTreeLoopMessage, {qz::IntToStr(kidRef->ObjectNumber)}));
        std::unique_ptr<TqzPDFIndirectObject> kidObject = qz::ReadObjectFollowingChain(*this, kidRef->ObjectNumber);
        if (!kidObject)
            continue; // a kid that is not in the file holds no names
        auto* kidNode = qz::KindCast<TqzPDFDictObject>(kidObject->Value.get());
        if (kidNode == nullptr) {
            qz::ReportSkipped(*this, "a name tree kid", *kidObject->Value);
            continue;
        }
        enterNode(kidNode, std::move(kidObject));
    }
}

// A string is looked up by its contents, a name by its bare name; a name found nowhere stays as
// it is. An explicit destination (an array, as a /Dest given by reference may hold) and a null
// stay as well.
std::unique_ptr<TqzPDFObject> TqzPDFLoader::ResolveDestination(const TqzPDFObject& value)
{
    std::unique_ptr<TqzPDFObject> found;
    if (auto* string = qz::KindCast<TqzPDFStringObject>(&value))
        found = FindNamedDestination(string->Contents());
    else if (auto* name = qz::KindCast<TqzPDFNameObject>(&value))
        found = FindNamedDestination(name->BareName());
    else if (!value.IsArray() && !value.IsNull())
        throw EUnexpectedError("Unexpected Error");
    return found ? std::move(found) : value.Clone();
}

void qz::ResolveDestinationEntry(TqzPDFLoader& loader, TqzPDFDictObject& dict, std::string_view key)
{
    TqzPDFObject* value = dict.Lookup(key);
    if (value == nullptr || value->IsArray())
        return;
    if (auto* ref = qz::KindCast<TqzPDFIndirectReference>(value)) {
        std::unique_ptr<TqzPDFObject> loaded = loader.LoadValue(*ref);
        dict.SetValue(key, loader.ResolveDestination(*loaded));
    } else {
        dict.SetValue(key, loader.ResolveDestination(*value));
    }
}

void TqzPDFLoader::CollectAction(TqzPDFDictObject& action)
{
    qz::ResolveDestinationEntry(*this, action, "/D");
    if (TqzPDFObject* uri = action.Lookup("/URI"))
        CollectObject(uri);
    if (action.Lookup("/S") != nullptr) {
        for (std::string_view key : {"/F", "/D", "/Win"}) {
            if (TqzPDFObject* value = action.Lookup(key))
                CollectObject(value);
        }
    }
    if (TqzPDFObject* script = action.Lookup("/JavaScript"))
        CollectObject(script);
}
