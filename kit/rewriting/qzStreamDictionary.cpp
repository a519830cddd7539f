/*
 * Edits a stream's dictionary so that it stays in step with data that changed in size or was
 * encoded once more. PrependFilter resolves /Filter and /DecodeParms through the store and keeps
 * the two parallel, entry by entry. It inserts into an array only through OwnArrayEntry, which
 * clones one reached by reference.
 */
#include "qzStreamDictionary.h"

#include "qzPDFObjects.h"
#include "qzPDFTypes.h"

#include <limits>
#include <memory>
#include <string>

namespace qz {

void SetStreamLength(TqzPDFDictObject& dict, size_t length)
{
    // The limit itself still fits: 2147483647 is stored as a 32-bit integer, 2147483648 as a
    // 64-bit one.
    if (length <= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        dict.SetInteger("/Length", static_cast<int32_t>(length));
    else
        dict.SetValue("/Length", std::make_unique<TqzPDFInt64Object>(static_cast<int64_t>(length)));
}

TqzPDFArrayObject* OwnArrayEntry(const TqzPDFObjectStore& store, TqzPDFDictObject& dict, std::string_view key)
{
    TqzPDFObject* value = dict.Lookup(key);
    if (auto* direct = qz::KindCast<TqzPDFArrayObject>(value))
        return direct;
    auto* resolved = qz::KindCast<TqzPDFArrayObject>(store.Dereference(value));
    if (resolved == nullptr)
        return nullptr;
    auto copy = resolved->Clone();
    // Taken before the move, which leaves copy empty.
    TqzPDFArrayObject* owned = copy.get();
    dict.SetValue(key, std::move(copy));
    return owned;
}

void PrependFilter(const TqzPDFObjectStore& store, TqzPDFDictObject& dict, std::string_view filterName)
{
    TqzPDFObject* filter = store.Dereference(dict.Lookup("/Filter"));
    if (filter == nullptr) {
        // Parameters without a filter describe nothing; they must not attach to the new one.
        dict.Remove("/DecodeParms");
        dict.AddValue("/Filter", std::make_unique<TqzPDFNameObject>(std::string(filterName)));
        return;
    }
    // Decoders apply the filters from the front of the array, so the encoding applied last has to
    // come first.
    if (auto* name = qz::KindCast<TqzPDFNameObject>(filter)) {
        auto filters = std::make_unique<TqzPDFArrayObject>();
        filters->Add(std::make_unique<TqzPDFNameObject>(std::string(filterName)));
        // Cloned because name still belongs to the dictionary or the store, and SetValue replaces
        // the entry it may live in.
        filters->Add(name->Clone());
        dict.SetValue("/Filter", std::move(filters));
    } else {
        OwnArrayEntry(store, dict, "/Filter")->Insert(0, std::make_unique<TqzPDFNameObject>(std::string(filterName)));
    }

    TqzPDFObject* parms = store.Dereference(dict.Lookup("/DecodeParms"));
    if (parms == nullptr || parms->IsNull())
        return;
    if (const auto* list = qz::KindCast<TqzPDFArrayObject>(parms); list != nullptr && list->Count() == 0) {
        // An empty list gives no filter parameters; a null in it would stand for the new filter only.
        dict.Remove("/DecodeParms");
        return;
    }
    if (parms->IsArray()) {
        OwnArrayEntry(store, dict, "/DecodeParms")->Insert(0, std::make_unique<TqzPDFNullObject>());
    } else {
        // A lone parameter dictionary P belongs to the lone old filter, so it moves to index 1
        // with it: DCTDecode with P becomes [filterName DCTDecode] with [null P].
        auto aligned = std::make_unique<TqzPDFArrayObject>();
        aligned->Add(std::make_unique<TqzPDFNullObject>());
        aligned->Add(parms->Clone());
        dict.SetValue("/DecodeParms", std::move(aligned));
    }
}

}  // namespace qz
