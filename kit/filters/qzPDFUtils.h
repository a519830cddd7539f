#pragma once

// Filter chains: the kinds of filter a /Filter entry names, the one reading of /Filter and
// /DecodeParms into decoding steps with plain parameters, and a few small helpers on PDF values
// used across the kit; also the filter-chain error.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Exception.h"
#include "MemoryBudget.h"
#include "qzFilters.h"
#include "qzObjectErrors.h"
#include "qzPredictors.h"
#include "Stages.h"

class TqzPDFObject;
class TqzPDFArrayObject;
class TqzPDFDictObject;
class TqzPDFIndirectObject;
class TqzPDFIndirectReference;
class TqzPDFObjectStore;

class EUnexpectedFilterObject : public Exception {
public:
    using Exception::Exception;
};

// Index of the first of Table[0..LastIndex] equal to Name (exact bytes), or -1.
// A LastIndex beyond the table stops at the table's end.
int IndexOfString(std::span<const std::string_view> Table, int LastIndex, std::string_view Name);

// The full filter name for the short form that inline images use ("/Fl" for "/FlateDecode");
// any other name is given back as it is.
std::string_view FullFilterName(std::string_view Name);

// The kind for one filter name, slash included, short forms too; EUnsupportedFilterError for
// any other name.
TqzDecodeFilter FilterOfName(std::string_view Name);

// The kinds of a /Filter value (a name or an array of names, references already
// resolved), in decoding order. nullptr (no /Filter) gives an empty list.
TqzDecodeFilters FiltersOfObject(const TqzPDFObject* FilterValue);

// Decodes by one kind, without parameters, after dropping trailing CR and LF bytes. A step
// stops with an error once its output would pass maxInflatedSize bytes.
std::string DecodeStringWithFilter(TqzDecodeFilter Filter, std::string_view Data,
                                   int64_t maxInflatedSize = qz::kDefaultMaxInflatedSize);

// What a stream's /Filter and /DecodeParms ask for: the leading filters that Brevlet decodes, as
// steps with plain parameters, and what follows them.
struct TqzFilterChain {
    std::vector<TqzDecodeStep> Steps;  // the leading decodable filters, in decoding order
    int32_t Count = 0;                 // the filters /Filter names in all
    std::string FirstKept;             // the name of the first filter not decoded, if any
    const TqzPDFDictObject* FirstKeptParms = nullptr;  // and its parameter dictionary, if any
};

// filter and decodeParms are the dictionary's entries (nullptr when absent); with a store,
// references are followed. Raises EUnexpectedFilterObject for a /Filter that is neither a name
// nor an array, or an array item reached that is not a name; qz::EPredictorError for parameters
// of a decodable filter that are not integers.
TqzFilterChain FilterChainOf(const TqzPDFObject* filter, const TqzPDFObject* decodeParms,
                             const TqzPDFObjectStore* store = nullptr);

// Decodes data through every filter of a stream's dictionary (direct values only, as
// cross-reference and object streams carry them) into sink; a filter Brevlet does not decode
// raises EUnsupportedFilterError. Whole Flate data may take memory from budget.
void DecodeStreamDataTo(const TqzPDFDictObject& Dictionary, std::string_view Data, qz::TStage& sink,
                        qz::TMemoryBudget* budget = nullptr);

// A new reference to Target (document, number and generation).
std::unique_ptr<TqzPDFIndirectReference> MakeReference(const TqzPDFIndirectObject& Target);

// The value of an integer or real object; any other kind (nullptr included) raises
// EUnexpectedObjectError.
double NumberValue(const TqzPDFObject* Value);

struct TqzPDFRect {
    double Left = 0;
    double Bottom = 0;
    double Right = 0;
    double Top = 0;
};

// Items 0 to 3 of the array through NumberValue, in array order.
TqzPDFRect RectOfArray(const TqzPDFArrayObject& Value);
