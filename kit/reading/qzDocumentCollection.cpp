// The collection walk, which registers every object a kept value reaches, and the fetch
// operations, which give the value behind a direct or indirect object while loading.

#include "qzDocumentReading.h"

#include "NumberText.h"
#include "qzLimits.h"
#include "qzPDFParsers.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Reading a stream object collects its dictionary, which may read further stream objects, so
// that chain is the one place where the walk nests in native calls (bounded by kMaxStreamNesting).
constexpr const char* kStreamNestingMessage =
    "Stream objects refer to further stream objects more than %d levels deep";

bool isDestinationKey(const std::string& key)
{
    return key == "/Dest" || key == "/D";
}

// A reference's own identity within its document.
uint64_t referenceKey(const TqzPDFIndirectReference& ref)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(ref.ObjectNumber)) << 16) | ref.Generation;
}

// Registers what ref leads to and gives the container to walk next, or nullptr. An object
// whose value is itself a reference is followed in this loop, not by recursion.
TqzPDFObject* followReference(TqzPDFLoader& loader, TqzPDFIndirectReference* ref)
{
    TqzPDFLoader::LoadingState& loading = loader.Loading();
    while (ref != nullptr) {
        if (ref->ObjectNumber <= 0) {
            qz::ReportWarning(loader,
                              qz::Format("Invalid Object number in PDF (%d)", {qz::IntToStr(ref->ObjectNumber)}));
            return nullptr;
        }
        if (TqzPDFIndirectObject* known = loader.Contents.ObjectStore->Find(ref)) {
            known->MarkUsed();
            return nullptr;
        }
        // The object at a number may carry another generation (or number) than the reference
        // that led to it; it is then registered under its own identity, which the reference
        // never finds. Remembering what such a reference gave reads it once, so a reference
        // back to itself cannot loop and many references cannot multiply the reading.
        const uint64_t key = referenceKey(*ref);
        if (auto stray = loading.StrayReferences.find(key); stray != loading.StrayReferences.end()) {
            stray->second->MarkUsed();
            return nullptr;
        }
        // A stream whose dictionary leads back to the stream itself reads as absent while that
        // dictionary is collected; it is registered once its reading ends.
        std::unique_ptr<TqzPDFIndirectObject> read = qz::ReadObjectAt(loader, ref->ObjectNumber);
        if (!read)
            return nullptr;
        read->MarkUsed();
        const bool ownIdentity = read->ObjectNumber == ref->ObjectNumber && read->Generation == ref->Generation;
        TqzPDFIndirectObject* registered = loader.Contents.ObjectStore->Add(std::move(read));
        if (!ownIdentity)
            loading.StrayReferences.emplace(key, registered);

        TqzPDFObject* value = registered->Value.get();
        if (value == nullptr || value->IsStream())
            return nullptr; // a stream's dictionary was collected while the stream was read
        if (value->IsArray() || value->IsDictionary())
            return value;
        ref = qz::KindCast<TqzPDFIndirectReference>(value);
    }
    return nullptr;
}

// Walks an array or a dictionary. The walk keeps its own stack of the containers it is going
// through instead of recursing, so the depth of the reference graph costs heap, not stack;
// taking the items in order and going into each container met gives the same order of
// registration as a recursive walk.
void walkContainer(TqzPDFLoader& loader, TqzPDFObject* container)
{
    if (container == nullptr)
        return;
    TqzPDFLoader::LoadingState& loading = loader.Loading();
    if (loading.CollectionDepth >= qz::kMaxStreamNesting)
        throw EPDFException(qz::Format(kStreamNestingMessage, {qz::IntToStr(qz::kMaxStreamNesting)}));
    ++loading.CollectionDepth;
    struct DepthGuard {
        int32_t& depth;
        ~DepthGuard() { --depth; }
    } depthGuard{loading.CollectionDepth};

    struct Frame {
        TqzPDFObject* Container; // an array or a dictionary
        int32_t Index;           // the next item to look at
    };
    std::vector<Frame> stack{{container, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        TqzPDFObject* next = nullptr;
        if (auto* array = qz::KindCast<TqzPDFArrayObject>(frame.Container)) {
            if (frame.Index >= array->Count()) {
                stack.pop_back();
                continue;
            }
            TqzPDFObject* item = array->Items(frame.Index++);
            if (item->IsStream())
                qz::ReportWarning(loader, "Stream Object found inside Array!");
            else
                next = item;
        } else {
            auto* dict = static_cast<TqzPDFDictObject*>(frame.Container);
            if (frame.Index >= dict->Count()) {
                stack.pop_back();
                continue;
            }
            const int32_t index = frame.Index++;
            TqzPDFObject* value = dict->Values(index);
            if ((value->IsString() || value->IsName()) && isDestinationKey(dict->Keys(index)->Name)) {
                const std::string name = value->IsString() ? static_cast<TqzPDFStringObject*>(value)->Contents()
                                                           : static_cast<TqzPDFNameObject*>(value)->BareName();
                if (auto destination = loader.FindNamedDestination(name))
                    dict->PutValueAt(index, std::move(destination)); // the name is freed here
                continue;
            }
            if (!value->IsStream())
                next = value;
        }
        // Growing the stack may move frame; it is not used below.
        if (next == nullptr)
            continue;
        if (next->IsArray() || next->IsDictionary()) {
            stack.push_back({next, 0});
        } else if (next->IsIndirectReference()) {
            if (TqzPDFObject* value = followReference(loader, static_cast<TqzPDFIndirectReference*>(next)))
                stack.push_back({value, 0});
        }
    }
}

} // namespace

TqzPDFLoader::LoadingState& TqzPDFLoader::Loading()
{
    if (!FLoading || FLoading->DocumentID != Contents.DocumentID())
        FLoading = qz::MakeForward<LoadingState>(Contents.DocumentID());
    return *FLoading;
}

std::unique_ptr<TqzPDFIndirectObject> qz::ReadObjectAt(TqzPDFLoader& loader, int32_t objectNumber)
{
    return loader.ReadNumberedObject(objectNumber);
}

std::unique_ptr<TqzPDFIndirectObject> qz::ReadObjectFollowingChain(TqzPDFLoader& loader,
                                                                   int32_t objectNumber)
{
    std::unordered_set<int32_t> passed;
    int32_t number = objectNumber;
    for (;;) {
        if (!passed.insert(number).second)
            throw ECrossReferenceError(qz::Format(qz::kReferenceLoopMessage, {qz::IntToStr(number)}));
        std::unique_ptr<TqzPDFIndirectObject> read = ReadObjectAt(loader, number);
        const auto* next = read ? qz::KindCast<TqzPDFIndirectReference>(read->Value.get()) : nullptr;
        if (next == nullptr)
            return read;
        number = next->ObjectNumber;
    }
}

// Warnings quote bytes of the file, which must not reach a terminal raw.
void qz::ReportWarning(TqzPDFLoader& loader, const std::string& warning)
{
    loader.Host->Warning(qz::PrintableText(warning));
}

namespace {

// Fetches with fetch; a value of another kind is skipped with a warning (nullptr). A null is
// no value and skipped quietly.
template <class Fetch>
auto fetchOrSkip(TqzPDFLoader& loader, TqzPDFObject* value, std::string_view what, Fetch fetch)
    -> decltype(fetch(value))
{
    try {
        return fetch(value);
    } catch (const TqzPDFLoader::EUnexpectedObjectError&) {
        // The value read, to name its kind: from the store, or read again when it was fetched
        // without being registered.
        const TqzPDFObject* wrong = loader.Contents.ObjectStore->Dereference(value);
        std::unique_ptr<TqzPDFObject> readAgain;
        if (wrong == nullptr) {
            const auto* reference = qz::KindCast<TqzPDFIndirectReference>(value);
            readAgain = reference != nullptr ? loader.LoadValue(*reference) : nullptr;
            wrong = readAgain != nullptr ? readAgain.get() : value;
        }
        if (!wrong->IsNull())
            qz::ReportSkipped(loader, what, *wrong);
        return nullptr;
    }
}

}  // namespace

TqzPDFArrayObject* TqzPDFLoader::FetchArrayOrSkip(TqzPDFObject* value, std::string_view what)
{
    return fetchOrSkip(*this, value, what, [this](TqzPDFObject* v) { return FetchArray(v, true); });
}

TqzPDFDictObject* TqzPDFLoader::FetchDictionaryOrSkip(TqzPDFObject* value, std::string_view what)
{
    return fetchOrSkip(*this, value, what, [this](TqzPDFObject* v) { return FetchDictionary(v); });
}

void qz::ReportSkipped(TqzPDFLoader& loader, std::string_view what, const TqzPDFObject& value)
{
    qz::ReportWarning(loader, qz::Format("Skipped %s of the wrong kind (%s)", {what, value.KindName()}));
}

void TqzPDFLoader::CollectObject(TqzPDFObject* obj)
{
    // An indirect object stands for its value, a stream for its dictionary.
    while (obj != nullptr && obj->IsIndirectObject())
        obj = static_cast<TqzPDFIndirectObject*>(obj)->Value.get();
    if (obj == nullptr)
        return;
    switch (obj->Kind()) {
    case okArray:
    case okDictionary:
        walkContainer(*this, obj);
        break;
    case okStream:
        walkContainer(*this, static_cast<TqzPDFStreamObject*>(obj)->Dictionary.get());
        break;
    case okIndirectReference:
        CollectReference(static_cast<TqzPDFIndirectReference*>(obj));
        break;
    default:
        break;
    }
}

void TqzPDFLoader::CollectArray(TqzPDFArrayObject* array)
{
    walkContainer(*this, array);
}

void TqzPDFLoader::CollectDictionary(TqzPDFDictObject* dict)
{
    walkContainer(*this, dict);
}

void TqzPDFLoader::CollectReference(TqzPDFIndirectReference* ref)
{
    walkContainer(*this, followReference(*this, ref));
}

TqzPDFIndirectObject* TqzPDFLoader::RegisterObject(int32_t objectNumber)
{
    std::unique_ptr<TqzPDFIndirectObject> read = qz::ReadObjectAt(*this, objectNumber);
    if (!read)
        return nullptr;
    read->MarkUsed();
    return Contents.ObjectStore->Add(std::move(read));
}

namespace {

// Follows obj through references until it is no reference. Objects read from the file are
// registered when registerObject is set and otherwise kept until loading ends, so the result
// stays valid while the caller uses it. A chain that comes back to an object already passed
// stops with an error instead of running for ever.
TqzPDFObject* followForFetch(TqzPDFLoader& loader, TqzPDFObject* obj, bool registerObject)
{
    std::unordered_set<int32_t> passed;
    while (obj != nullptr && obj->IsIndirectReference()) {
        auto* ref = static_cast<TqzPDFIndirectReference*>(obj);
        if (!passed.insert(ref->ObjectNumber).second)
            throw ECrossReferenceError(qz::Format(qz::kReferenceLoopMessage, {qz::IntToStr(ref->ObjectNumber)}));
        if (TqzPDFIndirectObject* known = loader.Contents.ObjectStore->Find(ref)) {
            obj = known->Value.get();
            continue;
        }
        std::unique_ptr<TqzPDFIndirectObject> read = qz::ReadObjectAt(loader, ref->ObjectNumber);
        if (!read)
            return nullptr; // no object at this number: the value is absent
        obj = read->Value.get();
        if (registerObject) {
            read->MarkUsed();
            loader.Contents.ObjectStore->Add(std::move(read));
        } else {
            loader.Loading().FetchedObjects.push_back(std::move(read));
        }
    }
    return obj;
}

} // namespace

TqzPDFArrayObject* TqzPDFLoader::FetchArray(TqzPDFObject* obj, bool registerObject)
{
    TqzPDFObject* value = followForFetch(*this, obj, registerObject);
    if (value != nullptr && !value->IsArray())
        throw EUnexpectedObjectError();
    return static_cast<TqzPDFArrayObject*>(value);
}

TqzPDFDictObject* TqzPDFLoader::FetchDictionary(TqzPDFObject* obj)
{
    TqzPDFObject* value = followForFetch(*this, obj, false);
    if (value != nullptr && !value->IsDictionary())
        throw EUnexpectedObjectError();
    return static_cast<TqzPDFDictObject*>(value);
}

TqzPDFStringObject* TqzPDFLoader::FetchString(TqzPDFObject* obj)
{
    if (obj == nullptr || obj->IsString())
        return static_cast<TqzPDFStringObject*>(obj);
    if (!obj->IsIndirectReference())
        throw EUnexpectedObjectError();
    // LoadValue follows a chain of references itself and always reads from the file.
    std::unique_ptr<TqzPDFObject> loaded = LoadValue(*static_cast<TqzPDFIndirectReference*>(obj));
    if (!loaded->IsString())
        throw EUnexpectedObjectError();
    auto* string = static_cast<TqzPDFStringObject*>(loaded.get());
    Loading().FetchedObjects.push_back(std::move(loaded));
    return string;
}
