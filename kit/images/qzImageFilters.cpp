/*
 * Undoes a stream's filters in the order /Filter lists them, each step's output feeding the next,
 * until the list ends or an image filter is reached. Image data comes back still coded, with its
 * filter's name and parameters, for the caller to decode.
 */
#include "qzImageFilters.h"

#include "Exception.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzPDFUtils.h"

#include <array>

namespace qz {

namespace {

constexpr std::array<std::string_view, 4> kImageFilters = {"/DCTDecode", "/CCITTFaxDecode", "/JBIG2Decode",
                                                           "/JPXDecode"};

bool isImageFilter(std::string_view name)
{
    for (std::string_view filter : kImageFilters) {
        if (filter == name)
            return true;
    }
    return false;
}

// A lone dictionary serves the first filter only: with two filters, i = 1 gets null. Null also
// stands for an entry that is not a dictionary.
const TqzPDFDictObject* parametersAt(const TqzPDFObjectStore& store, TqzPDFObject* parms, int32_t i)
{
    TqzPDFObject* value = store.Dereference(parms);
    if (auto* list = KindCast<TqzPDFArrayObject>(value))
        return KindCast<TqzPDFDictObject>(store.Dereference(list->Items(i)));
    return i == 0 ? KindCast<TqzPDFDictObject>(value) : nullptr;
}

}  // namespace

TFilteredData DecodeGeneralFilters(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict,
                                   std::string_view data, int64_t maxDecodedSize)
{
    TFilteredData result;
    result.Data = std::string(data);
    TqzPDFObject* filter = store.Dereference(dict.Lookup("/Filter"));
    if (filter == nullptr || filter->IsNull())
        return result;
    std::vector<const TqzPDFNameObject*> names;
    if (const auto* name = KindCast<TqzPDFNameObject>(filter)) {
        names.push_back(name);
    } else if (const auto* list = KindCast<TqzPDFArrayObject>(filter)) {
        // Every name is checked before anything is decoded, so a bad entry throws before any
        // decoding work. An empty array leaves the data as it came.
        for (int32_t i = 0; i < list->Count(); ++i) {
            const auto* item = KindCast<TqzPDFNameObject>(store.Dereference(list->Items(i)));
            if (item == nullptr)
                throw Exception("The /Filter array holds a value that is not a filter name");
            names.push_back(item);
        }
    } else {
        throw Exception("The /Filter entry is neither a name nor an array");
    }
    TqzPDFObject* parms = dict.Lookup("/DecodeParms");
    for (size_t i = 0; i < names.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        if (isImageFilter(names[i]->Name)) {
            // Only the last place will do, as the pixels are not decoded here: /FlateDecode then
            // /DCTDecode yields JPEG data, the reverse order throws.
            if (i + 1 != names.size())
                throw Exception(Format("%s is followed by another filter", {names[i]->Name}));
            result.ImageFilter = names[i]->Name;
            result.ImageFilterParms = parametersAt(store, parms, index);
            return result;
        }
        // maxDecodedSize is handed whole to each step, not shared out over the chain.
        result.Data = DecodeStringWithParameters(FilterOfName(names[i]->Name), parametersAt(store, parms, index),
                                                 result.Data, maxDecodedSize);
    }
    return result;
}

}  // namespace qz
