/*
 * Decodes a stream's data through its general-purpose filters and leaves a closing image codec for
 * the caller. The filter chain is first split into steps to run and a first kept filter; the chain
 * is checked before any byte is decoded, then the data is pushed through the stages into the
 * result.
 */
#include "qzGeneralFilters.h"

#include "Exception.h"
#include "Stages.h"
#include "qzFilters.h"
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

}  // namespace

TFilteredData DecodeGeneralFilters(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict,
                                   std::string_view data, int64_t maxDecodedSize)
{
    TFilteredData result;
    TqzPDFObject* filter = store.Dereference(dict.Lookup("/Filter"));
    if (filter == nullptr || filter->IsNull()) {
        result.Data = std::string(data);
        return result;
    }
    const TqzFilterChain chain = FilterChainOf(filter, dict.Lookup("/DecodeParms"), &store);
    const auto decoded = static_cast<int32_t>(chain.Steps.size());
    // Fewer steps than filters means one was kept, and it must be an image filter in last place.
    // With one step and a count of 2, 1 + 1 equals 2 and passes; with no steps and a count of 2,
    // an image filter has another behind it and is refused.
    if (decoded < chain.Count) {
        const std::string_view kept = FullFilterName(chain.FirstKept);
        if (!isImageFilter(kept))
            throw EUnsupportedFilterError(Format("Unsupported filter (%s)", {chain.FirstKept}));
        if (decoded + 1 != chain.Count)
            throw Exception(Format("%s is followed by another filter", {kept}));
        result.ImageFilter = kept;
        result.ImageFilterParms = chain.FirstKeptParms;
    }
    TStringSink sink(result.Data);
    TStageChain stages(sink);
    AddDecoders(stages, chain.Steps, DecodedSizeLimit(maxDecodedSize));
    stages.Head().WriteWhole(data);
    return result;
}

}  // namespace qz
