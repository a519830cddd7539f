#include "qzPDFUtils.h"

#include <algorithm>

#include "CheckedCast.h"
#include "qzPDFObjects.h"
#include "qzPredictors.h"

namespace {

// Names that FilterOfName accepts, in the order they are compared.
struct NamedFilter {
    std::string_view name;
    TqzDecodeFilter kind;
};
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

std::string_view withoutTrailingLineEnds(std::string_view data)
{
    while (!data.empty() && (data.back() == '\n' || data.back() == '\r'))
        data.remove_suffix(1);
    return data;
}

}  // namespace

int IndexOfString(std::span<const std::string_view> Table, int LastIndex, std::string_view Name)
{
    const int last = std::min(LastIndex, static_cast<int>(Table.size()) - 1);
    for (int i = 0; i <= last; ++i)
        if (Table[static_cast<size_t>(i)] == Name)
            return i;
    return -1;
}

std::string_view FullFilterName(std::string_view Name)
{
    for (const FilterAbbreviation& abbreviation : kFilterAbbreviations)
        if (abbreviation.shortName == Name)
            return abbreviation.fullName;
    return Name;
}

TqzDecodeFilter FilterOfName(std::string_view Name)
{
    const std::string_view fullName = FullFilterName(Name);
    for (const NamedFilter& filter : kRecognisedFilters)
        if (filter.name == fullName)
            return filter.kind;
    throw EUnsupportedFilterError(qz::Format("Unsupported filter (%s)", {Name}));
}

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
    const std::string_view data = withoutTrailingLineEnds(Data);
    switch (Filter) {
    case ftASCIIHexDecode:
        if (!data.empty() && data.back() == qz::kAsciiHexEndMarker)
            return TqzAsciiHexFilter().DecodeString(data);
        return TqzAsciiHexFilter().DecodeString(std::string(data) + qz::kAsciiHexEndMarker);
    case ftASCII85Decode:
        return TqzAscii85Filter(maxInflatedSize).DecodeString(data);
    case ftFlateDecode:
        return TqzFlateFilter(maxInflatedSize).DecodeString(data);
    case ftRunLengthDecode:
        return TqzRLEFilter(maxInflatedSize).DecodeString(data);
    case ftLZWDecode:
        return TqzLZWFilter(true, maxInflatedSize).DecodeString(data);
    case ftDCTDecode:
        return std::string(data);
    case ftCCITTFaxDecode:
        break;
    }
    throw EUnsupportedFilterError("Unsupported filter");
}

std::unique_ptr<TMemoryStream> DecodeStreamWithFilter(TqzDecodeFilter Filter, TMemoryStream& Data,
                                                      int64_t maxInflatedSize)
{
    Data.SetSize(static_cast<int64_t>(withoutTrailingLineEnds(Data.View()).size()));
    return qz::NewMemoryStream(DecodeStringWithFilter(Filter, Data.View(), maxInflatedSize));
}

std::string DecodeStringWithParameters(TqzDecodeFilter Filter, const TqzPDFDictObject* Parameters,
                                       std::string_view Data, int64_t maxInflatedSize)
{
    if (Filter != ftFlateDecode && Filter != ftLZWDecode)
        return DecodeStringWithFilter(Filter, Data, maxInflatedSize);
    std::string decoded;
    if (Filter == ftLZWDecode) {
        const auto* earlyChange = Parameters ? qz::KindCast<TqzPDFIntegerObject>(Parameters->Lookup("/EarlyChange"))
                                             : nullptr;
        decoded = TqzLZWFilter(earlyChange == nullptr || earlyChange->Value != 0, maxInflatedSize)
                      .DecodeString(withoutTrailingLineEnds(Data));
    } else {
        decoded = DecodeStringWithFilter(Filter, Data, maxInflatedSize);
    }
    const qz::PredictorParams predictor = qz::PredictorParamsOfDict(Parameters);
    return qz::HasPredictor(predictor) ? qz::DecodePredictor(decoded, predictor) : decoded;
}

std::string DecodeStreamData(const TqzPDFDictObject& Dictionary, std::string_view Data)
{
    const TqzDecodeFilters kinds = FiltersOfObject(Dictionary.Lookup("/Filter"));
    const TqzPDFObject* parms = Dictionary.Lookup("/DecodeParms");
    std::string work(Data);
    for (size_t i = 0; i < kinds.size(); ++i) {
        const TqzPDFObject* parameters = parms;
        if (const auto* array = qz::KindCast<TqzPDFArrayObject>(parms))
            parameters = static_cast<int32_t>(i) < array->Count() ? array->Items(static_cast<int32_t>(i)) : nullptr;
        else if (i > 0)
            parameters = nullptr;
        work = DecodeStringWithParameters(kinds[i], qz::KindCast<TqzPDFDictObject>(parameters), work);
    }
    return work;
}

std::unique_ptr<TMemoryStream> DecodeWithFilterEntry(TStream& Data, const TqzPDFObject* FilterValue,
                                                     int64_t maxInflatedSize)
{
    // Every name is checked before any decoding starts.
    const TqzDecodeFilters kinds = FiltersOfObject(FilterValue);
    const int64_t position = Data.Position();
    std::string work = qz::ReadWholeStream(Data);
    Data.SetPosition(position);
    for (const TqzDecodeFilter kind : kinds)
        work = DecodeStringWithFilter(kind, work, maxInflatedSize);
    return qz::NewMemoryStream(std::move(work));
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

TqzPDFRect RectOfArray(const TqzPDFArrayObject& Value)
{
    return TqzPDFRect{NumberValue(Value.Items(0)), NumberValue(Value.Items(1)), NumberValue(Value.Items(2)),
                      NumberValue(Value.Items(3))};
}
