// The bytes of values, references, framing and text strings.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "WriterTestSupport.h"

#include <string>

namespace {

using qz::test::WriterDocument;

// Parses PDF text or builds objects by hand, passes them to the writer and compares the exact
// bytes that come out. A WriterDocument supplies the parser, the object store and the writer, so
// references in a test resolve against what that test registered. The later tests cover the static
// formatters, the framing in both line-end layouts and text strings in each direction.
TEST(ObjectSerializer, EveryKindOfValueHasItsText)
{
    struct Case {
        std::string input;  // PDF text as parsed
        std::string expected;
    };
    // Octal escapes come back as raw bytes: \200\000\001 becomes 80 00 01 between the parentheses,
    // and the explicit length 5 keeps the zero byte from ending the expected string. A /Page
    // dictionary gets its /Parent as the last entry, while /Pages gets none.
    const Case cases[] = {
        {"true", "true"},
        {"false", "false"},
        {"-42", "-42"},
        {"12.5", "12.5"},
        {"/Name#20X", "/Name#20X"},
        {"null", "null"},
        {"(a\\(b\\)c\\\\)", "(a\\(b\\)c\\\\)"},
        {"(line\\nfeed\\r\\t\\b\\f)", "(line\\nfeed\\r\\t\\b\\f)"},
        {"(\\200\\000\\001)", std::string("(\x80\0\x01)", 5)},
        {"<FEFF0041>", "<FEFF0041>"},
        {"[ 1 2 /X ]", "[ 1 2 /X ]"},
        {"[]", "[ ]"},
        {"[[1][]]", "[ [ 1 ] [ ] ]"},
        {"<<>>", "<<\r\n>>"},
        {"<< /A 1 /B [ (x) ] /C << /D true >> >>", "<<\r\n/A 1\r\n/B [ (x) ]\r\n/C <<\r\n/D true\r\n>>\r\n>>"},
        {"<< /Type /Pages /Count 0 >>", "<<\r\n/Type /Pages\r\n/Count 0\r\n>>"},
        {"<< /Type /Page /MediaBox [ 0 0 1 1 ] >>", "<<\r\n/Type /Page\r\n/MediaBox [ 0 0 1 1 ]\r\n/Parent 3 0 R\r\n>>"},
        // A page the page tree did not reach keeps no /Parent of its own beside the written one.
        {"<< /Type /Page /Parent 9 0 R /MediaBox [ 0 0 1 1 ] >>",
         "<<\r\n/Type /Page\r\n/MediaBox [ 0 0 1 1 ]\r\n/Parent 3 0 R\r\n>>"},
    };
    WriterDocument doc;
    for (const Case& c : cases)
        EXPECT_EQ(doc.Writer().SerializeObject(5, doc.Parse(c.input).get()), c.expected) << c.input;
    // A null pointer at the top level gives empty text, unlike a null inside a container, which is
    // written as null.
    EXPECT_EQ(doc.Writer().SerializeObject(5, nullptr), "");
}

// Every real comes back through the parser as the same number, and no reader meets an exponent.
TEST(ObjectSerializer, RealsReadBackAsTheSameNumber)
{
    // The list holds the smallest subnormal and the largest finite double, a sum that differs from
    // 0.3 only in its last bits, and 2147483648, one past the largest 32-bit signed integer.
    const double values[] = {0.00001, -0.0000001234, 1e-7, 5e-324, 0.1 + 0.2, 1.0 / 3.0, -123456.789012345678,
                             2147483648.0, -9.5e18, 1e300, 1.7976931348623157e308, 4.0, 0.5};
    WriterDocument doc;
    for (double value : values) {
        const TqzPDFRealObject real(value);
        const std::string text = doc.Writer().SerializeObject(5, &real);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        // The added space ends the number with a delimiter, so the parser does not have to end it
        // at the end of the input.
        const std::unique_ptr<TqzPDFObject> read = doc.Parse(text + " ");
        double readBack = 0;
        // A whole value such as 4.0 may be read as an integer object, so both number kinds are
        // accepted.
        if (const auto* asReal = qz::KindCast<TqzPDFRealObject>(read.get()))
            readBack = asReal->Value;
        else if (const auto* asInteger = qz::KindCast<TqzPDFIntegerObject>(read.get()))
            readBack = asInteger->Value;
        else
            ADD_FAILURE() << text << " is not read as a number";
        // The comparison is exact: a text that loses even the last bit of the double fails.
        EXPECT_EQ(readBack, value) << text;
    }
}

TEST(ObjectSerializer, ANumberThatIsNotFiniteIsWrittenZeroWithAWarning)
{
    WriterDocument doc;
    std::vector<std::string> warnings;
    doc.OnWarning = [&](TqzCustomPDFDocument*, const std::string& warning) { warnings.push_back(warning); };
    auto array = std::make_unique<TqzPDFArrayObject>();
    // PDF text has no spelling for infinity or NaN, so these objects are built directly instead of
    // parsed.
    array->Add(std::make_unique<TqzPDFRealObject>(std::numeric_limits<double>::infinity()));
    array->Add(std::make_unique<TqzPDFRealObject>(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(doc.Writer().SerializeObject(5, array.get()), "[ 0 0 ]");
    // Each bad number gives its own warning. The check must stop the test on failure because the
    // next line indexes the list.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("INF"), std::string::npos) << warnings[0];
}

TEST(ObjectSerializer, ReferencesAreRenumberedOrWrittenNull)
{
    WriterDocument doc;
    doc.Register(12, "(written)", 5);
    doc.Register(13, "(not written)", 0, false);
    // Generation 3 in the input: the output always says generation 0.
    auto oldGeneration = std::make_unique<TqzPDFIndirectObject>(doc.DocumentID(), 14, 3, doc.Parse("1"), true);
    oldGeneration->OutputNumber = 6;
    doc.ObjectStore->Add(std::move(oldGeneration));

    // 12 becomes its output number 5, 13 is loaded but not written, 99 is unknown, and 14 3 is
    // found by its generation and written as 6 0.
    EXPECT_EQ(doc.Writer().SerializeObject(-1, doc.Parse("[ 12 0 R 13 0 R 99 0 R 14 3 R ]").get()),
              "[ 5 0 R null null 6 0 R ]");
    // A reference made for another document finds nothing.
    EXPECT_EQ(doc.Writer().SerializeReference(TqzPDFIndirectReference(doc.DocumentID() + 1, 12, 0)), "null");
}

TEST(ObjectSerializer, AMissingValueInsideAContainerIsWrittenNull)
{
    WriterDocument doc;
    TqzPDFDictObject dict;
    dict.AddValue("/Gone", nullptr);
    dict.AddInteger("/Kept", 1);
    // The key stays with a null value, and the entry after it is unaffected.
    EXPECT_EQ(doc.Writer().SerializeDictionary(-1, dict), "<<\r\n/Gone null\r\n/Kept 1\r\n>>");
    TqzPDFArrayObject array;
    array.Add(nullptr);
    EXPECT_EQ(doc.Writer().SerializeArray(-1, array), "[ null ]");
}

// Lines end in CR LF in the classic layout and in LF alone in packed output.
TEST(ObjectSerializer, FramingHelpers)
{
    for (const bool packed : {false, true}) {
        WriterDocument doc;
        doc.SetObjectStreams(packed);
        const TqzPDFWriter& writer = doc.Writer();
        const std::string end = packed ? "\n" : "\r\n";
        EXPECT_EQ(writer.FormatEntry("/Key", "value"), "/Key value" + end);
        // An empty value drops the whole entry, key included.
        EXPECT_EQ(writer.FormatEntry("/Key", ""), "");
        EXPECT_EQ(writer.FrameObject(7, "body"), end + "7 0 obj" + end + "body" + end + "endobj" + end);
        // The entries bring their own line ends, and no line end follows the closing brackets; the
        // enclosing frame adds it.
        EXPECT_EQ(writer.FrameDictionary("/A 1" + end), "<<" + end + "/A 1" + end + ">>");
        // /Length 3 counts only abc, not the line end written before endstream.
        EXPECT_EQ(writer.FrameStreamObject(8, "/Length 3" + end, "abc"),
                  end + "8 0 obj" + end + "<<" + end + "/Length 3" + end + ">>" + end + "stream" + end + "abc" + end +
                      "endstream" + end + "endobj" + end);
    }
    EXPECT_EQ(TqzPDFWriter::FormatReference(12), "12 0 R");
}

TEST(ObjectSerializer, CrossReferenceEntriesHoldTenDigitOffsets)
{
    EXPECT_EQ(TqzPDFWriter::FormatXRefEntry(17, 0, 'n'), "0000000017 00000 n");
    EXPECT_EQ(TqzPDFWriter::FormatXRefEntry(0, 65535, 'f'), "0000000000 65535 f");
    // Past 2 GiB the offsets still fit ten digits.
    EXPECT_EQ(TqzPDFWriter::FormatXRefEntry(5'000'000'000, 0, 'n'), "5000000000 00000 n");
    EXPECT_EQ(TqzPDFWriter::FormatXRefEntry(9'999'999'999, 0, 'n'), "9999999999 00000 n");
    // One more than the largest offset would need eleven digits and break the fixed width of the
    // entry, so it throws.
    EXPECT_THROW(TqzPDFWriter::FormatXRefEntry(10'000'000'000, 0, 'n'), EPDFException);
}

TEST(ObjectSerializer, TextStringsAreUtf16WithAByteOrderMark)
{
    WriterDocument doc;
    EXPECT_EQ(doc.EncodeTextString(u"Hi", 2), std::string("\xFE\xFF\0H\0i", 6));
    // Bytes that need escaping are escaped; zero bytes stay as they are.
    EXPECT_EQ(doc.EncodeTextString(u"(\u0A29", 2), std::string("\xFE\xFF\0\\(\\n\\)", 9));
}

TEST(ObjectSerializer, DecodeTextStringReadsEveryStoredForm)
{
    struct Case {
        std::string stored;
        std::u16string expected;
    };
    // Stored text keeps its delimiters. Without a byte order mark 41 42 reads as AB and 80 as the
    // euro sign, yet 20 41 00 42 is read as two big-endian units. A zero unit ends the text, so H,
    // 0, i gives only H.
    const Case cases[] = {
        {"(Hi)", u"Hi"},
        {"<FEFF00480069>", u"Hi"},
        {"<feff00480069>", u"Hi"},
        {std::string("(\xFE\xFF\0H\0i)", 8), u"Hi"},
        {"<4142>", u"AB"},
        {"(\x80)", u"\u20AC"},
        {std::string("( \x41\0\x42)", 6), u"\u2041\u0042"},
        {std::string("(\xFE\xFF\0H\0\0\0i)", 10), u"H"},
        {"", u""},
        {"()", u""},
        {"<>", u""},
        {"(())", u""},
        {"(\xFE\xFF)", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriterDocument::DecodeTextString(c.stored), c.expected) << c.stored;
}

}  // namespace
