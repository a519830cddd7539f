/*
 * Turns the /Filter and /DecodeParms values of a PDF stream into decoding steps and runs data
 * through them, alongside small helpers for name tables, references, numbers and rectangles. Names
 * are expanded by FullFilterName before they are compared, so short and full forms meet in one
 * table. FilterChainOf collects the leading decodable filters and leaves the name and parameters
 * of the first other one to the caller. DecodeStreamDataTo takes only chains with nothing left
 * over, and has the stages built in front of the sink before any data enters the head. No state is
 * kept between calls.
 */
#include "qzPDFUtils.h"

#include <algorithm>

#include "CheckedCast.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzPredictors.h"

#include <optional>

namespace {

// Names that FilterOfName accepts, in the order they are compared.
struct NamedFilter {
    std::string_view name;
    TqzDecodeFilter kind;
};
// Full names only: kindOfName expands a short form before it searches here, so short forms need no
// rows.
constexpr NamedFilter kRecognisedFilters[] = {
    {"/ASCIIHexDecode", ftASCIIHexDecode}, {"/ASCII85Decode", ftASCII85Decode},
    {"/LZWDecode", ftLZWDecode},           {"/FlateDecode", ftFlateDecode},
    {"/RunLengthDecode", ftRunLengthDecode}, {"/DCTDecode", ftDCTDecode},
};

struct FilterAbbreviation {
    std::string_view shortName;
    std::string_view fullName;
};
constexpr FilterAbbreviation kFilterAbbreviations[] = {
    {"/AHx", "/ASCIIHexDecode"}, {"/A85", "/ASCII85Decode"},   {"/LZW", "/LZWDecode"}, {"/Fl", "/FlateDecode"},
    {"/RL", "/RunLengthDecode"}, {"/CCF", "/CCITTFaxDecode"}, {"/DCT", "/DCTDecode"},
};

// A recognised filter can still be one that is not undone here: /DCTDecode has a kind, yet
// FilterChainOf stops at it and leaves the data in that encoding.
bool isDecodable(TqzDecodeFilter kind)
{
    return kind != ftCCITTFaxDecode && kind != ftDCTDecode;
}

// The filter a name stands for, abbreviated or in full.
std::optional<TqzDecodeFilter> kindOfName(std::string_view name)
{
    const std::string_view fullName = FullFilterName(name);
    for (const NamedFilter& filter : kRecognisedFilters)
        if (filter.name == fullName)
            return filter.kind;
    return std::nullopt;
}

// Without a store the value comes back as it is, so a reference stays a reference and fails the
// kind casts that follow. The const_cast is there because Dereference takes a non-const pointer.
const TqzPDFObject* resolved(const TqzPDFObject* value, const TqzPDFObjectStore* store)
{
    return store != nullptr ? store->Dereference(const_cast<TqzPDFObject*>(value)) : value;
}

// The parameter dictionary that belongs to filter i, or nullptr.
const TqzPDFDictObject* parametersOf(const TqzPDFObject* decodeParms, int32_t i, const TqzPDFObjectStore* store)
{
    const TqzPDFObject* parms = resolved(decodeParms, store);
    if (const auto* array = qz::KindCast<TqzPDFArrayObject>(parms))
        return i < array->Count() ? qz::KindCast<TqzPDFDictObject>(resolved(array->Items(i), store)) : nullptr;
    // A lone dictionary belongs to the first filter only. With /Filter [/A85 /Fl] and one
    // dictionary, filter 0 gets it and the Flate step at index 1 gets nullptr, hence default
    // predictor parameters.
    return i == 0 ? qz::KindCast<TqzPDFDictObject>(parms) : nullptr;
}

int integerEntry(const TqzPDFDictObject& parms, std::string_view key, int defaultValue, const TqzPDFObjectStore* store)
{
    const TqzPDFObject* value = parms.Lookup(key);
    if (value == nullptr)
        return defaultValue;
    // Absent and wrong are kept apart: only a missing key falls back to the default, while a
    // present value of another kind raises.
    const auto* integer = qz::KindCast<TqzPDFIntegerObject>(resolved(value, store));
    if (integer == nullptr)
        throw qz::EPredictorError(qz::Format("Predictor parameter %s is not an integer", {key}));
    return integer->Value;
}

// /Predictor, /Colors, /BitsPerComponent and /Columns of a filter's parameters: an absent entry
// keeps its default, no dictionary gives all defaults, and every value must come out an integer.
qz::PredictorParams predictorParamsOf(const TqzPDFDictObject* decodeParms, const TqzPDFObjectStore* store)
{
    qz::PredictorParams params;
    if (decodeParms == nullptr)
        return params;
    // The defaults are the ones a fresh PredictorParams carries, passed in as the fallback for
    // each key.
    params.Predictor = integerEntry(*decodeParms, "/Predictor", params.Predictor, store);
    params.Colors = integerEntry(*decodeParms, "/Colors", params.Colors, store);
    params.BitsPerComponent = integerEntry(*decodeParms, "/BitsPerComponent", params.BitsPerComponent, store);
    params.Columns = integerEntry(*decodeParms, "/Columns", params.Columns, store);
    return params;
}

TqzDecodeStep stepOf(TqzDecodeFilter kind, const TqzPDFDictObject* parameters, const TqzPDFObjectStore* store)
{
    TqzDecodeStep step;
    step.Kind = kind;
    // Predictor entries are read for these two kinds only, so a malformed /Predictor beside
    // another filter raises nothing.
    if (kind == ftFlateDecode || kind == ftLZWDecode)
        step.Predictor = predictorParamsOf(parameters, store);
    if (kind == ftLZWDecode && parameters != nullptr) {
        // More lenient than the predictor entries: a missing or non-integer /EarlyChange counts as
        // true, and only an integer 0 turns it off.
        const auto* earlyChange = qz::KindCast<TqzPDFIntegerObject>(resolved(parameters->Lookup("/EarlyChange"), store));
        step.EarlyChange = earlyChange == nullptr || earlyChange->Value != 0;
    }
    return step;
}

}  // namespace

int IndexOfString(std::span<const std::string_view> Table, int LastIndex, std::string_view Name)
{
    // Clamping also covers the empty table: size 0 gives last = -1 and the loop never runs. With 3
    // entries and LastIndex 10, last is 2.
    const int last = std::min(LastIndex, static_cast<int>(Table.size()) - 1);
    for (int i = 0; i <= last; ++i)
        if (Table[static_cast<size_t>(i)] == Name)
            return i;
    return -1;
}

// The result views either the constant table or the caller's own characters, so for an unlisted
// name it lives only as long as Name does.
std::string_view FullFilterName(std::string_view Name)
{
    for (const FilterAbbreviation& abbreviation : kFilterAbbreviations)
        if (abbreviation.shortName == Name)
            return abbreviation.fullName;
    return Name;
}

TqzDecodeFilter FilterOfName(std::string_view Name)
{
    if (const std::optional<TqzDecodeFilter> kind = kindOfName(Name))
        return *kind;
    throw EUnsupportedFilterError(qz::Format("Unsupported filter (%s)", {Name}));
}

// Stricter than FilterChainOf: an unrecognised name raises instead of ending the list, but
// /DCTDecode is accepted because decodability is not asked.
TqzDecodeFilters FiltersOfObject(const TqzPDFObject* FilterValue)
{
    TqzDecodeFilters kinds;
    if (FilterValue == nullptr)
        return kinds;
    if (const auto* name = qz::KindCast<TqzPDFNameObject>(FilterValue)) {
        kinds.push_back(FilterOfName(name->Name));
        return kinds;
    }
    const auto* array = qz::KindCast<TqzPDFArrayObject>(FilterValue);
    if (array == nullptr)
        throw EUnexpectedFilterObject(qz::Format("Unexpected filter object, found (%s)", {FilterValue->KindName()}));
    kinds.reserve(static_cast<size_t>(array->Count()));
    for (int32_t i = 0; i < array->Count(); ++i) {
        const auto* item = qz::RequiredCast<const TqzPDFNameObject>(static_cast<const TqzPDFObject*>(array->Items(i)));
        kinds.push_back(FilterOfName(item->Name));
    }
    return kinds;
}

std::string DecodeStringWithFilter(TqzDecodeFilter Filter, std::string_view Data, int64_t maxInflatedSize)
{
    std::string out;
    // The sink fills out and the chain ends in the sink, so they are declared in that order and
    // destroyed in reverse.
    qz::TStringSink sink(out);
    qz::TStageChain chain(sink);
    TqzDecodeStep step;
    step.Kind = Filter;
    qz::AddDecoders(chain, {step}, qz::DecodedSizeLimit(maxInflatedSize));
    chain.Head().WriteWhole(Data);
    return out;
}

TqzFilterChain FilterChainOf(const TqzPDFObject* filter, const TqzPDFObject* decodeParms,
                             const TqzPDFObjectStore* store)
{
    TqzFilterChain chain;
    filter = resolved(filter, store);
    if (filter == nullptr)
        return chain;
    const auto* name = qz::KindCast<TqzPDFNameObject>(filter);
    const auto* array = qz::KindCast<TqzPDFArrayObject>(filter);
    if (name == nullptr && array == nullptr)
        throw EUnexpectedFilterObject(qz::Format("Unexpected filter object, found (%s)", {filter->KindName()}));
    // Count covers the whole /Filter value even when the loop stops early. For [/A85 /DCT /Fl] it
    // is 3, with one step and FirstKept "/DCT"; the last item is never looked at.
    chain.Count = name != nullptr ? 1 : array->Count();
    for (int32_t i = 0; i < chain.Count; ++i) {
        const auto* item = name != nullptr ? name : qz::KindCast<TqzPDFNameObject>(array->Items(i));
        if (item == nullptr)
            throw EUnexpectedFilterObject(qz::Format("The /Filter array holds a value that is not a filter name (%s)",
                                                     {array->Items(i)->KindName()}));
        const std::optional<TqzDecodeFilter> kind = kindOfName(item->Name);
        if (!kind || !isDecodable(*kind)) {
            // The name is stored as written, short form included. FirstKeptParms points into the
            // caller's objects and is valid only while they live.
            chain.FirstKept = item->Name;
            chain.FirstKeptParms = parametersOf(decodeParms, i, store);
            break;
        }
        chain.Steps.push_back(stepOf(*kind, parametersOf(decodeParms, i, store), store));
    }
    return chain;
}

void DecodeStreamDataTo(const TqzPDFDictObject& Dictionary, std::string_view Data, qz::TStage& sink,
                        qz::TMemoryBudget* budget)
{
    const TqzFilterChain filters = FilterChainOf(Dictionary.Lookup("/Filter"), Dictionary.Lookup("/DecodeParms"));
    // Checked before the stages are built, so a chain that cannot be fully decoded raises without
    // writing anything to sink.
    if (!filters.FirstKept.empty())
        throw EUnsupportedFilterError(qz::Format("Unsupported filter (%s)", {filters.FirstKept}));
    qz::TStageChain chain(sink);
    qz::AddDecoders(chain, filters.Steps, qz::DecodedSizeLimit(qz::kDefaultMaxInflatedSize), budget);
    chain.Head().WriteWhole(Data);
}

std::unique_ptr<TqzPDFIndirectReference> MakeReference(const TqzPDFIndirectObject& Target)
{
    return std::make_unique<TqzPDFIndirectReference>(Target.DocumentID, Target.ObjectNumber, Target.Generation);
}

double NumberValue(const TqzPDFObject* Value)
{
    if (const auto* integer = qz::KindCast<TqzPDFIntegerObject>(Value))
        return integer->Value;
    if (const auto* real = qz::KindCast<TqzPDFRealObject>(Value))
        return real->Value;
    throw EUnexpectedObjectError();
}

// The corners are not sorted: [100 0 0 50] gives Left 100 and Right 0, so code that needs Left <=
// Right must order them itself.
TqzPDFRect RectOfArray(const TqzPDFArrayObject& Value)
{
    return TqzPDFRect{NumberValue(Value.Items(0)), NumberValue(Value.Items(1)), NumberValue(Value.Items(2)),
                      NumberValue(Value.Items(3))};
}
