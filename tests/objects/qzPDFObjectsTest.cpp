/*
 * Builds PDF value objects directly in memory, changes them through their own methods and compares
 * the text, values and positions they give back. Containers take ownership of what is put in and
 * hand out plain pointers that last only while the container holds the value; replacing by
 * position returns the old value to the caller. The dictionary tests mostly compare a printed form
 * of the whole content after a change, so a shifted, lost or duplicated entry shows up. Copies are
 * checked for equal content and separate identity. Each test makes its own objects, so the tests
 * can run in any order.
 */
#include "qzPDFObjects.h"

#include "Exception.h"
#include "qzObjectErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

std::unique_ptr<TqzPDFObject> Int(int32_t n) { return std::make_unique<TqzPDFIntegerObject>(n); }

// The object must be an integer object: KindCast gives null for another kind or for null, and the
// result is dereferenced unchecked.
int32_t IntValue(const TqzPDFObject* obj) { return qz::KindCast<TqzPDFIntegerObject>(obj)->Value; }

// Keys of a dictionary, joined, with the integer values: "/A=1 /B=2".
std::string Describe(const TqzPDFDictObject& dict)
{
    std::string out;
    // Walking by position rather than by key shows duplicate keys separately and in their stored
    // order.
    for (int32_t i = 0; i < dict.Count(); ++i) {
        if (!out.empty())
            out += ' ';
        out += dict.Keys(i)->Name;
        // Only the 32-bit integer kind prints a value; an Int64, a name or a null value leaves the
        // key alone.
        if (const auto* n = qz::KindCast<TqzPDFIntegerObject>(dict.Values(i)))
            out += "=" + n->AsString();
    }
    return out;
}

TEST(PDFObjects, KindCodesTestsAndNames)
{
    struct Case {
        // Owned through the base class, so one table can hold every kind; the kinds that take
        // parts get an empty dictionary or a null value here.
        std::unique_ptr<TqzPDFObject> obj;
        uint8_t code;
        const char* name;
    };
    Case cases[] = {
        {std::make_unique<TqzPDFBooleanObject>(true), 0, "Boolean Object"},
        {Int(1), 1, "Integer Object"},
        {std::make_unique<TqzPDFInt64Object>(1), 2, "Int64 Object"},
        {std::make_unique<TqzPDFRealObject>(1.5), 3, "Real Object"},
        {std::make_unique<TqzPDFStringObject>("(a)"), 4, "String Object"},
        {std::make_unique<TqzPDFNameObject>("/A"), 5, "Name Object"},
        {std::make_unique<TqzPDFArrayObject>(), 6, "Array Object"},
        {std::make_unique<TqzPDFDictObject>(), 7, "Dictionary Object"},
        {std::make_unique<TqzPDFStreamObject>(std::make_unique<TqzPDFDictObject>()), 8, "Stream Object"},
        {std::make_unique<TqzPDFNullObject>(), 9, "Null Object"},
        {std::make_unique<TqzPDFIndirectReference>(101, 1, 0), 10, "IndirectReference Object"},
        {std::make_unique<TqzPDFIndirectObject>(101, 1, 0, nullptr), 11, "Indirect Object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TqzPDFObject& o = *c.obj;
        EXPECT_EQ(o.Kind(), c.code);
        EXPECT_EQ(o.KindName(), c.name);
        // Listed in the order of the kind codes, so that the position in the array is the code
        // each test stands for.
        const bool tests[] = {o.IsBoolean(), o.IsInteger(), o.IsInt64(), o.IsReal(), o.IsString(), o.IsName(),
                              o.IsArray(), o.IsDictionary(), o.IsStream(), o.IsNull(), o.IsIndirectReference(),
                              o.IsIndirectObject()};
        // Checks that one test answers true and the other eleven false, not just that the right
        // one does.
        for (uint8_t k = 0; k < 12; ++k)
            EXPECT_EQ(tests[k], k == c.code) << "kind test " << int(k);
        // The clone has the same kind and is a different object.
        auto copy = o.Clone();
        // The clone is made through a base reference, so it must keep the derived kind; this
        // includes the indirect object whose value is null.
        EXPECT_EQ(copy->Kind(), c.code);
        EXPECT_NE(copy.get(), &o);
    }
}

TEST(PDFObjects, ScalarText)
{
    EXPECT_EQ(TqzPDFBooleanObject(true).AsString(), "true");
    EXPECT_EQ(TqzPDFBooleanObject(false).AsString(), "false");
    // Written as a subtraction because 2147483648 does not fit an int before the minus sign is
    // applied.
    EXPECT_EQ(TqzPDFIntegerObject(-2147483647 - 1).AsString(), "-2147483648");
    EXPECT_EQ(TqzPDFIntegerObject(1234567).AsString(), "1234567");
    EXPECT_EQ(TqzPDFInt64Object(-9000000000LL).AsString(), "-9000000000");
}

TEST(PDFObjects, RealText)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The text is a std::string because one case is built: -1e-300 has its only digit at the 300th
    // decimal place, after 299 zeros. Comparing text also lets the NaN case work, as NaN never
    // equals itself.
    const struct {
        double value;
        std::string text;
    } cases[] = {
        // Plain decimal, never an exponent, in the fewest digits that read back the same.
        {0.0, "0"},
        {-0.0, "0"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.0000001234, "0.0000001234"},
        {-0.0000123, "-0.0000123"},
        {2147483647.0, "2147483647"},
        // Integral values past the 32-bit integers keep a point, so no reader takes them for one.
        {2147483648.0, "2147483648.0"},
        {1e14, "100000000000000.0"},
        {-2.5e20, "-250000000000000000000.0"},
        {1234567890123456.5, "1234567890123456.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-1e-300, "-0." + std::string(299, '0') + "1"},
        {1e22, "10000000000000000000000.0"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {inf, "INF"},
        {-inf, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TqzPDFRealObject(c.value).AsString(), c.text) << c.value;
}

TEST(PDFObjects, StringContentsAndNames)
{
    EXPECT_EQ(TqzPDFStringObject("()").Contents(), "");
    // Text too short to hold both delimiters gives empty contents instead of cutting past its
    // ends.
    EXPECT_EQ(TqzPDFStringObject("").Contents(), "");
    EXPECT_EQ(TqzPDFStringObject("(ab)").Contents(), "ab");
    EXPECT_FALSE(TqzPDFStringObject("(ab)").IsHex);
    EXPECT_TRUE(TqzPDFStringObject("<41>", true).IsHex);
    EXPECT_EQ(TqzPDFNameObject("/Type").BareName(), "Type");
    // With no leading slash to drop, an empty name stays empty.
    EXPECT_EQ(TqzPDFNameObject("").BareName(), "");
}

TEST(PDFObjects, WideStrings)
{
    const struct {
        const char* text;
        // Tells the object how to read the text: the digits FEFF0041 are UTF-16 in a hexadecimal
        // string but eight plain characters in a literal.
        bool hex;
        // Byte 0x80 becomes the euro sign U+20AC, as in Windows-1252, which a plain widening of
        // the byte would miss.
        std::u16string wide;
    } cases[] = {
        {"(A\xE9\x80)", false, u"A\u00E9\u20AC"},  // through the 8-bit code page
        {"<FEFF0041>", true, u"A"},
        {"<feff00e9>", true, u"\u00E9"},            // the mark is tested in upper case
        {"<FEFF004100000042>", true, u"A"},          // ends at the first zero code unit
        {"<FEFF00410042>", true, u"AB"},
        {"<FEFF004100>", true, u"A"},                // a final short group is dropped
        {"<FEFF 0041 0042>", true, u"AB"},           // whitespace between digits is skipped
        {"<4142>", true, u"AB"},                     // plain hexadecimal bytes
        {"(FEFF0041)", false, u"FEFF0041"},        // a literal is never UTF-16
        {"<>", true, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TqzPDFStringObject(c.text, c.hex).AsWideString(), c.wide) << c.text;
}

TEST(PDFObjects, WideStringReadsAtMost999DigitsAfterTheMark)
{
    std::string digits;
    // 300 groups of four make 1200 digits, more than the limit.
    for (int i = 0; i < 300; ++i)
        digits += "0041";
    const std::u16string wide = TqzPDFStringObject("<FEFF" + digits + ">", true).AsWideString();
    // 999 digits hold 249 whole groups, 249 * 4 = 996, and the three left over are dropped as a
    // short group.
    EXPECT_EQ(wide.size(), 249u);
}

TEST(PDFObjects, ArrayOperations)
{
    TqzPDFArrayObject array;
    // Add returns the position the item landed on.
    EXPECT_EQ(array.Add(Int(1)), 0);
    EXPECT_EQ(array.AddInteger(3), 1);
    // The list is 1, 3 here, so inserting at 1 moves the 3 up to position 2.
    array.Insert(1, Int(2));
    array.Insert(3, Int(4)); // at Count appends
    ASSERT_EQ(array.Count(), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(IntValue(array.Items(i)), i + 1);
    // Reading outside the array gives null, unlike the changing methods, which raise an error for
    // a bad position.
    EXPECT_EQ(array.Items(-1), nullptr);
    EXPECT_EQ(array.Items(4), nullptr);

    // SetItem hands the previous item back instead of freeing it.
    std::unique_ptr<TqzPDFObject> previous = array.SetItem(0, Int(10));
    EXPECT_EQ(IntValue(previous.get()), 1);
    EXPECT_EQ(IntValue(array.Items(0)), 10);

    // Later items move down by one, so the 2 becomes the first.
    array.Delete(0);
    EXPECT_EQ(array.Count(), 3);
    EXPECT_EQ(IntValue(array.Items(0)), 2);
}

TEST(PDFObjects, ArrayBadPositionsRaiseListErrorAndChangeNothing)
{
    TqzPDFArrayObject array;
    array.AddInteger(1);
    // With one item, Insert accepts 0 and 1, the latter appending; SetItem and Delete accept only
    // 0.
    EXPECT_THROW(array.Insert(2, Int(9)), EListError);
    EXPECT_THROW(array.Insert(-1, Int(9)), EListError);
    EXPECT_THROW(array.SetItem(1, Int(9)), EListError);
    EXPECT_THROW(array.Delete(1), EListError);
    try {
        array.Delete(-1);
        // Reached only if Delete returns normally, which would otherwise let the test pass without
        // checking the message.
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
    }
    // The refused calls must leave the item count and the item itself as they were.
    ASSERT_EQ(array.Count(), 1);
    EXPECT_EQ(IntValue(array.Items(0)), 1);
}

TEST(PDFObjects, DictionaryAddAndLookup)
{
    TqzPDFDictObject dict;
    dict.AddInteger("/Length", 1);
    // The Add methods append without looking for the key, so this makes a second /Length instead
    // of replacing the first.
    dict.AddValue("/Length", Int(2));
    dict.AddInt64("/Big", 5000000000LL);
    // AddName drops an empty name, so /Empty is missing from the text below; SetName differs in
    // this.
    dict.AddName("/Empty", "");
    dict.AddName("/Type", "/Page");
    EXPECT_EQ(Describe(dict), "/Length=1 /Length=2 /Big /Type");
    EXPECT_EQ(dict.IndexOf("/Length"), 0);
    EXPECT_EQ(dict.IndexOf("/length"), -1); // keys compare exactly
    EXPECT_EQ(dict.IndexOf("Length"), -1);
    // Lookup stops at the first match, so the later value of 2 stays hidden.
    EXPECT_EQ(IntValue(dict.Lookup("/Length")), 1);
    EXPECT_EQ(dict.Lookup("/Missing"), nullptr);
    EXPECT_EQ(qz::KindCast<TqzPDFNameObject>(dict.Lookup("/Type"))->Name, "/Page");
    EXPECT_EQ(qz::KindCast<TqzPDFInt64Object>(dict.Lookup("/Big"))->Value, 5000000000LL);
}

TEST(PDFObjects, DictionaryDuplicateKeysAffectOnlyTheFirst)
{
    TqzPDFDictObject dict;
    dict.AddInteger("/Length", 1);
    dict.AddInteger("/A", 7);
    dict.AddInteger("/Length", 2);

    // Copying entry by entry keeps duplicates and their order; copying through SetValue would
    // merge the two /Length entries.
    auto copy = dict.Clone();
    EXPECT_EQ(Describe(*copy), "/Length=1 /A=7 /Length=2");

    dict.SetInteger("/Length", 3);
    EXPECT_EQ(Describe(dict), "/Length=3 /A=7 /Length=2");
    // Removing the first /Length uncovers the second, which lookups by that key then find.
    dict.Remove("/Length");
    EXPECT_EQ(Describe(dict), "/A=7 /Length=2");
    // A missing key is ignored rather than raising an error.
    dict.Remove("/Missing");
    EXPECT_EQ(Describe(dict), "/A=7 /Length=2");
}

TEST(PDFObjects, DictionarySetOperations)
{
    TqzPDFDictObject dict;
    dict.SetName("/N", "");
    ASSERT_EQ(dict.Count(), 1); // SetName stores even an empty name
    EXPECT_EQ(qz::KindCast<TqzPDFNameObject>(dict.Lookup("/N"))->Name, "");
    dict.SetBoolean("/B", true);
    dict.SetInteger("/I", 4);
    // The new value may be of another kind: the boolean gives way to an integer at the same
    // position.
    dict.SetValue("/B", Int(5)); // in place, keeps position
    EXPECT_EQ(Describe(dict), "/N /B=5 /I=4");

    TqzPDFNameObject key("/I");
    dict.SetValueByName(key, Int(6));
    // The key is a temporary that is gone after this statement, yet /New still prints, so the
    // dictionary keeps the name itself. A key not found is appended.
    dict.SetValueByName(TqzPDFNameObject("/New"), Int(7));
    EXPECT_EQ(Describe(dict), "/N /B=5 /I=6 /New=7");
}

TEST(PDFObjects, DictionarySetValueWithTheValueItAlreadyHolds)
{
    TqzPDFDictObject dict;
    dict.AddInteger("/A", 1);
    TqzPDFObject* held = dict.Lookup("/A");
    // The dictionary already owns this pointer, so for a moment there are two owners. SetValue
    // must recognise its own value and keep it; deleting the old value first would leave a
    // dangling pointer, and deleting both would free it twice.
    dict.SetValue("/A", std::unique_ptr<TqzPDFObject>(held));
    ASSERT_EQ(dict.Lookup("/A"), held);
    EXPECT_EQ(IntValue(held), 1);
}

TEST(PDFObjects, DictionaryPositionsAndErrors)
{
    TqzPDFDictObject dict;
    dict.AddInteger("/A", 1);
    dict.AddInteger("/B", 2);

    // The replaced value comes back to the caller, as with the array's SetItem.
    std::unique_ptr<TqzPDFObject> old = dict.PutValueAt(1, Int(20));
    EXPECT_EQ(IntValue(old.get()), 2);
    EXPECT_EQ(Describe(dict), "/A=1 /B=20");

    try {
        // A position equal to Count raises EInvalidIndex with its own message, while a negative
        // one raises EListError; DeleteAt raises EListError on both sides.
        dict.PutValueAt(2, Int(9));
        FAIL();
    } catch (const EInvalidIndex& e) {
        EXPECT_STREQ(e.what(), "Index Out Of Bounds!");
    }
    EXPECT_THROW(dict.PutValueAt(-1, Int(9)), EListError);
    EXPECT_THROW(dict.DeleteAt(2), EListError);
    EXPECT_THROW(dict.DeleteAt(-1), EListError);
    EXPECT_THROW(dict.Keys(2), EListError);
    EXPECT_THROW(dict.Values(-1), EListError);
    EXPECT_EQ(Describe(dict), "/A=1 /B=20");

    // Positions after the deleted entry move down, so /B is now at 0.
    dict.DeleteAt(0);
    EXPECT_EQ(Describe(dict), "/B=20");
}

TEST(PDFObjects, DictionaryMerge)
{
    TqzPDFDictObject target;
    target.AddInteger("/A", 1);
    target.AddInteger("/B", 2);
    TqzPDFDictObject source;
    source.AddInteger("/B", 20);
    source.AddInteger("/C", 30);

    // A key both have takes the source's value at the target's position, here /B from 2 to 20; a
    // key only the source has is appended.
    target.MergeFrom(&source);
    EXPECT_EQ(Describe(target), "/A=1 /B=20 /C=30");
    EXPECT_EQ(Describe(source), "/B=20 /C=30");
    EXPECT_NE(target.Lookup("/C"), source.Lookup("/C")); // copies, not shared

    // Merging null or the dictionary itself changes nothing.
    target.MergeFrom(nullptr);
    target.MergeFrom(&target);
    EXPECT_EQ(Describe(target), "/A=1 /B=20 /C=30");
}

TEST(PDFObjects, CloneIsDeep)
{
    auto inner = std::make_unique<TqzPDFArrayObject>();
    inner->AddInteger(1);
    inner->Add(std::make_unique<TqzPDFStringObject>("<41>", true));
    // A null entry counts as an item and must stay null in the copy, so cloning cannot call Clone
    // on every item unchecked.
    inner->Add(nullptr);
    TqzPDFDictObject dict;
    // The array now belongs to the dictionary and inner is null, so later checks reach it through
    // Lookup.
    dict.AddValue("/Kids", std::move(inner));
    dict.AddValue("/Ref", std::make_unique<TqzPDFIndirectReference>(101, 7, 2));

    auto copy = dict.Clone();
    auto* kids = qz::KindCast<TqzPDFArrayObject>(copy->Lookup("/Kids"));
    ASSERT_NE(kids, nullptr);
    ASSERT_NE(kids, dict.Lookup("/Kids"));
    ASSERT_EQ(kids->Count(), 3);
    EXPECT_EQ(IntValue(kids->Items(0)), 1);
    const auto* text = qz::KindCast<TqzPDFStringObject>(kids->Items(1));
    EXPECT_EQ(text->Text, "<41>");
    EXPECT_TRUE(text->IsHex);
    EXPECT_EQ(kids->Items(2), nullptr);
    const auto* ref = qz::KindCast<TqzPDFIndirectReference>(copy->Lookup("/Ref"));
    // A reference is copied as its three numbers; the object it points to is not needed.
    EXPECT_EQ(ref->DocumentID, 101);
    EXPECT_EQ(ref->ObjectNumber, 7);
    EXPECT_EQ(ref->Generation, 2);

    // Changing the copy leaves the original alone.
    kids->Delete(0);
    // A shallow copy would share the array, and the deletion would leave two items here.
    EXPECT_EQ(qz::KindCast<TqzPDFArrayObject>(dict.Lookup("/Kids"))->Count(), 3);
}

TEST(PDFObjects, StreamCloneCopiesAllBytes)
{
    auto dict = std::make_unique<TqzPDFDictObject>();
    dict->AddInteger("/Length", 5);
    TqzPDFStreamObject stream(std::move(dict), std::make_unique<TMemoryStream>("hello"));
    char two[2];
    // Moves the read position to 2, so a clone that copied from the current position would hold
    // only "llo".
    stream.Data->Read(two, 2); // partly read

    std::unique_ptr<TqzPDFStreamObject> copy = stream.Clone();
    EXPECT_EQ(copy->Data->View(), "hello");
    // The copy is ready to read from its start. Cloning does move the source's position, so a
    // caller part-way through reading must restore it.
    EXPECT_EQ(copy->Data->Position(), 0);
    EXPECT_EQ(stream.Data->Position(), 5); // the source was read to its end
    EXPECT_NE(copy->Dictionary.get(), stream.Dictionary.get());
    EXPECT_EQ(IntValue(copy->Dictionary->Lookup("/Length")), 5);

    TqzPDFStreamObject noData(std::make_unique<TqzPDFDictObject>());
    // A stream without data clones to one without data, not to one with an empty stream.
    EXPECT_EQ(noData.Clone()->Data, nullptr);
}

TEST(PDFObjects, IndirectObjects)
{
    TqzPDFIndirectObject plain(101, 4, 1, Int(8));
    EXPECT_EQ(plain.UseCount, 0);
    EXPECT_EQ(plain.OutputNumber, 0);
    // The last argument starts the use count at 1 instead of 0, and MarkUsed then raises it to 2.
    TqzPDFIndirectObject used(101, 4, 1, Int(8), true);
    EXPECT_EQ(used.UseCount, 1);
    used.MarkUsed();
    used.OutputNumber = 12;

    std::unique_ptr<TqzPDFIndirectObject> copy = used.Clone();
    EXPECT_EQ(copy->DocumentID, 101);
    EXPECT_EQ(copy->ObjectNumber, 4);
    EXPECT_EQ(copy->Generation, 1);
    // The copy takes over the bookkeeping as it stands, both the count and the output number,
    // rather than starting afresh.
    EXPECT_EQ(copy->UseCount, 2);
    EXPECT_EQ(copy->OutputNumber, 12);
    EXPECT_NE(copy->Value.get(), used.Value.get());
    EXPECT_EQ(IntValue(copy->Value.get()), 8);
    EXPECT_EQ(TqzPDFIndirectObject(1, 2, 3, nullptr).Clone()->Value, nullptr);
}

TEST(PDFObjects, KindCastChecksTheKind)
{
    TqzPDFNameObject name("/A");
    TqzPDFObject* obj = &name;
    EXPECT_EQ(qz::KindCast<TqzPDFNameObject>(obj), &name);
    // Another kind gives null instead of a wrongly typed pointer, and null input is accepted, so a
    // Lookup result can be passed straight in.
    EXPECT_EQ(qz::KindCast<TqzPDFStringObject>(obj), nullptr);
    EXPECT_EQ(qz::KindCast<TqzPDFStringObject>(static_cast<TqzPDFObject*>(nullptr)), nullptr);
}

} // namespace
