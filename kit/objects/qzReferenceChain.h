#pragma once

// The walk along a chain of indirect objects whose values are each only a reference to the
// next one. The object store, the serializer and duplicate removal all follow chains this way;
// they differ only in where a reference is looked up and in what a chain that loops gives.

#include "qzPDFObjects.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_set>

namespace qz {

// Whether obj's value is only a reference to another object: a link of a chain.
inline bool IsChainLink(const TqzPDFIndirectObject& obj)
{
    return obj.Value != nullptr && obj.Value->IsIndirectReference();
}

// The objects passed on one chain. Chains are short, so the first few are kept inline; a long
// chain switches to a hash set to stay linear.
class VisitedObjects {
public:
    // False when io was entered before.
    bool Enter(const TqzPDFIndirectObject* io)
    {
        if (FMore.empty()) {
            if (std::find(FInline.begin(), FInline.begin() + FInlineCount, io) != FInline.begin() + FInlineCount)
                return false;
            if (FInlineCount < FInline.size()) {
                FInline[FInlineCount++] = io;
                return true;
            }
            FMore.insert(FInline.begin(), FInline.end());
        }
        return FMore.insert(io).second;
    }

private:
    static constexpr size_t kInlineCount = 8;
    std::array<const TqzPDFIndirectObject*, kInlineCount> FInline{};
    size_t FInlineCount = 0;
    std::unordered_set<const TqzPDFIndirectObject*> FMore;
};

// From start, each link is followed to the object find(reference) gives; the result is the
// first object that is no link, or nullptr when a reference names no object (or start is
// nullptr). A chain that comes back to an object already passed ends in onLoop(that object),
// which raises or gives the result.
template <class FindObject, class OnLoop>
TqzPDFIndirectObject* EndOfReferenceChain(TqzPDFIndirectObject* start, FindObject find, OnLoop onLoop)
{
    VisitedObjects visited;
    while (start != nullptr && IsChainLink(*start)) {
        if (!visited.Enter(start))
            return onLoop(*start);
        start = find(start->Value.get());
    }
    return start;
}

}  // namespace qz
