/*
 * Tests the way from a stream dictionary's /Filter and /DecodeParms to decoded bytes. Names are
 * first mapped to filter kinds, single steps are then decoded with their trimming, errors and size
 * limits, and finally whole chains run with their parameters. Small helpers build the PDF objects
 * and compare exception messages exactly. The last tests cover references, numbers and rectangles,
 * which do not involve filters.
 */
#include <zlib.h>

#include <gtest/gtest.h>

#include <functional>

#include "FilterTestData.h"
#include "StreamEncoders.h"
#include "qzPDFObjects.h"
#include "qzPDFUtils.h"

namespace {

using qz::test::FromHex;

// Flate input comes from the library's own encoder, whereas the LZW input below comes from the
// test kit's EncodeLZW.
std::string deflated(std::string_view data)
{
    return TqzFlateFilter().EncodeString(data, 2);
}

// The text carries its leading slash, as names are compared with it throughout.
std::unique_ptr<TqzPDFNameObject> name(const char* text)
{
    return std::make_unique<TqzPDFNameObject>(text);
}

std::unique_ptr<TqzPDFArrayObject> nameArray(std::initializer_list<const char*> names)
{
    auto array = std::make_unique<TqzPDFArrayObject>();
    for (const char* n : names)
        array->Add(name(n));
    return array;
}

// Runs action and requires an exception of type E, or derived from it, whose whole message equals
// the given one. Another type is not caught here and fails the test by escaping. E must offer
// Message().
template <class E>
void expectError(const std::function<void()>& action, const std::string& message)
{
    try {
        action();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const E& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

TEST(FilterChainsTest, IndexOfStringComparesExactBytesUpToLastIndex)
{
    // The last index is inclusive: 5 still reaches entry 5. A last index of 99 gives the same
    // result as 5, and -1 leaves nothing to search, so even entry 0 is not found.
    EXPECT_EQ(IndexOfString(FilterNames, 5, "/flatedecode"), -1);
    EXPECT_EQ(IndexOfString(FilterNames, 5, "/DCTDecode"), 5);
    EXPECT_EQ(IndexOfString(FilterNames, 5, "/ASCIIHexDecode"), 0);
    EXPECT_EQ(IndexOfString(FilterNames, 3, "/CCITTFaxDecode"), -1);
    EXPECT_EQ(IndexOfString(FilterNames, 99, "/DCTDecode"), 5);
    EXPECT_EQ(IndexOfString(FilterNames, -1, "/ASCIIHexDecode"), -1);
}

TEST(FilterChainsTest, FilterOfNameMapsTheRecognisedNames)
{
    const std::pair<const char*, TqzDecodeFilter> names[] = {
        {"/ASCIIHexDecode", ftASCIIHexDecode}, {"/ASCII85Decode", ftASCII85Decode},
        {"/LZWDecode", ftLZWDecode},           {"/FlateDecode", ftFlateDecode},
        {"/RunLengthDecode", ftRunLengthDecode}, {"/DCTDecode", ftDCTDecode},
        // the short forms of inline images
        {"/AHx", ftASCIIHexDecode}, {"/A85", ftASCII85Decode}, {"/LZW", ftLZWDecode}, {"/Fl", ftFlateDecode},
        {"/RL", ftRunLengthDecode}, {"/DCT", ftDCTDecode},
    };
    for (const auto& [text, kind] : names)
        EXPECT_EQ(FilterOfName(text), kind) << text;
    // FullFilterName only expands short forms and does not judge support: it expands "/CCF", which
    // FilterOfName refuses, and hands back a name it has no long form for.
    EXPECT_EQ(FullFilterName("/CCF"), "/CCITTFaxDecode");
    EXPECT_EQ(FullFilterName("/Crypt"), "/Crypt");
    // Case and the leading slash both count. The message quotes the name as it was given, so
    // "/CCF" is not reported in its long form.
    for (const char* unsupported : {"/CCITTFaxDecode", "/CCF", "/fl", "/flatedecode", "FlateDecode", ""})
        expectError<EUnsupportedFilterError>([&] { FilterOfName(unsupported); },
                                             std::string("Unsupported filter (") + unsupported + ")");
}

TEST(FilterChainsTest, FiltersOfObjectReadsNamesAndArrays)
{
    EXPECT_EQ(FiltersOfObject(name("/FlateDecode").get()), TqzDecodeFilters{ftFlateDecode});
    EXPECT_EQ(FiltersOfObject(nameArray({"/ASCII85Decode", "/FlateDecode", "/DCTDecode"}).get()),
              (TqzDecodeFilters{ftASCII85Decode, ftFlateDecode, ftDCTDecode}));
    // An empty array and a missing object both mean that the data is not filtered.
    EXPECT_EQ(FiltersOfObject(nameArray({}).get()), TqzDecodeFilters{});
    EXPECT_EQ(FiltersOfObject(nullptr), TqzDecodeFilters{});

    const TqzPDFIntegerObject five(5);
    expectError<EUnexpectedFilterObject>([&] { FiltersOfObject(&five); },
                                         "Unexpected filter object, found (Integer Object)");
    expectError<EUnsupportedFilterError>([] { FiltersOfObject(nameArray({"/FlateDecode", "/CCF"}).get()); },
                                         "Unsupported filter (/CCF)");
    // A value in the array that is not a name surfaces as a failed cast here, while FilterChainOf
    // reports the same array with a message of its own.
    auto mixed = nameArray({"/FlateDecode"});
    mixed->AddInteger(3);
    EXPECT_THROW(FiltersOfObject(mixed.get()), EInvalidCast);
}

TEST(FilterChainsTest, DecodeStringWithFilterTrimsLineEndsThenDecodes)
{
    const std::string text = qz::test::PageText(3000);
    // Trimming matters most for run-length data: 01 41 42 copies two bytes and 80 ends the data,
    // so a CR LF left behind it would stand where the end marker has to be. The JPEG rows show
    // that the data passes through otherwise unchanged.
    const struct { TqzDecodeFilter kind; std::string data; std::string decoded; } cases[] = {
        {ftFlateDecode, deflated(text) + "\r\n", text},
        {ftFlateDecode, deflated(text) + "\n\r\n\r", text},
        {ftASCIIHexDecode, "48 49", "HI"},  // the end marker is supplied
        {ftASCIIHexDecode, "48 49>\r\n", "HI"},
        {ftASCII85Decode, "9jqo^~>\n", "Man "},
        {ftRunLengthDecode, FromHex("01 41 42 80 0D 0A"), "AB"},
        {ftDCTDecode, "\xFF\xD8 jpeg \xFF\xD9\r\n", "\xFF\xD8 jpeg \xFF\xD9"},
        {ftDCTDecode, "jpeg \t", "jpeg \t"},  // other white space stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeStringWithFilter(c.kind, c.data), c.decoded) << int{c.kind};

    // Empty data, or line ends only: every decodable kind gives nothing.
    for (const TqzDecodeFilter kind : {ftASCIIHexDecode, ftASCII85Decode, ftFlateDecode, ftRunLengthDecode, ftDCTDecode}) {
        EXPECT_EQ(DecodeStringWithFilter(kind, ""), "") << int{kind};
        EXPECT_EQ(DecodeStringWithFilter(kind, "\r\n\n"), "") << int{kind};
    }
}

TEST(FilterChainsTest, DecodeStringWithFilterRaises)
{
    // Only a kind is passed in, not a name, so this message has no name in brackets, unlike the
    // one from FilterOfName.
    expectError<EUnsupportedFilterError>([] { DecodeStringWithFilter(ftCCITTFaxDecode, "data"); },
                                         "Unsupported filter");
    expectError<EUnsupportedFilterError>([] { DecodeStringWithFilter(static_cast<TqzDecodeFilter>(9), "data"); },
                                         "Unsupported filter");
    // Filter errors pass through unchanged; white space other than line ends is data.
    expectError<ECompressionError>([] { DecodeStringWithFilter(ftFlateDecode, "raw bytes"); },
                                   "Flate data is damaged (incorrect header check)");
    // 00 41 copies one byte and 80 ends the data, but the 20 after it is a space, which is not
    // trimmed, so the last byte is no longer the marker.
    expectError<Exception>([] { DecodeStringWithFilter(ftRunLengthDecode, FromHex("00 41 80 20")); },
                           "EndOfData Marker is wrong");
    expectError<Exception>([] { DecodeStringWithFilter(ftASCII85Decode, "9jqo~> "); }, "EndOfData marker is wrong");
}

// A stream's size limit holds in every step whose output can outgrow its input, so that a chain
// of filters cannot multiply what one step may produce.
TEST(FilterChainsTest, TheSizeLimitHoldsInEveryStepThatCanGrowItsData)
{
    // 5000 bytes lie between the two limits used below, 4096 and 8192, so the same data must fail
    // under the first and decode under the second.
    const std::string run(5000, 'a');
    // Each "z" stands for four zero bytes, so 1025 of them give 4100 bytes, one group more than
    // the limit allows. Hexadecimal and JPEG data have no row: the first shrinks when decoded and
    // the second is passed through.
    const struct {
        TqzDecodeFilter kind;
        std::string data;
        const char* message;
    } cases[] = {
        {ftFlateDecode, deflated(run), "Flate data inflates beyond the limit of 4096 bytes"},
        {ftLZWDecode, qz::test::EncodeLZW(run), "LZW data decodes beyond the limit of 4096 bytes"},
        {ftRunLengthDecode, TqzRLEFilter().EncodeString(run), "RunLength data decodes beyond the limit of 4096 bytes"},
        {ftASCII85Decode, std::string(1025, 'z') + "~>", "ASCII85 data decodes beyond the limit of 4096 bytes"},
    };
    for (const auto& c : cases) {
        expectError<Exception>([&] { DecodeStringWithFilter(c.kind, c.data, 4096); }, c.message);
        // The full size shows that the larger limit does not cut the data short.
        EXPECT_EQ(DecodeStringWithFilter(c.kind, c.data, 8192).size(), c.kind == ftASCII85Decode ? 4100U : 5000U);
    }
}

// A dictionary with /Filter and, when given, /DecodeParms.
std::unique_ptr<TqzPDFDictObject> streamDict(std::unique_ptr<TqzPDFObject> filter,
                                             std::unique_ptr<TqzPDFObject> parms = nullptr)
{
    // A null argument leaves its key out of the dictionary altogether, which is how the case
    // without filters is made.
    auto dict = std::make_unique<TqzPDFDictObject>();
    if (filter)
        dict->SetValue("/Filter", std::move(filter));
    if (parms)
        dict->SetValue("/DecodeParms", std::move(parms));
    return dict;
}

std::unique_ptr<TqzPDFDictObject> parms(std::initializer_list<std::pair<const char*, int>> entries)
{
    auto dict = std::make_unique<TqzPDFDictObject>();
    for (const auto& [key, value] : entries)
        dict->SetInteger(key, value);
    return dict;
}

TEST(FilterChainsTest, DecodeStreamDataRunsTheWholeChainWithItsParameters)
{
    const std::string text = qz::test::PageText(5000);
    // PNG Up rows of four columns: the second row adds one to each byte of the first.
    const std::string rows = std::string("\x02", 1) + "abcd" + std::string("\x02", 1) + std::string(4, '\x01');
    // This array runs parallel to the /Filter array: the null belongs to /ASCIIHexDecode, which
    // takes no parameters, and the dictionary to /LZWDecode. /EarlyChange 0 has to agree with the
    // false given to EncodeLZW for the same row.
    auto lzwParms = std::make_unique<TqzPDFArrayObject>();
    lzwParms->Add(std::make_unique<TqzPDFNullObject>());
    lzwParms->Add(parms({{"/EarlyChange", 0}, {"/Predictor", 12}, {"/Columns", 4}}));
    // The owning pointer makes a row movable but not copyable, so the rows are built in place and
    // the loop takes them by reference.
    struct Case {
        std::string data;
        std::unique_ptr<TqzPDFDictObject> dict;
        std::string decoded;
    };
    // /Filter lists filters in decoding order, so the data is encoded the other way round: for
    // /ASCII85Decode then /FlateDecode it is deflated first and put into ASCII85 last. The row
    // without a filter keeps its CR LF, since line ends are trimmed only as part of a decoding
    // step.
    Case cases[] = {
        {TqzAscii85Filter().EncodeString(deflated(text)), streamDict(nameArray({"/ASCII85Decode", "/FlateDecode"})),
         text},
        {"48 49", streamDict(name("/ASCIIHexDecode")), "HI"},
        {TqzAsciiHexFilter().EncodeString(TqzRLEFilter().EncodeString(text)) + "\n",
         streamDict(nameArray({"/ASCIIHexDecode", "/RunLengthDecode"})), text},
        {deflated(rows), streamDict(name("/FlateDecode"), parms({{"/Predictor", 12}, {"/Columns", 4}})), "abcdbcde"},
        {TqzAsciiHexFilter().EncodeString(qz::test::EncodeLZW(rows, false)),
         streamDict(nameArray({"/ASCIIHexDecode", "/LZWDecode"}), std::move(lzwParms)), "abcdbcde"},
        {qz::test::EncodeLZW("plain"), streamDict(name("/LZWDecode")), "plain"},
        {"no filter keeps line ends\r\n", streamDict(nullptr), "no filter keeps line ends\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeStreamData(*c.dict, c.data), c.decoded);
}

TEST(FilterChainsTest, FilterChainOfStopsAtTheFirstFilterItDoesNotDecode)
{
    // The second /FlateDecode lies behind the JPEG filter, so it must not become a step although
    // its kind can be decoded.
    const auto flateThenJpeg = nameArray({"/FlateDecode", "/DCTDecode", "/FlateDecode"});
    const TqzFilterChain chain = FilterChainOf(flateThenJpeg.get(), nullptr);
    // ASSERT, not EXPECT, because the next line indexes Steps and would read past its end if it
    // were empty.
    ASSERT_EQ(chain.Steps.size(), 1U);
    EXPECT_EQ(chain.Steps[0].Kind, ftFlateDecode);
    // Count covers the names in the whole array, 3 here, not just the single step. A caller can
    // tell from the difference that filters remain.
    EXPECT_EQ(chain.Count, 3);
    EXPECT_EQ(chain.FirstKept, "/DCTDecode");
    EXPECT_EQ(FilterChainOf(nullptr, nullptr).Count, 0);
    // Inline images' short names read as the full ones.
    const auto shortNames = nameArray({"/AHx", "/Fl", "/DCT"});
    const TqzFilterChain shortChain = FilterChainOf(shortNames.get(), nullptr);
    ASSERT_EQ(shortChain.Steps.size(), 2U);
    EXPECT_EQ(shortChain.Steps[0].Kind, ftASCIIHexDecode);
    EXPECT_EQ(shortChain.Steps[1].Kind, ftFlateDecode);
    // Kind is the same for short and full names, but FirstKept holds the name as the file wrote
    // it.
    EXPECT_EQ(shortChain.FirstKept, "/DCT");

    // Reading stream data needs every filter decoded; the unknown name is reported before any data
    // is looked at.
    expectError<EUnsupportedFilterError>(
        [&] { DecodeStreamData(*streamDict(nameArray({"/ASCII85Decode", "/CCITTFaxDecode"})), "not ascii85"); },
        "Unsupported filter (/CCITTFaxDecode)");
    const TqzPDFIntegerObject five(5);
    expectError<EUnexpectedFilterObject>([&] { FilterChainOf(&five, nullptr); },
                                         "Unexpected filter object, found (Integer Object)");
    // The same array as in the FiltersOfObject test, but here the error must say what was found in
    // place of a name.
    auto mixed = nameArray({"/FlateDecode"});
    mixed->AddInteger(3);
    expectError<EUnexpectedFilterObject>([&] { FilterChainOf(mixed.get(), nullptr); },
                                         "The /Filter array holds a value that is not a filter name (Integer Object)");
    // Parameters are read only for the filters that are decoded.
    auto badColumns = parms({});
    // A column count has to be an integer, so 4.5 is refused as soon as a Flate step reads its
    // parameters, even with no /Predictor present.
    badColumns->SetValue("/Columns", std::make_unique<TqzPDFRealObject>(4.5));
    EXPECT_THROW(FilterChainOf(name("/FlateDecode").get(), badColumns.get()), qz::EPredictorError);
    EXPECT_NO_THROW(FilterChainOf(name("/DCTDecode").get(), badColumns.get()));
}

TEST(PDFUtilsTest, MakeReferenceCopiesTheIdentity)
{
    // Three different numbers, so that two fields swapped in the copy would show.
    const TqzPDFIndirectObject target(7, 42, 3, std::make_unique<TqzPDFNullObject>());
    const auto reference = MakeReference(target);
    EXPECT_EQ(reference->DocumentID, 7);
    EXPECT_EQ(reference->ObjectNumber, 42);
    EXPECT_EQ(reference->Generation, 3);
}

TEST(PDFUtilsTest, NumberValueAndRectOfArray)
{
    // The temporary object lives until the end of the whole statement, so the bare pointer stays
    // valid during the call.
    EXPECT_EQ(NumberValue(std::make_unique<TqzPDFIntegerObject>(-12).get()), -12.0);
    EXPECT_EQ(NumberValue(std::make_unique<TqzPDFRealObject>(0.5).get()), 0.5);
    // A 64-bit integer object is refused like a name is: only the plain integer and real objects
    // count as numbers here. A null pointer must raise the same error.
    const TqzPDFInt64Object int64(5);
    const TqzPDFNameObject notANumber("/N");
    for (const TqzPDFObject* wrong : std::initializer_list<const TqzPDFObject*>{&int64, &notANumber, nullptr})
        expectError<EUnexpectedObjectError>([&] { NumberValue(wrong); }, "Unexpected PDF object encountered");

    // The order is left, bottom, right, top. Integers and reals are mixed because a box in a file
    // may hold both.
    TqzPDFArrayObject box;
    box.AddInteger(0);
    box.Add(std::make_unique<TqzPDFRealObject>(10.5));
    box.AddInteger(612);
    box.Add(std::make_unique<TqzPDFRealObject>(792.25));
    const TqzPDFRect rect = RectOfArray(box);
    EXPECT_EQ(rect.Left, 0);
    EXPECT_EQ(rect.Bottom, 10.5);
    EXPECT_EQ(rect.Right, 612);
    EXPECT_EQ(rect.Top, 792.25);

    // With the entry at index 3 gone, three numbers remain, and an array of that size must be
    // refused instead of giving a rectangle without a top.
    box.Delete(3);
    EXPECT_THROW(RectOfArray(box), EUnexpectedObjectError);
}

}  // namespace
