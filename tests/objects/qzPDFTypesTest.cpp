/*
 * Checks how PDF objects are numbered, listed, stored and resolved. MakeUniqueID joins the
 * document, object and generation numbers into one 32-bit value that can repeat or wrap, so the
 * store tests show lookups going by all three numbers instead. They fill a TqzPDFObjectStore with
 * indirect objects whose values may be references to others, then ask for the final value through
 * Dereference or a typed getter. Each test builds its own list or store, so they share no state
 * and need no order.
 */
#include "qzPDFTypes.h"

#include "Exception.h"
#include "qzObjectErrors.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t kDoc = 101;

// Hands value over to the new indirect object. A null value is allowed and makes an object that
// has numbers but no content.
std::unique_ptr<TqzPDFIndirectObject> Object(int32_t number, uint16_t generation, std::unique_ptr<TqzPDFObject> value,
                                             int32_t doc = kDoc)
{
    return std::make_unique<TqzPDFIndirectObject>(doc, number, generation, std::move(value));
}

// Makes a key to look up with. It names an object without needing one in the store, which is how
// the tests ask for missing objects.
std::unique_ptr<TqzPDFIndirectReference> Ref(int32_t number, uint16_t generation = 0, int32_t doc = kDoc)
{
    return std::make_unique<TqzPDFIndirectReference>(doc, number, generation);
}

TEST(UniqueID, DecimalDigitCount)
{
    // Zero counts as one digit, so generation 0 still adds a digit to a unique ID. The sign of -12
    // is not counted.
    const struct {
        int64_t x;
        int32_t digits;
    } cases[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {65535, 5}, {2147483647, 10}, {-12, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(DecimalDigitCount(c.x), c.digits) << c.x;
}

TEST(UniqueID, JoinsTheDigits)
{
    // The ID is the decimal digits of the three numbers side by side, with no separator: 101, 12
    // and 0 give 101120. Past 32 bits the joined number wraps: 10112345670 becomes 1522411078 and
    // 101123456780 becomes -1955758324.
    const struct {
        int32_t doc, number, generation, id;
    } cases[] = {
        {101, 0, 0, 10100},
        {101, 12, 0, 101120},
        {101, 1, 20, 101120}, // the same key as 12 0
        {101, 7, 65535, 101765535},
        {101, 999999, 0, 1019999990},
        // 10112345670 keeps only its low 32 bits.
        {101, 1234567, 0, static_cast<int32_t>(10112345670LL & 0xFFFFFFFF)},
        // 101123456780 wraps to a negative number.
        {101, 12345678, 0, static_cast<int32_t>(static_cast<uint32_t>(101123456780LL & 0xFFFFFFFF))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeUniqueID(c.doc, c.number, c.generation), c.id) << c.number << " " << c.generation;
}

TEST(ObjectList, GrowthRule)
{
    TqzObjectList list;
    // One stack object is added under all 96 IDs, so the list has to hold plain pointers that it
    // does not free.
    TqzPDFNullObject null;
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 96; ++i) {
        // When Count equals Capacity the next Add has to grow, so each capacity is recorded as it
        // fills up. The list grows by 4 up to 12, by 16 up to 76, then by a quarter rounded down:
        // 76 + 19 = 95 and 95 + 23 = 118.
        if (list.Count() == list.Capacity())
            capacities.push_back(list.Capacity());
        EXPECT_EQ(list.Add(i, &null), i);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{0, 4, 8, 12, 28, 44, 60, 76, 95}));
    EXPECT_EQ(list.Capacity(), 118);

    // Clear gives up the storage as well as the entries; Capacity falls back to 0, not just Count.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(ObjectList, InsertIndexOfAndItems)
{
    TqzPDFIntegerObject a(1), b(2), c(3);
    TqzObjectList list;
    list.Add(10, &a);
    list.Add(30, &c);
    // Index 1 holds c at this point, so Insert moves it up to 2 and puts b between a and c.
    list.Insert(1, 20, &b);
    list.Add(20, &c); // IDs may repeat; IndexOf finds the first
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Items(0), &a);
    EXPECT_EQ(list.Items(1), &b);
    EXPECT_EQ(list.Items(2), &c);
    EXPECT_EQ(list.IndexOf(20), 1);
    EXPECT_EQ(list.IndexOf(30), 2);
    EXPECT_EQ(list.IndexOf(40), -1);
}

TEST(ObjectList, ErrorsLeaveTheListUnchanged)
{
    TqzPDFNullObject null;
    TqzObjectList list;
    list.Add(1, &null);
    try {
        // With one entry, index 1 is the first one out of range.
        list.Items(1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (1)");
    }
    EXPECT_THROW(list.Items(-1), EListError);
    try {
        // Index 0 is valid here, so the negative ID alone is what raises.
        list.Insert(0, -5, &null);
        FAIL();
    } catch (const EInvalidID& e) {
        EXPECT_STREQ(e.what(), "Invalid unique ID (-5)");
    }
    EXPECT_THROW(list.Add(-1, &null), EInvalidID);
    // An insert may not leave a gap: with one entry, index 2 lies beyond the end.
    EXPECT_THROW(list.Insert(2, 3, &null), EListError);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.IndexOf(1), 0);
}

TEST(ObjectStore, AddFindAndItems)
{
    TqzPDFObjectStore store;
    // Add takes ownership and returns a plain pointer to the stored object, which the checks below
    // compare by address.
    TqzPDFIndirectObject* twelve = store.Add(Object(12, 0, std::make_unique<TqzPDFIntegerObject>(12)));
    TqzPDFIndirectObject* oneTwenty = store.Add(Object(1, 20, std::make_unique<TqzPDFIntegerObject>(1)));
    TqzPDFIndirectObject* other = store.Add(Object(12, 0, std::make_unique<TqzPDFNullObject>(), 102));
    // Repeats the numbers of twelve. The store keeps it as an entry of its own, so Count reaches 4
    // and Items can still return it.
    TqzPDFIndirectObject* duplicate = store.Add(Object(12, 0, std::make_unique<TqzPDFNullObject>()));

    ASSERT_EQ(store.Count(), 4);
    EXPECT_EQ(store.Items(0), twelve);
    EXPECT_EQ(store.Items(3), duplicate);
    EXPECT_THROW(store.Items(4), EListError);

    // 12 0 and 1 20 share a unique ID but are told apart; the first added under a triple wins.
    EXPECT_EQ(store.Find(Ref(12).get()), twelve);
    EXPECT_EQ(store.Find(Ref(1, 20).get()), oneTwenty);
    EXPECT_EQ(store.Find(Ref(12, 0, 102).get()), other);
    EXPECT_EQ(store.Find(Ref(12, 0, 103).get()), nullptr);
    EXPECT_EQ(store.Find(Ref(12, 1).get()), nullptr);
    // An indirect object also works as a key, through its own numbers, so asking with duplicate
    // leads to the earlier entry.
    EXPECT_EQ(store.Find(duplicate), twelve);
    EXPECT_EQ(store.Find(kDoc, 1, 20), oneTwenty);
    EXPECT_EQ(store.Find(static_cast<TqzPDFObject*>(nullptr)), nullptr);
    // The value 12 is not an object number; an object without an identity finds nothing and raises
    // nothing.
    TqzPDFIntegerObject notAnIdentity(12);
    EXPECT_EQ(store.Find(&notAnIdentity), nullptr);

    // IndexOfID goes by the joined ID alone. Entries 0, 1 and 3 all have 101120, and the lowest
    // index is returned.
    EXPECT_EQ(store.IndexOfID(101120), 0);
    EXPECT_EQ(store.IndexOfID(102120), 2);
    EXPECT_EQ(store.IndexOfID(5), -1);
}

TEST(ObjectStore, AddWithoutObjectRaises)
{
    TqzPDFObjectStore store;
    try {
        store.Add(nullptr);
        FAIL();
    } catch (const ENullObjectError& e) {
        EXPECT_STREQ(e.what(), "Expected PDF null object");
    }
    EXPECT_EQ(store.Count(), 0);
}

TEST(ObjectStore, LargeObjectNumbersStayFindable)
{
    // The unique ID of these wraps around (even below zero); the store keys on the triple.
    TqzPDFObjectStore store;
    TqzPDFIndirectObject* a = store.Add(Object(12345678, 0, nullptr));
    TqzPDFIndirectObject* b = store.Add(Object(1234567, 0, nullptr));
    EXPECT_LT(MakeUniqueID(kDoc, 12345678, 0), 0);
    EXPECT_EQ(store.Find(Ref(12345678).get()), a);
    EXPECT_EQ(store.Find(Ref(1234567).get()), b);
}

TEST(ObjectStore, NextObjectNumber)
{
    TqzPDFObjectStore store;
    EXPECT_EQ(store.LastObjectNumber, 0);
    store.LastObjectNumber = 30;
    // The number is raised before it is returned, and the second call shows that the step is kept.
    EXPECT_EQ(store.NextObjectNumber(), 31);
    EXPECT_EQ(store.NextObjectNumber(), 32);
}

TEST(ObjectStore, Dereference)
{
    TqzPDFObjectStore store;
    // Builds the chain 3 to 2 to 1, which ends at the integer 5.
    store.Add(Object(1, 0, std::make_unique<TqzPDFIntegerObject>(5)));
    store.Add(Object(2, 0, Ref(1)));
    TqzPDFIndirectObject* three = store.Add(Object(3, 0, Ref(2)));

    EXPECT_EQ(store.Dereference(nullptr), nullptr);
    TqzPDFNameObject name("/X");
    EXPECT_EQ(store.Dereference(&name), &name);
    auto* five = store.Dereference(Ref(3).get());
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(qz::KindCast<TqzPDFIntegerObject>(five)->Value, 5);
    // Starting from the indirect object itself gives the same end value as starting from a
    // reference to it.
    EXPECT_EQ(store.Dereference(three), five);
    // A reference to an object that is not in the store gives null instead of raising.
    EXPECT_EQ(store.Dereference(Ref(9).get()), nullptr);
    TqzPDFIndirectObject empty(kDoc, 8, 0, nullptr);
    EXPECT_EQ(store.Dereference(&empty), nullptr);
}

TEST(ObjectStore, TypedGetters)
{
    TqzPDFObjectStore store;
    store.Add(Object(1, 0, std::make_unique<TqzPDFIntegerObject>(5)));
    store.Add(Object(2, 0, Ref(1)));
    store.Add(Object(3, 0, std::make_unique<TqzPDFNullObject>()));
    TqzPDFIndirectObject* dictObject = store.Add(Object(4, 0, std::make_unique<TqzPDFDictObject>()));

    // References are followed as often as needed.
    TqzPDFIntegerObject* five = store.ResolveInteger(Ref(2).get());
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->Value, 5);
    EXPECT_EQ(store.ResolveDictionary(Ref(4).get()), dictObject->Value.get());

    TqzPDFArrayObject array;
    EXPECT_EQ(store.ResolveArray(&array), &array);
    TqzPDFNameObject name("/N");
    EXPECT_EQ(store.ResolveName(&name), &name);
    TqzPDFStringObject text("(t)");
    EXPECT_EQ(store.ResolveString(&text), &text);

    // Absent or unregistered values give none.
    EXPECT_EQ(store.ResolveDictionary(nullptr), nullptr);
    EXPECT_EQ(store.ResolveInteger(Ref(99).get()), nullptr);

    // A null object gives none for arrays only.
    TqzPDFNullObject null;
    EXPECT_EQ(store.ResolveArray(&null), nullptr);
    EXPECT_EQ(store.ResolveArray(Ref(3).get()), nullptr);

    // Being a lambda that returns void lets FAIL be used inside it, since that macro returns from
    // the enclosing function.
    const auto expectUnexpected = [](auto&& call) {
        try {
            call();
            FAIL();
        } catch (const EUnexpectedObjectError& e) {
            EXPECT_STREQ(e.what(), "Unexpected PDF object encountered");
        }
    };
    expectUnexpected([&] { store.ResolveDictionary(&null); });
    expectUnexpected([&] { store.ResolveDictionary(dictObject); }); // an indirect object itself
    // The kind is judged after the reference is followed: object 1 holds an integer, not an array.
    expectUnexpected([&] { store.ResolveArray(Ref(1).get()); });
    expectUnexpected([&] { store.ResolveName(&text); });
    expectUnexpected([&] { store.ResolveString(&name); });
    expectUnexpected([&] { store.ResolveInteger(&array); });
}

TEST(ObjectStore, ReferenceLoopsStop)
{
    TqzPDFObjectStore store;
    store.Add(Object(1, 0, Ref(2)));
    store.Add(Object(2, 0, Ref(1)));
    TqzPDFIndirectObject* self = store.Add(Object(3, 0, Ref(3)));
    // A long chain that loops back only at its end.
    for (int32_t n = 10; n < 40; ++n)
        store.Add(Object(n, 0, Ref(n + 1)));
    // Objects 20 to 40 form the loop, and 10 to 19 only lead into it. Starting at 10, the first
    // object is never met again, so comparing against the start alone would not end the search.
    store.Add(Object(40, 0, Ref(20)));

    for (int32_t start : {1, 3, 10}) {
        SCOPED_TRACE(start);
        EXPECT_THROW(store.Dereference(Ref(start).get()), EUnexpectedObjectError);
        EXPECT_THROW(store.ResolveDictionary(Ref(start).get()), EUnexpectedObjectError);
        EXPECT_THROW(store.ResolveArray(Ref(start).get()), EUnexpectedObjectError);
    }
    EXPECT_THROW(store.Dereference(self), EUnexpectedObjectError);
    try {
        store.Dereference(Ref(1).get());
    } catch (const EUnexpectedObjectError& e) {
        EXPECT_STREQ(e.what(), "Circular reference at object 1 0");
    }
}

TEST(Records, XRefItemTrailerAndCatalog)
{
    // The entry type stands between offset and generation in the constructor; the two different
    // numbers would reveal a swap.
    const TqzXRefItem item(1234, 'n', 2);
    EXPECT_EQ(item.Offset, 1234);
    EXPECT_EQ(item.Generation, 2);
    EXPECT_EQ(item.EntryType, 'n');

    TqzPDFTrailer trailer;
    EXPECT_EQ(trailer.RootObjectNumber, -1);
    EXPECT_EQ(trailer.EncryptObject, nullptr);
    EXPECT_EQ(trailer.InfoReference, nullptr);
    EXPECT_EQ(trailer.FileID, nullptr);

    TqzPDFCatalog catalog;
    EXPECT_EQ(catalog.Names, nullptr);
    catalog.OpenAction = std::make_unique<TqzPDFArrayObject>(); // freed with the catalog
}

} // namespace
