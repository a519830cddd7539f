// The stream reader: tokens, every kind of value, stream data, the file frame, and how it
// fails on damaged or hostile input.

#include "qzPDFParsers.h"

#include "PdfBuilder.h"
#include "qzObjectErrors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

namespace {

// A reader over some bytes held in memory.
struct Input {
    // The 101 is the document number given to the reader. It comes back in each reference read,
    // which is why "12 0 R" is expected as "Ref 12 0 doc 101".
    explicit Input(std::string bytes) : stream(std::move(bytes)), reader(101, &stream) {}
    // What the reader has not consumed yet.
    std::string Rest() { return std::string(reader.Bytes().substr(static_cast<size_t>(reader.Position()))); }

    // The stream must stay declared before the reader. Members are built in this order and
    // destroyed in reverse, so the address passed to the reader belongs to a stream that is
    // already built and outlives it.
    TMemoryStream stream;
    TqzPDFStreamReader reader;
};

// A value in one line: its kind and its content.
std::string Describe(const TqzPDFObject* obj)
{
    // ReadObject gives a null pointer when it meets a closing delimiter such as ")" where a value
    // should start; the tables below expect that as "none".
    if (obj == nullptr)
        return "none";
    switch (obj->Kind()) {
    case okBoolean: return std::string("Boolean ") + (qz::KindCast<TqzPDFBooleanObject>(obj)->Value ? "true" : "false");
    case okInteger: return "Integer " + std::to_string(qz::KindCast<TqzPDFIntegerObject>(obj)->Value);
    case okInt64: return "Int64 " + std::to_string(qz::KindCast<TqzPDFInt64Object>(obj)->Value);
    case okReal: return "Real " + qz::KindCast<TqzPDFRealObject>(obj)->AsString();
    case okString: {
        auto* s = qz::KindCast<TqzPDFStringObject>(obj);
        // Text carries its own delimiters, so none are added here: (plain) shows as "String
        // (plain)" and <41 42> as "Hex <41 42>". Escapes are already resolved in it, so (\101\102)
        // shows as (AB).
        return std::string(s->IsHex ? "Hex " : "String ") + s->Text;
    }
    case okName: return "Name " + qz::KindCast<TqzPDFNameObject>(obj)->Name;
    case okNull: return "Null";
    case okIndirectReference: {
        auto* r = qz::KindCast<TqzPDFIndirectReference>(obj);
        return "Ref " + std::to_string(r->ObjectNumber) + " " + std::to_string(r->Generation) + " doc " +
               std::to_string(r->DocumentID);
    }
    case okArray: {
        auto* a = qz::KindCast<TqzPDFArrayObject>(obj);
        std::string text = "[";
        for (int32_t i = 0; i < a->Count(); ++i)
            text += (i ? ", " : "") + Describe(a->Items(i));
        return text + "]";
    }
    case okDictionary: {
        auto* d = qz::KindCast<TqzPDFDictObject>(obj);
        std::string text = "<<";
        // Going by index instead of by Lookup shows an entry whose key occurs twice, so "<< /A 1
        // /A 2 >>" lists both values in file order.
        for (int32_t i = 0; i < d->Count(); ++i)
            text += (i ? ", " : "") + d->Keys(i)->Name + ": " + Describe(d->Values(i));
        return text + ">>";
    }
    // Only the dictionary can be shown: after ReadObject the data is still unread in the input,
    // and ReadStreamData fetches it in a separate call.
    case okStream: return "Stream " + Describe(qz::KindCast<TqzPDFStreamObject>(obj)->Dictionary.get());
    case okIndirectObject: {
        auto* io = qz::KindCast<TqzPDFIndirectObject>(obj);
        return "Object " + std::to_string(io->ObjectNumber) + " " + std::to_string(io->Generation) + " = " +
               Describe(io->Value.get());
    }
    }
    // Reached only by a kind that has no case above. A new kind needs its own case, or the tests
    // will see "?" for it.
    return "?";
}

// The class and message of the error an action raises, or "no error".
std::string ErrorOf(const std::function<void()>& action)
{
    // Anything not derived from std::exception passes through and fails the calling test. The
    // action's own results reach the test through variables it captures, as only the error text is
    // returned.
    try {
        action();
    } catch (const std::exception& e) {
        // The error is caught by reference, so typeid gives the class actually thrown and not
        // std::exception. That lets the tables tell EConvertError from a plain Exception with the
        // same message.
        std::string name = typeid(e).name();
        // Strip the length prefix of the mangled name of a class at global scope.
        size_t digits = name.find_first_not_of("0123456789");
        // For example "13EBooleanError" has its first non-digit at index 2, which leaves
        // "EBooleanError". This relies on the mangling used by GCC and Clang; a class inside a
        // namespace starts with a letter there and would keep its whole mangled name.
        return name.substr(digits) + ": " + e.what();
    }
    return "no error";
}

// The value is the text Describe gives for one ReadObject call, so the two must change together.
struct ValueCase {
    std::string input;
    std::string value;
    std::string rest;  // what is left unread after the value
};

// The rest column pins how far each read goes. One white space byte after a number or name is
// consumed with it: "/Type  /Page" has two spaces and leaves " /Page". A failed look-ahead is
// undone: "12 0 r" is no reference, so the reader returns 12 and goes back to "0 r".
TEST(StreamReaderTest, ReadsEveryValueForm)
{
    // Integers change kind at the 32-bit limits: 2147483647 is still an Integer, 2147483648 and
    // -2147483649 become Int64. A number with two points, 1.2.3, is kept as a String without
    // delimiters, and a key with no value before ">>" is dropped with no error.
    const ValueCase cases[] = {
        {"42 43", "Integer 42", "43"},
        {"  -17", "Integer -17", ""},
        {"+5]", "Integer 5", "]"},
        {"2147483647", "Integer 2147483647", ""},
        {"2147483648", "Int64 2147483648", ""},
        {"-2147483649", "Int64 -2147483649", ""},
        {"1.5", "Real 1.5", ""},
        {".5", "Real 0.5", ""},
        {"-.25 x", "Real -0.25", "x"},
        {"1.2.3", "String 1.2.3", ""},
        {"true", "Boolean true", ""},
        {"truex", "Boolean true", "x"},
        {"false", "Boolean false", ""},
        {"null/A", "Null", "/A"},
        {"/Type", "Name /Type", ""},
        {"/Type/Page", "Name /Type", "/Page"},
        {"/Type  /Page", "Name /Type", " /Page"},
        {"/A#20B", "Name /A#20B", ""},
        {"/ 1", "Name /", "1"},
        {"12 0 R /X", "Ref 12 0 doc 101", "/X"},
        {"12 0 r", "Integer 12", "0 r"},
        {"12 0 % comment\n R", "Ref 12 0 doc 101", ""},
        {"(plain)", "String (plain)", ""},
        {"(a (b) c)", "String (a (b) c)", ""},
        {"(a\\)b)", "String (a)b)", ""},
        {"(\\101\\102)", "String (AB)", ""},
        {"(line\\\nnext)", "String (linenext)", ""},
        {"(line\\\r\nnext)", "String (line\nnext)", ""},
        {"()", "String ()", ""},
        {"<41 42>", "Hex <41 42>", ""},
        {"<ABC>", "Hex <ABC>", ""},
        {"<>", "Hex <>", ""},
        {"[]", "[]", ""},
        {"[ ]", "[]", ""},
        {"[1 [2 3] /X (s)]", "[Integer 1, [Integer 2, Integer 3], Name /X, String (s)]", ""},
        {"[/Type/Page]", "[Name /Type, Name /Page]", ""},
        {"[1 2)x", "[Integer 1, Integer 2]", "x"},
        {"[1 0 R 2 0 R]", "[Ref 1 0 doc 101, Ref 2 0 doc 101]", ""},
        {"<< /A 1 /A 2 >>", "<</A: Integer 1, /A: Integer 2>>", ""},
        {"<</A 1 % note\n/B [true]>>", "<</A: Integer 1, /B: [Boolean true]>>", ""},
        {"<< /A 1 /Empty >>", "<</A: Integer 1>>", ""},
        {"<< >>", "<<>>", ""},
        {")", "none", ")"},
        {" ]", "none", "]"},
        {"}", "none", "}"},
    };
    for (const ValueCase& c : cases) {
        // A new reader for each case keeps position and state from one input out of the next.
        Input in(c.input);
        std::unique_ptr<TqzPDFObject> obj = in.reader.ReadObject();
        EXPECT_EQ(Describe(obj.get()), c.value) << c.input;
        EXPECT_EQ(in.Rest(), c.rest) << c.input;
    }
}

// The dictionary keeps both entries, so it is Lookup that settles which one counts, and the first
// in file order wins.
TEST(StreamReaderTest, DictionaryLookupFindsTheFirstOfTwoEqualKeys)
{
    Input in("<< /Length 5 /Length 6 >>");
    std::unique_ptr<TqzPDFObject> obj = in.reader.ReadObject();
    auto* dict = qz::KindCast<TqzPDFDictObject>(obj.get());
    // ASSERT and not EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(Describe(dict->Lookup("/Length")), "Integer 5");
}

// The error is written as ErrorOf returns it: the class name, a colon and a space, then the
// message.
struct ErrorCase {
    std::string input;
    std::string error;
};

// The first letter picks the reader, so "trap" fails as a boolean and "nil" as a null, while
// "endobj" and "x10" fail as integers.
TEST(StreamReaderTest, RefusesMalformedValues)
{
    // What follows a word decides its error: "x10" alone raises Exception, but "x 0 R" and "1 x
    // obj" are taken for a reference and an object header, whose numbers raise EConvertError.
    // 12345678901234567890 is refused because it is above the 64-bit maximum of
    // 9223372036854775807. An object header inside another object or an array is refused too.
    const ErrorCase cases[] = {
        {"tru", "EBooleanError: Expected boolean (true) object"},
        {"trap", "EBooleanError: Expected boolean (true) object"},
        {"fals", "EBooleanError: Expected boolean (false) object"},
        {"nil", "ENullObjectError: Expected PDF null object"},
        {"endobj", "Exception: 'endobj' is not a valid integer value"},
        {"12345678901234567890", "Exception: '12345678901234567890' is not a valid integer value"},
        {"-", "Exception: '-' is not a valid integer value"},
        {"$FF", "Exception: '$FF' is not a valid integer value"},
        {"x10", "Exception: 'x10' is not a valid integer value"},
        {"x 0 R", "EConvertError: 'x' is not a valid integer value"},
        {"1 x obj 5", "EConvertError: 'x' is not a valid integer value"},
        {"1.5 0 R", "EConvertError: '1.5' is not a valid integer value"},
        {"<< 1 2 >>", "ENameReadError: Error reading PDF name string (1)"},
        {"<< /A (x) ) >>", "ENameReadError: Error reading PDF name string ())"},
        {"1 0 obj ] endobj", "EUnexpectedObjectError: Unexpected PDF object encountered"},
        {"1 0 obj 2 0 obj << >> endobj", "EUnexpectedObjectError: Unexpected PDF object encountered"},
        {"[ 2 0 obj << >> ]", "EUnexpectedObjectError: Unexpected PDF object encountered"},
        {"1 0 obj << /A 2 0 obj 5 >> endobj", "EUnexpectedObjectError: Unexpected PDF object encountered"},
        {"1 0 obj [1] stream", "EInvalidCast: Invalid class typecast"},
    };
    for (const ErrorCase& c : cases) {
        Input in(c.input);
        EXPECT_EQ(ErrorOf([&] { in.reader.ReadObject(); }), c.error) << c.input;
    }
}

// These call the single readers directly, without ReadObject choosing one by the first byte. The
// byte in parentheses is the one that did not fit: for "(1)" read as an array it is "(", hence
// "(()", and for "<x" it is the second byte, since the first "<" was right.
TEST(StreamReaderTest, EachReadOperationNamesTheByteItFound)
{
    Input string("abc"), array("(1)"), name("x"), dictionary("<x");
    EXPECT_EQ(ErrorOf([&] { string.reader.ReadString(); }), "EStringReadError: Error reading PDF string (a)");
    EXPECT_EQ(ErrorOf([&] { array.reader.ReadArray(); }), "EArrayReadError: Error reading PDF array (()");
    EXPECT_EQ(ErrorOf([&] { name.reader.ReadName(); }), "ENameReadError: Error reading PDF name string (x)");
    EXPECT_EQ(ErrorOf([&] { dictionary.reader.ReadDictionary(); }),
              "EDictionaryReadError: Error reading PDF dictionary (x)");
}

// An input with no value at all, even one of only blanks or a comment, counts as an end of data
// and not as a null result. A number that merely ends with the input, such as "42", is complete
// and reads normally.
TEST(StreamReaderTest, EndOfDataInsideAnyStructureIsAnError)
{
    const std::string endOfData = "EReadError: Unexpected end of PDF data";
    for (const std::string input : {"", "   ", "% only a comment", "[1 2", "[", "<< /A 1", "<< /A", "<<", "(abc",
                                    "(a(b)", "(abc\\", "<41", "1 0 obj", "[(a)"}) {
        Input in(input);
        EXPECT_EQ(ErrorOf([&] { in.reader.ReadObject(); }), endOfData) << input;
    }
}

TEST(StreamReaderTest, NestingIsLimitedInsteadOfExhaustingTheStack)
{
    // Far above the limit, so that a reader recursing without a check would be likely to overflow
    // the stack here instead of raising the error.
    const int deep = 100000;
    Input arrays(std::string(deep, '['));
    // The 500 is spelled out in both messages, while the limit case below takes its depth from
    // qz::kMaxNestingDepth; a change of the constant needs these texts changed as well.
    EXPECT_EQ(ErrorOf([&] { arrays.reader.ReadObject(); }),
              "EArrayReadError: PDF arrays and dictionaries nested deeper than 500 levels");

    std::string dictionaries;
    for (int i = 0; i < deep; ++i)
        dictionaries += "<</A ";
    Input dicts(dictionaries);
    EXPECT_EQ(ErrorOf([&] { dicts.reader.ReadObject(); }),
              "EDictionaryReadError: PDF arrays and dictionaries nested deeper than 500 levels");

    // The limit itself still reads, and the reader is usable after an error.
    const int limit = qz::kMaxNestingDepth;
    Input atLimit(std::string(limit, '[') + std::string(limit, ']') + " 7");
    std::unique_ptr<TqzPDFObject> obj = atLimit.reader.ReadObject();
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->IsArray());
    // Reading the 7 proves that the nested arrays were consumed up to their last bracket and
    // nothing more.
    EXPECT_EQ(Describe(atLimit.reader.ReadObject().get()), "Integer 7");
}

// The limits are 64 MiB for a string and 8 MiB for a name. The slash counts towards a name, so a
// slash with 8388608 letters is one byte too long; the delimiters of a string do not count.
TEST(StreamReaderTest, StringsAndNamesAreLimitedInLength)
{
    const auto longest = static_cast<size_t>(qz::kMaxStringLength);
    const auto longestName = static_cast<size_t>(qz::kMaxNameLength);
    const struct {
        std::string input;
        std::string error;
    } cases[] = {
        {" (" + std::string(longest + 1, 'a') + ")",
         "EStringReadError: The PDF string at offset 1 is longer than the limit of 67108864 bytes"},
        {" <" + std::string(longest + 1, '0') + ">",
         "EStringReadError: The PDF string at offset 1 is longer than the limit of 67108864 bytes"},
        {" /" + std::string(longestName, 'a'),
         "ENameReadError: The PDF name at offset 1 is longer than the limit of 8388608 bytes"},
    };
    for (const auto& c : cases) {
        Input in(c.input);
        // Moves past the leading space so that the value starts at offset 1. A nonzero offset
        // shows that the message reports where the value began.
        in.reader.SkipWhitespace();
        // Only the first three bytes go into a failure message, as the whole input can be over 64
        // MiB.
        EXPECT_EQ(ErrorOf([&] { in.reader.ReadObject(); }), c.error) << c.input.substr(0, 3);
    }
    // At the limits they still read.
    Input atLimit("(" + std::string(longest - 2, 'a') + "\\\\) /" + std::string(longestName - 1, 'b'));
    // The string has longest - 2 letters plus the two bytes of an escaped backslash, exactly the
    // limit between its parentheses. The next call reads the name, whose slash and longestName - 1
    // letters also meet the limit exactly. ErrorOf is used so that a failure does not print the
    // values.
    EXPECT_EQ(ErrorOf([&] { atLimit.reader.ReadObject(); }), "no error");
    EXPECT_EQ(ErrorOf([&] { atLimit.reader.ReadObject(); }), "no error");
}

// ReadObject leaves the numbers of the object in CurrentObjectNumber and CurrentGeneration, and
// stops in front of "endobj" without consuming it. The keyword is matched in either case, as "OBJ"
// shows.
TEST(StreamReaderTest, IndirectObjectHeaders)
{
    Input in("7 3 obj << /A 1 >> endobj");
    EXPECT_EQ(Describe(in.reader.ReadObject().get()), "Object 7 3 = <</A: Integer 1>>");
    EXPECT_EQ(in.reader.CurrentObjectNumber, 7);
    EXPECT_EQ(in.reader.CurrentGeneration, 3);
    EXPECT_EQ(in.Rest(), "endobj");

    Input capitals("8 0 OBJ 5 ENDOBJ");
    EXPECT_EQ(Describe(capitals.reader.ReadObject().get()), "Object 8 0 = Integer 5");
}

// The data needs a second call because its length has to be known first, and in PDF /Length may be
// a reference to another object. ReadStreamData must start at the "stream" keyword, where
// ReadObject left the position.
TEST(StreamReaderTest, StreamObjectStopsBeforeItsDataAndReadsItOnRequest)
{
    Input in("3 0 obj\n<< /Length 5 >>\nstream\nhello\nendstream\nendobj");
    std::unique_ptr<TqzPDFObject> obj = in.reader.ReadObject();
    EXPECT_EQ(Describe(obj.get()), "Object 3 0 = Stream <</Length: Integer 5>>");
    EXPECT_EQ(in.Rest().substr(0, 6), "stream");
    // The arguments are the length, the object number and the generation. The call also consumes
    // "endstream", so the rest begins right behind it.
    std::unique_ptr<TMemoryStream> data = in.reader.ReadStreamData(5, 3, 0);
    EXPECT_EQ(data->View(), "hello");
    EXPECT_EQ(in.Rest(), "\nendobj");
}

struct StreamCase {
    std::string input;
    int64_t length;
    std::string result;  // the data, or the error
};

// The declared length decides, not a search for the keyword: with 16 the data "endstream inside"
// is read whole. White space between the data and "endstream" is skipped, so "hell" with length 4
// passes, but 4 for "hello" leaves an "o" in the way and 7 swallows the "e" of the keyword.
TEST(StreamReaderTest, StreamDataFollowsTheDeclaredLength)
{
    // The case with a NUL byte gives its size, 21 for the input and 3 for the data, since a plain
    // literal would end at the NUL.
    const StreamCase cases[] = {
        {"stream\nhello\nendstream", 5, "hello"},
        {" stream\r\nhello\r\nendstream", 5, "hello"},
        {"stream  \r\nhello endstream", 5, "hello"},
        {std::string("stream\r\n\0\x01\xff\nendstream", 21), 3, std::string("\0\x01\xff", 3)},
        {"stream\nendstream", 0, ""},
        {"stream\nendstream", 1, ""},
        {"stream\nhell \nendstream", 4, "hell"},
        {"stream\nendstream inside\nendstream", 16, "endstream inside"},
        {"stream\nhello\nendstream", 4, "EEndStreamError: Expected PDF endstream"},
        {"stream\nhello\nendstream", 7, "EEndStreamError: Expected PDF endstream"},
        {"stram\nhello\nendstream", 5, "EPDFStreamReadError: Error reading PDF stream"},
        {"stream\nhello\nendstream", -1, "EPDFStreamReadError: Invalid PDF stream length (-1)"},
        {"stream\nhello\nendstream", 100, "EStreamReadError: Stream read error"},
        {"stream\nhello", 5, "EEndStreamError: Expected PDF endstream"},
    };
    for (const StreamCase& c : cases) {
        Input in(c.input);
        std::string result;
        // The data is copied into result inside the statement, because the stream that View looks
        // into is destroyed at its end.
        std::string error = ErrorOf([&] { result = std::string(in.reader.ReadStreamData(c.length, 1, 0)->View()); });
        EXPECT_EQ(error == "no error" ? result : error, c.result) << c.input << " / " << c.length;
    }
}

// Marks what it decrypts so that the tests see which numbers were used.
class MarkingDecryptor : public qz::ObjectDecryptor {
public:
    void DecryptString(std::string& data, int32_t objectNumber, int32_t generation) override
    {
        // For object 4, generation 2, "abc" becomes "dec4.2:abc". The data arrives without
        // delimiters, since the mark appears inside the parentheses of the result.
        data = "dec" + std::to_string(objectNumber) + "." + std::to_string(generation) + ":" + data;
    }
    void DecryptStream(TMemoryStream& data, TqzPDFDictObject*, int32_t objectNumber, int32_t generation) override
    {
        // A copy is needed: DecryptString changes a std::string in place, and Assign then replaces
        // the very content that View refers to.
        std::string bytes(data.View());
        DecryptString(bytes, objectNumber, generation);
        data.Assign(bytes);
    }
};

TEST(StreamReaderTest, DecryptsStringsAndStreamDataWithTheCurrentObjectNumbers)
{
    // The reader holds a plain pointer to the decryptor, so it is declared before the readers and
    // outlives them.
    MarkingDecryptor decryptor;
    Input in("4 2 obj [(abc) <4142> <414> () <>] endobj");
    in.reader.Decryptor = &decryptor;
    // Hex strings are decoded before they are decrypted and then show as String: <4142> gives AB,
    // and <414> is filled up with a zero digit to 41 40, which is "A@". Empty strings do not go
    // through the decryptor, so () and <> stay as they were.
    EXPECT_EQ(Describe(in.reader.ReadObject().get()),
              "Object 4 2 = [String (dec4.2:abc), String (dec4.2:AB), String (dec4.2:A@), String (), Hex <>]");

    Input stream("stream\nxyz\nendstream");
    stream.reader.Decryptor = &decryptor;
    // No object header was read here, so the 9 and 1 in the mark come from the arguments of the
    // call.
    EXPECT_EQ(stream.reader.ReadStreamData(3, 9, 1)->View(), "dec9.1:xyz");

    // Strings are decrypted as parts of an indirect object, not on their own.
    Input bare("(abc)");
    bare.reader.Decryptor = &decryptor;
    EXPECT_EQ(Describe(bare.reader.ReadObject().get()), "String (abc)");

    Input unnumberedStream("stream\nxyz\nendstream");
    unnumberedStream.reader.Decryptor = &decryptor;
    // With -1 as the current generation the call fails, even though it passes a valid object
    // number and generation itself.
    unnumberedStream.reader.CurrentGeneration = -1;
    EXPECT_EQ(ErrorOf([&] { unnumberedStream.reader.ReadStreamData(3, 9, 0); }),
              "EInvalidObjectNo: Invalid object number");
}

// A signature's /Contents is not encrypted in an encrypted file; whether a dictionary is a
// signature may show only in entries behind /Contents.
TEST(StreamReaderTest, LeavesSignatureContentsUndecrypted)
{
    // The value of /Contents can be decided only once its dictionary is complete, and in the /V
    // case only after the enclosing one shows /FT /Sig. Other strings, such as /M and /T, are
    // still decrypted. Contents left alone keep their written form, so <4142> stays Hex.
    const std::pair<std::string, std::string> cases[] = {
        {"<< /Contents <4142> /Type /Sig /M (d) >>", "<</Contents: Hex <4142>, /Type: Name /Sig, /M: String (dec5.0:d)>>"},
        {"<< /Contents (x) /Type /DocTimeStamp >>", "<</Contents: String (x), /Type: Name /DocTimeStamp>>"},
        {"<< /Contents (x) /ByteRange [0 1 2 3] >>", "<</Contents: String (x), /ByteRange: [Integer 0, Integer 1, Integer 2, Integer 3]>>"},
        {"<< /V << /Contents (x) >> /FT /Sig /T (f) >>",
         "<</V: <</Contents: String (x)>>, /FT: Name /Sig, /T: String (dec5.0:f)>>"},
        {"<< /Contents (x) /Type /Page >>", "<</Contents: String (dec5.0:x), /Type: Name /Page>>"},
        {"<< /Kids [<< /Contents (x) /Type /Sig >>] >>", "<</Kids: [<</Contents: String (x), /Type: Name /Sig>>]>>"},
    };
    MarkingDecryptor decryptor;
    for (const auto& [body, read] : cases) {
        Input in("5 0 obj " + body + " endobj");
        in.reader.Decryptor = &decryptor;
        EXPECT_EQ(Describe(in.reader.ReadObject().get()), "Object 5 0 = " + read) << body;
    }
}

// The missing value costs a warning, not an error, and "endobj" stays unread just as after an
// object with a value.
TEST(StreamReaderTest, AnObjectWithoutAValueIsNull)
{
    Input in("4 0 obj\nendobj 5 0 obj endobj");
    std::vector<std::string> warnings;
    in.reader.OnWarning = [&](const std::string& warning) { warnings.push_back(warning); };
    EXPECT_EQ(Describe(in.reader.ReadObject().get()), "Object 4 0 = Null");
    EXPECT_EQ(in.Rest(), "endobj 5 0 obj endobj");
    // Comparing the whole list also checks that the warning is raised once and names the object.
    EXPECT_EQ(warnings, std::vector<std::string>{"Object 4 0 has no value; read as null"});
    // "endobj" inside a value is still an error.
    Input inArray("4 0 obj [1 endobj");
    EXPECT_NE(ErrorOf([&] { inArray.reader.ReadObject(); }), "no error");
}

TEST(StreamReaderTest, TokensStopAtDelimiters)
{
    // ReadToken splits at delimiters and knows nothing of strings, so "(x)" comes as "(x" and ")".
    // An opening delimiter starts a token and is part of it. Comments are skipped, and at the end
    // it returns an empty token where ReadObject would raise an error.
    Input in("  abc/def ] (x) %c\n 12");
    EXPECT_EQ(in.reader.PeekToken(), "abc");
    EXPECT_EQ(in.reader.ReadToken(), "abc");
    EXPECT_EQ(in.reader.ReadToken(), "/def");
    EXPECT_EQ(in.reader.ReadToken(), "]");
    EXPECT_EQ(in.reader.ReadToken(), "(x");
    EXPECT_EQ(in.reader.ReadToken(), ")");
    EXPECT_EQ(in.reader.ReadToken(), "12");
    EXPECT_EQ(in.reader.ReadToken(), "");
    EXPECT_EQ(in.reader.Position(), in.reader.Size());

    // Form feed and NUL are white space; %, { and } end a token as well.
    Input more(std::string("1\f2\0" "3{4}5%c\n6", 13));
    // The literal above is split after \0 because "\03" would be read as one octal character. Its
    // length of 13 is given as it contains a NUL.
    for (const char* token : {"1", "2", "3", "{4", "}5", "6"})
        EXPECT_EQ(more.reader.ReadToken(), token);
    Input values(std::string("[1\f/A\0/B%c\n2]", 13));
    EXPECT_EQ(Describe(values.reader.ReadObject().get()), "[Integer 1, Name /A, Name /B, Integer 2]");
}

// Peeking leaves the position alone and Unread steps back one byte, from 1 to 0 here. At the end
// the calls differ: ReadBytes and PeekBytes return what is left, while ReadByte throws.
TEST(StreamReaderTest, ByteAccessKeepsOnePosition)
{
    Input in("abc");
    EXPECT_EQ(in.reader.PeekByte(), 'a');
    EXPECT_EQ(in.reader.ReadByte(), 'a');
    EXPECT_EQ(in.reader.PeekBytes(7), "bc");
    EXPECT_EQ(in.reader.Position(), 1);
    in.reader.Unread();
    EXPECT_EQ(in.reader.ReadBytes(7), "abc");
    EXPECT_EQ(in.reader.Position(), 3);
    EXPECT_THROW(in.reader.ReadByte(), EStreamReadError);
    EXPECT_THROW(in.reader.SetPosition(-1), EReadError);
    // A position behind the end is accepted, unlike a negative one; reads from there give nothing.
    in.reader.SetPosition(10);
    EXPECT_EQ(in.reader.ReadBytes(2), "");
    EXPECT_EQ(in.reader.Size(), 3);
}

TEST(StreamReaderTest, ReadsAFileSourceWhole)
{
    qz::test::TempFile file("12 0 R");
    TFileStream stream(file.Path(), TFileMode::fmOpenRead);
    TqzPDFStreamReader reader(7, &stream);
    EXPECT_EQ(Describe(reader.ReadObject().get()), "Ref 12 0 doc 7");
    // A null stream is refused in the constructor, before any read.
    EXPECT_THROW(TqzPDFStreamReader(7, nullptr), EInvalidStream);
}

// Shared by the header and the startxref tests; for the latter the result is the offset.
struct HeaderCase {
    std::string header;
    std::string result;  // the version, or the error
};

TEST(StreamReaderTest, ReadsTheHeaderVersion)
{
    // Versions 1.0 to 1.7 return their minor digit and 2.0 returns 8. A letter after the digit is
    // ignored, so 1.4x gives 4, but a further digit makes another version, so 1.45 gives 8. Up to
    // 65536 bytes may come before the header; one more and it is not found.
    const HeaderCase cases[] = {
        {"%PDF-1.0\n", "0"},
        {"%PDF-1.4\r%\xE2\xE3", "4"},
        {"%PDF-1.5 trailing", "5"},
        {"%PDF-1.4x\n", "4"},
        {"%PDF-1.6\n", "6"},
        {"%PDF-1.7junk\n", "7"},
        {"%PDF-2.0\n", "8"},
        // Other 1.x and 2.x versions read as the newest known.
        {"%PDF-1.8\n", "8"},
        {"%PDF-1.45\n", "8"},
        {"%PDF-2.1\n", "8"},
        {"%PDF-1.x\n", "8"},
        {"%PDF-3.0\n", "EUnsupportedVersion: Unsupported PDF Version (%PDF-3.0)"},
        {"%PDF-10.0\n", "EUnsupportedVersion: Unsupported PDF Version (%PDF-10.0)"},
        {" %PDF-1.4\n", "4"},
        {"junk%PDF-1.4\n", "4"},
        {std::string(64 * 1024, 'j') + "%PDF-1.7\n", "7"},
        {std::string(64 * 1024 + 1, 'j') + "%PDF-1.7\n", "EInvalidHeader: Invalid PDF Header (jjjjjjj)"},
        {"%PDF-\n", "EInvalidHeader: Invalid PDF Header (%PDF-)"},
        {"", "EInvalidHeader: Invalid PDF Header ()"},
    };
    for (const HeaderCase& c : cases) {
        Input in(c.header);
        std::string result;
        std::string error = ErrorOf([&] { result = std::to_string(in.reader.ReadHeader()); });
        EXPECT_EQ(error == "no error" ? result : error, c.result) << c.header;
    }
}

TEST(StreamReaderTest, FindsTheLastStartXRef)
{
    // The keyword must be a whole word, so "startxrefs 9" is passed over and the 5 before it is
    // used. The number ends at the first non-digit, giving 42 for "0042%%EOF". A keyword without a
    // usable number fails just like a missing keyword.
    const HeaderCase cases[] = {
        {"startxref\n123\n%%EOF", "123"},
        {"startxref\n11\n%%EOF\nmore startxref\n222\n%%EOF\n", "222"},
        {"STARTXREF 77", "77"},
        {"startxref 5 startxrefs 9", "5"},
        {"startxref\r\n  \r\n 0042%%EOF", "42"},
        {"%PDF-1.4 no keyword here", "EOffsetError: Error reading document. Unable to read offset"},
        {"startxref\n%%EOF\n", "EOffsetError: Error reading document. Unable to read offset"},
        {"startxref 99999999999", "EOffsetError: Error reading document. Unable to read offset"},
        {"", "EOffsetError: Error reading document. Unable to read offset"},
    };
    for (const HeaderCase& c : cases) {
        Input in(c.header);
        std::string result;
        std::string error = ErrorOf([&] { result = std::to_string(in.reader.FindStartXRef()); });
        EXPECT_EQ(error == "no error" ? result : error, c.result) << c.header;
    }
}

// A byte stream that is neither in memory nor a file.
class OtherStream : public TStream {
public:
    // These methods do nothing but return 0, so the stream appears empty. The test needs only its
    // type.
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
};

TEST(StreamReaderTest, FindStartXRefAcceptsOnlyMemoryAndFileStreams)
{
    OtherStream other;
    // The constructor takes this stream without an error; it is FindStartXRef that looks at the
    // type and refuses it.
    TqzPDFStreamReader reader(1, &other);
    EXPECT_EQ(ErrorOf([&] { reader.FindStartXRef(); }), "Exception: Unexpected Stream Type");

    qz::test::TempFile file("startxref\n9\n");
    TFileStream stream(file.Path(), TFileMode::fmOpenRead);
    EXPECT_EQ(TqzPDFStreamReader(1, &stream).FindStartXRef(), 9);
}

TEST(StreamReaderTest, ReadsTheTrailerAfterTheTable)
{
    // The reader starts at "xref" and has to pass the table entries on its own before it reaches
    // the keyword and the dictionary behind it.
    Input in("xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 /Root 1 0 R >>\nstartxref");
    EXPECT_EQ(Describe(in.reader.ReadTrailer().get()), "<</Size: Integer 1, /Root: Ref 1 0 doc 101>>");

    // A cross-reference stream has no "trailer" keyword, so it fails like a table cut short, and
    // "tree" shows that a shared beginning is not enough. Once the keyword is found, its value
    // must be a dictionary: an array and a stray "]", which gives no value, both fail the cast.
    const ErrorCase cases[] = {
        {"xref\n0 1\n", "ETrailerError: Error reading PDF trailer"},
        {"xref 0 1 tree << >>", "ETrailerError: Error reading PDF trailer"},
        {"1 0 obj << /Type /XRef >> stream", "ETrailerError: Error reading PDF trailer"},
        {"trailer [1 2]", "EInvalidCast: Invalid class typecast"},
        {"trailer ]", "EInvalidCast: Invalid class typecast"},
        {"trailer", "EReadError: Unexpected end of PDF data"},
    };
    for (const ErrorCase& c : cases) {
        Input bad(c.input);
        EXPECT_EQ(ErrorOf([&] { bad.reader.ReadTrailer(); }), c.error) << c.input;
    }
}

}  // namespace
