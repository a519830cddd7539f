#pragma once

// Filter chains: the kinds of filter a /Filter entry names, decoding by one kind or
// by a whole chain, and a few small helpers on PDF values used across the kit.
// Also home to the errors of the reading and filter-chain helpers (the reading
// errors are declared in qzReadingErrors.h and come along from here).

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Exception.h"
#include "Streams.h"
#include "qzFilters.h"
#include "qzObjectErrors.h"
#include "qzReadingErrors.h"

class TqzPDFObject;
class TqzPDFArrayObject;
class TqzPDFDictObject;
class TqzPDFIndirectObject;
class TqzPDFIndirectReference;

class EUnsupportedFilterError : public Exception {
public:
    using Exception::Exception;
};

class EUnexpectedFilterObject : public Exception {
public:
    using Exception::Exception;
};

enum TqzDecodeFilter : uint8_t {
    ftASCIIHexDecode = 0,
    ftASCII85Decode = 1,
    ftFlateDecode = 2,
    ftRunLengthDecode = 3,
    ftCCITTFaxDecode = 4,  // not supported
    ftDCTDecode = 5,       // passes through unchanged
    ftLZWDecode = 6,
};

using TqzDecodeFilters = std::vector<TqzDecodeFilter>;

// Filter names indexed by TqzDecodeFilter; entries 0 to 3 and 6 are the decodable ones.
inline constexpr std::array<std::string_view, 7> FilterNames = {
    "/ASCIIHexDecode", "/ASCII85Decode", "/FlateDecode", "/RunLengthDecode", "/CCITTFaxDecode", "/DCTDecode",
    "/LZWDecode",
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

// Decodes by one kind after dropping trailing CR and LF bytes. A Flate step stops
// with ECompressionError once its output would pass maxInflatedSize bytes.
std::string DecodeStringWithFilter(TqzDecodeFilter Filter, std::string_view Data,
                                   int64_t maxInflatedSize = qz::kDefaultMaxInflatedSize);

// The same on a stream: Data is shortened in place by the trimming; the result is a
// new stream positioned at 0.
std::unique_ptr<TMemoryStream> DecodeStreamWithFilter(TqzDecodeFilter Filter, TMemoryStream& Data,
                                                      int64_t maxInflatedSize = qz::kDefaultMaxInflatedSize);

// Decodes by one kind with the parameter dictionary that belongs to it (nullptr for none):
// /EarlyChange for LZW, and the predictor that Flate and LZW data may carry. Raises
// qz::EPredictorError for parameters that cannot be applied.
std::string DecodeStringWithParameters(TqzDecodeFilter Filter, const TqzPDFDictObject* Parameters,
                                       std::string_view Data,
                                       int64_t maxInflatedSize = qz::kDefaultMaxInflatedSize);

// The data of a stream decoded through every filter of its dictionary's /Filter, each with its
// /DecodeParms (direct values only, as cross-reference and object streams carry them).
std::string DecodeStreamData(const TqzPDFDictObject& Dictionary, std::string_view Data);

// Decodes a copy of all of Data through every filter that FilterValue names, in
// order; with no FilterValue the copy is returned as it is. Data's content and
// position stay as they were.
std::unique_ptr<TMemoryStream> DecodeWithFilterEntry(TStream& Data, const TqzPDFObject* FilterValue,
                                                     int64_t maxInflatedSize = qz::kDefaultMaxInflatedSize);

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
