#pragma once

// The bytes of a stream as a page or an image needs them: decoded through the general-purpose
// filters, up to the image codec that may end the chain (which the caller decodes, or not).

#include <cstdint>
#include <string>
#include <string_view>

class TqzPDFDictObject;
class TqzPDFObjectStore;

namespace qz {

struct TFilteredData {
    std::string Data;
    // The image filter that ends the chain ("/DCTDecode", "/CCITTFaxDecode", "/JBIG2Decode",
    // "/JPXDecode"), still to be applied; empty when the data is fully decoded.
    std::string ImageFilter;
    // The parameters of that image filter, or nullptr.
    const TqzPDFDictObject* ImageFilterParms = nullptr;
};

// Decodes data through the filters dict names (references followed through store), each with
// its parameters and predictor, stopping before an image filter. Raises Exception for damaged
// data, a filter not known, an image filter followed by another filter, or output that would
// pass maxDecodedSize bytes.
TFilteredData DecodeGeneralFilters(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict,
                                   std::string_view data, int64_t maxDecodedSize);

}  // namespace qz
