/*
 * Keeps a document's indirect objects, offers a separate list of object pointers under numeric
 * IDs, and folds three identity numbers into one 32-bit ID. The store records an object in two
 * places that must agree: an owning vector that fixes its position, and a hash index from which
 * Find answers. The typed getters go through Resolve, which hands references to Dereference, and
 * that walks the chain with Find. An object therefore has to be added before a reference to it can
 * resolve.
 */
#include "qzPDFTypes.h"

#include "Exception.h"
#include "NumberText.h"
#include "qzObjectErrors.h"
#include "qzReferenceChain.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// Unique IDs

int32_t DecimalDigitCount(int64_t x)
{
    // Negating in unsigned arithmetic keeps the lowest int64_t value defined: its magnitude, 2^63,
    // has no signed counterpart.
    uint64_t magnitude = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
    int32_t digits = 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        ++digits;
    }
    return digits;
}

// Document 1, object 12, generation 0 gives (1 * 100 + 12) * 10 + 0 = 1120. Document 11, object 2,
// generation 0 gives 1120 too, so the ID does not identify a triple by itself.
int32_t MakeUniqueID(int32_t documentID, int32_t objectNumber, int32_t generation)
{
    // Computed in floating point like the digit strings it stands for; the integer part is
    // then reduced to its low 32 bits.
    const double joined = (documentID * std::pow(10.0, DecimalDigitCount(objectNumber)) + objectNumber) *
                              std::pow(10.0, DecimalDigitCount(generation)) +
                          generation;
    constexpr double kTwoTo32 = 4294967296.0;
    double low = std::fmod(std::trunc(joined), kTwoTo32);
    // fmod keeps the sign of its first argument, and converting a negative double to an unsigned
    // type is undefined, so the remainder is first moved into 0..2^32-1.
    if (low < 0)
        low += kTwoTo32;
    return static_cast<int32_t>(static_cast<uint32_t>(low));
}

// ---------------------------------------------------------------------------------------------
// TqzObjectList

namespace {

constexpr int32_t kSmallListCapacity = 8;
constexpr int32_t kMediumListCapacity = 64;
constexpr int32_t kSmallListGrowth = 4;
constexpr int32_t kMediumListGrowth = 16;

// An ID from MakeUniqueID whose top bit is set after the reduction is negative, and is refused
// here as well.
void CheckUniqueID(int32_t id)
{
    if (id < 0)
        throw EInvalidID(qz::Format("Invalid unique ID (%d)", {qz::IntToStr(id)}));
}

} // namespace

// The step depends on the capacity before growing, so the sizes run 0, 4, 8, 12, 28, 44, 60, 76,
// 95. The new array is allocated and filled before the old one is dropped, so a failed allocation
// leaves the list as it was.
void TqzObjectList::Grow()
{
    int32_t growth = kSmallListGrowth;
    if (FCapacity > kMediumListCapacity)
        growth = FCapacity / 4;
    else if (FCapacity > kSmallListCapacity)
        growth = kMediumListGrowth;
    const int32_t capacity = FCapacity + growth;
    auto entries = std::make_unique<Entry[]>(static_cast<size_t>(capacity));
    std::copy(FEntries.get(), FEntries.get() + FCount, entries.get());
    FEntries = std::move(entries);
    FCapacity = capacity;
}

int32_t TqzObjectList::Add(int32_t id, TqzPDFObject* obj)
{
    Insert(FCount, id, obj);
    return FCount - 1;
}

void TqzObjectList::Insert(int32_t i, int32_t id, TqzPDFObject* obj)
{
    // Both checks come before any change, so a refused call leaves entries and capacity alone.
    CheckUniqueID(id);
    if (i < 0 || i > FCount)
        throw EListError(i);
    if (FCount == FCapacity)
        Grow();
    // Source and target overlap, so the entries move last one first; a forward copy would
    // overwrite entries not yet moved. The free slot at FCount is there because of the Grow above.
    std::copy_backward(FEntries.get() + i, FEntries.get() + FCount, FEntries.get() + FCount + 1);
    FEntries[static_cast<size_t>(i)] = {id, obj};
    ++FCount;
}

int32_t TqzObjectList::IndexOf(int32_t id) const
{
    for (int32_t i = 0; i < FCount; ++i) {
        if (FEntries[static_cast<size_t>(i)].ID == id)
            return i;
    }
    return -1;
}

TqzPDFObject* TqzObjectList::Items(int32_t i) const
{
    if (i < 0 || i >= FCount)
        throw EListError(i);
    return FEntries[static_cast<size_t>(i)].Object;
}

void TqzObjectList::Clear()
{
    FEntries.reset();
    FCount = 0;
    // Has to be zeroed together with the array: the next Insert then sees a full list and
    // allocates through Grow.
    FCapacity = 0;
}

// ---------------------------------------------------------------------------------------------
// TqzPDFObjectStore

size_t TqzPDFObjectStore::IdentityHash::operator()(const Identity& identity) const noexcept
{
    // splitmix64 finaliser over the packed triple.
    uint64_t x = (static_cast<uint64_t>(static_cast<uint32_t>(identity.DocumentID)) << 32) ^
                 (static_cast<uint64_t>(static_cast<uint32_t>(identity.ObjectNumber)) << 16) ^ identity.Generation;
    // The packed fields overlap once an object number reaches 65536: document 0 with object 65536
    // packs to the same word as document 1 with object 0. Such triples share a hash, and the map
    // tells them apart with Identity's operator==.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return static_cast<size_t>(x);
}

TqzPDFIndirectObject* TqzPDFObjectStore::Add(std::unique_ptr<TqzPDFIndirectObject> io)
{
    if (!io)
        throw ENullObjectError();
    // Pointer and identity are read now because io is empty after the move. The index keeps its
    // own copy of the numbers, so changing them in the object later does not move its entry.
    TqzPDFIndirectObject* added = io.get();
    const Identity identity{io->DocumentID, io->ObjectNumber, io->Generation};
    FItems.push_back(std::move(io));
    try {
        // The first object added under a triple stays the one found.
        FIndex.emplace(identity, added);
    } catch (...) {
        // Takes the object out of the vector again, which also destroys it, so that both
        // containers still agree when indexing fails.
        FItems.pop_back();
        throw;
    }
    return added;
}

TqzPDFIndirectObject* TqzPDFObjectStore::Find(int32_t documentID, int32_t objectNumber, uint16_t generation) const
{
    const auto found = FIndex.find(Identity{documentID, objectNumber, generation});
    return found == FIndex.end() ? nullptr : found->second;
}

TqzPDFIndirectObject* TqzPDFObjectStore::Find(const TqzPDFObject* obj) const
{
    if (const auto* ref = qz::KindCast<TqzPDFIndirectReference>(obj))
        return Find(ref->DocumentID, ref->ObjectNumber, ref->Generation);
    if (const auto* io = qz::KindCast<TqzPDFIndirectObject>(obj))
        return Find(io->DocumentID, io->ObjectNumber, io->Generation);
    return nullptr;
}

int32_t TqzPDFObjectStore::IndexOfID(int32_t id) const
{
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TqzPDFIndirectObject& io = *FItems[i];
        if (MakeUniqueID(io.DocumentID, io.ObjectNumber, io.Generation) == id)
            return static_cast<int32_t>(i);
    }
    return -1;
}

TqzPDFIndirectObject* TqzPDFObjectStore::Items(int32_t i) const
{
    if (i < 0 || i >= Count())
        throw EListError(i);
    return FItems[static_cast<size_t>(i)].get();
}

TqzPDFObject* TqzPDFObjectStore::Dereference(TqzPDFObject* obj) const
{
    if (obj == nullptr || (!obj->IsIndirectReference() && !obj->IsIndirectObject()))
        return obj;
    // A reference has to be looked up, but an indirect object is its own starting point, even when
    // it was never registered.
    TqzPDFIndirectObject* start = obj->IsIndirectReference() ? Find(obj) : static_cast<TqzPDFIndirectObject*>(obj);
    TqzPDFIndirectObject* end = qz::EndOfReferenceChain(
        start, [this](const TqzPDFObject* link) { return Find(link); },
        [](const TqzPDFIndirectObject& io) -> TqzPDFIndirectObject* {
            throw EUnexpectedObjectError(qz::Format("Circular reference at object %d %d",
                                                    {qz::IntToStr(io.ObjectNumber), qz::IntToStr(io.Generation)}));
        });
    // The result is also nullptr when the last object has no Value.
    return end != nullptr ? end->Value.get() : nullptr;
}

template <class T>
T* TqzPDFObjectStore::Resolve(TqzPDFObject* obj, bool nullGivesNone) const
{
    // Only references are followed here. An indirect object passed in directly is judged by its
    // own kind, not by the value inside it.
    TqzPDFObject* value = obj != nullptr && obj->IsIndirectReference() ? Dereference(obj) : obj;
    if (value == nullptr)
        return nullptr;
    if (value->Kind() == T::KindCode)
        return static_cast<T*>(value);
    if (value->IsNull() && nullGivesNone)
        return nullptr;
    throw EUnexpectedObjectError();
}

TqzPDFArrayObject* TqzPDFObjectStore::ResolveArray(TqzPDFObject* obj) const
{
    return Resolve<TqzPDFArrayObject>(obj, true);
}

TqzPDFDictObject* TqzPDFObjectStore::ResolveDictionary(TqzPDFObject* obj) const
{
    return Resolve<TqzPDFDictObject>(obj, false);
}

TqzPDFIntegerObject* TqzPDFObjectStore::ResolveInteger(TqzPDFObject* obj) const
{
    return Resolve<TqzPDFIntegerObject>(obj, false);
}

TqzPDFNameObject* TqzPDFObjectStore::ResolveName(TqzPDFObject* obj) const
{
    return Resolve<TqzPDFNameObject>(obj, false);
}

TqzPDFStringObject* TqzPDFObjectStore::ResolveString(TqzPDFObject* obj) const
{
    return Resolve<TqzPDFStringObject>(obj, false);
}
