// Duplicate removal for packed output: objects whose written form is the same (fonts, images and
// content streams repeated across the pages of merged documents) are written once, and every
// reference is pointed at that one.
//
// Two objects are the same when their values are, with each reference standing for the class of
// the object it names (and an XObject's obsolete /Name left out). Classes are given bottom up: an object is classed once everything it
// refers to is, so each object is looked at once. Objects on a reference cycle, and pages (a page
// tree never lists one object twice), stay in classes of their own.

#include "qzPDFWriter.h"

#include "qzCstPDFDoc.h"

#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzReferenceChain.h"

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The objects value refers to, chain links followed.
void collectTargets(const TqzPDFObjectStore& store, const TqzPDFObject* value,
                    std::vector<TqzPDFIndirectObject*>& targets)
{
    std::vector<const TqzPDFObject*> open{value};
    while (!open.empty()) {
        const TqzPDFObject* item = open.back();
        open.pop_back();
        if (item == nullptr)
            continue;
        switch (item->Kind()) {
        case okArray: {
            const auto* array = static_cast<const TqzPDFArrayObject*>(item);
            for (int32_t i = 0; i < array->Count(); ++i)
                open.push_back(array->Items(i));
            break;
        }
        case okDictionary: {
            const auto* dict = static_cast<const TqzPDFDictObject*>(item);
            for (int32_t i = 0; i < dict->Count(); ++i)
                open.push_back(dict->Values(i));
            break;
        }
        case okStream:
            open.push_back(static_cast<const TqzPDFStreamObject*>(item)->Dictionary.get());
            break;
        case okIndirectReference: {
            TqzPDFIndirectObject* target =
                qz::EndOfReferenceChain(store.Find(item), [&store](const TqzPDFObject* link) { return store.Find(link); },
                                        [](const TqzPDFIndirectObject&) { return nullptr; });
            if (target != nullptr)
                targets.push_back(target);
            break;
        }
        default:
            break;
        }
    }
}

// An image or form XObject's /Name is the resource name it was once drawn under, which readers
// ignore since PDF 1.1: producers that embed one picture on several pages give each copy its own.
bool namesNothing(const TqzPDFDictObject& dict)
{
    if (dict.IndexOf("/Name") < 0)
        return false;
    const auto* subtype = qz::KindCast<TqzPDFNameObject>(dict.Lookup("/Subtype"));
    return subtype != nullptr && (subtype->Name == "/Image" || subtype->Name == "/Form");
}

}  // namespace

void TqzPDFWriter::FindDuplicateObjects()
{
    DuplicateOf.clear();
    std::vector<TqzPDFIndirectObject*> written;
    for (int32_t i = 0; i < Document.ObjectStore->Count(); ++i) {
        TqzPDFIndirectObject* obj = Document.ObjectStore->Items(i);
        obj->OutputNumber = 0;  // stands for the object's class while classes are given
        if (obj->UseCount > 0 && !qz::IsChainLink(*obj) && obj->Value != nullptr)
            written.push_back(obj);
    }
    const std::unordered_set<const TqzPDFIndirectObject*> pages(Document.Pages.begin(), Document.Pages.end());
    std::unordered_set<const TqzPDFIndirectObject*> isWritten(written.begin(), written.end());

    // Who waits for whom: an object can be classed once the objects it names are.
    std::unordered_map<const TqzPDFIndirectObject*, int32_t> waitingFor;
    std::unordered_map<const TqzPDFIndirectObject*, std::vector<TqzPDFIndirectObject*>> waiters;
    std::deque<TqzPDFIndirectObject*> ready;
    for (TqzPDFIndirectObject* obj : written) {
        std::vector<TqzPDFIndirectObject*> targets;
        collectTargets(*Document.ObjectStore, obj->Value.get(), targets);
        std::unordered_set<const TqzPDFIndirectObject*> distinct;
        for (TqzPDFIndirectObject* target : targets) {
            if (target != obj && isWritten.count(target) != 0 && distinct.insert(target).second)
                waiters[target].push_back(obj);
        }
        waitingFor[obj] = static_cast<int32_t>(distinct.size());
        if (distinct.empty())
            ready.push_back(obj);
    }

    struct Representative {
        TqzPDFIndirectObject* Object;
        int32_t Class;
    };
    std::unordered_map<std::string, std::vector<Representative>> classes;
    int32_t nextClass = 0;
    auto classOf = [&](TqzPDFIndirectObject* obj) {
        if (pages.count(obj) != 0)
            return ++nextClass;
        std::string key;
        std::string_view data;
        if (const auto* stream = qz::KindCast<TqzPDFStreamObject>(obj->Value.get())) {
            key = "stream ";
            if (stream->Dictionary && namesNothing(*stream->Dictionary)) {
                std::unique_ptr<TqzPDFDictObject> unnamed = stream->Dictionary->Clone();
                unnamed->Remove("/Name");
                key += SerializeDictionary(-1, *unnamed);
            } else if (stream->Dictionary) {
                key += SerializeDictionary(-1, *stream->Dictionary);
            }
            data = stream->Data ? stream->Data->View() : std::string_view();
            key += '\n' + std::to_string(data.size()) + ' ' + std::to_string(std::hash<std::string_view>{}(data));
            // Hashed: the input's pages come back should a match need the bytes compared.
            if (stream->Data)
                stream->Data->ReleaseBorrowedPages();
        } else {
            key = SerializeObject(-1, obj->Value.get());
        }
        std::vector<Representative>& candidates = classes[key];
        for (const Representative& candidate : candidates) {
            const auto* other = qz::KindCast<TqzPDFStreamObject>(candidate.Object->Value.get());
            const std::string_view otherData = other && other->Data ? other->Data->View() : std::string_view();
            if (otherData == data) {
                DuplicateOf[obj] = candidate.Object;
                return candidate.Class;
            }
        }
        candidates.push_back({obj, ++nextClass});
        return nextClass;
    };

    while (!ready.empty()) {
        TqzPDFIndirectObject* obj = ready.front();
        ready.pop_front();
        obj->OutputNumber = classOf(obj);
        for (TqzPDFIndirectObject* waiter : waiters[obj]) {
            if (--waitingFor[waiter] == 0)
                ready.push_back(waiter);
        }
    }
    // What is left lies on a cycle and keeps a class of its own; the numbering comes next.
    for (TqzPDFIndirectObject* obj : written)
        obj->OutputNumber = 0;
}
