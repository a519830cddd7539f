/*
 * Copies PDF values, turns them into text and edits the arrays and dictionaries that hold them. A
 * copy requested through the base class reaches CloneObject, which in the final classes forwards
 * to the typed Clone; containers copy their contents through CloneOrNull, so a whole tree is
 * copied level by level. Dictionary lookups, replacements and removals by key go through IndexOf
 * and act on the first match. Methods that change a container at an index check the range before
 * they touch it.
 */
#include "qzPDFObjects.h"

#include "CodePage.h"
#include "Exception.h"
#include "NumberText.h"
#include "qzObjectErrors.h"
#include "qzUtils.h"

#include <charconv>
#include <cmath>

namespace {

// A clone of obj, or nullptr for nullptr: containers may hold empty slots.
std::unique_ptr<TqzPDFObject> CloneOrNull(const TqzPDFObject* obj)
{
    return obj != nullptr ? obj->Clone() : nullptr;
}

// Integral reals at least this large are beyond the integers of most readers, and of ours, so
// they keep a decimal point.
constexpr double kLargestBareIntegral = 2147483647.0;

// Plain decimal, the shortest text that reads back as the same double: PDF has no exponent form,
// and a reader takes "1E-5" for something other than a number.
std::string RealToText(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Negative zero compares equal to 0 as well, so it is written without a sign.
    if (value == 0)
        return "0";
    // The longest fixed form is that of the smallest subnormal: "-0." and 324 more digits.
    char buffer[400];
    // The buffer has room for any finite double in fixed form, so the error code is not looked at.
    // 1E-5 comes out as "0.00001".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string out(buffer, result.ptr);
    // 3000000000 becomes "3000000000.0", while 2147483647 stays bare and 3000000000.5 already has
    // its point.
    if (std::fabs(value) > kLargestBareIntegral && out.find('.') == std::string::npos)
        out += ".0";
    return out;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// At most this many hexadecimal digits after the FEFF mark are read as UTF-16 text.
constexpr size_t kMaxUtf16HexDigits = 999;
constexpr size_t kHexDigitsPerCodeUnit = 4;

// UTF-16BE text from the hexadecimal digits after a FEFF mark; stops at the first zero code
// unit, and a final group of fewer than four digits is dropped.
std::u16string Utf16FromHexDigits(std::string_view hex)
{
    // Only hexadecimal digits count towards the limit; whitespace and other characters are
    // skipped. A full 999 digits give at most 249 code units, the last three digits being dropped.
    std::string digits;
    for (char c : hex) {
        if (digits.size() == kMaxUtf16HexDigits)
            break;
        if (IsHexDigit(c))
            digits += c;
    }
    std::u16string text;
    // Ten digits give two code units, at 0 and 4; a third would need digits up to 12, so the last
    // two are left out.
    for (size_t at = 0; at + kHexDigitsPerCodeUnit <= digits.size(); at += kHexDigitsPerCodeUnit) {
        uint8_t high = 0;
        uint8_t low = 0;
        HexPairToByte(std::string_view(digits).substr(at, 2), high);
        HexPairToByte(std::string_view(digits).substr(at + 2, 2), low);
        const auto unit = static_cast<char16_t>((high << 8) | low);
        if (unit == 0)
            break;
        // Units are appended as they come, so a surrogate pair stays two units and is not checked
        // for its other half.
        text += unit;
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TqzPDFObject

std::string TqzPDFObject::KindName() const
{
    switch (FKind) {
    case okBoolean: return "Boolean Object";
    case okInteger: return "Integer Object";
    case okInt64: return "Int64 Object";
    case okReal: return "Real Object";
    case okString: return "String Object";
    case okName: return "Name Object";
    case okArray: return "Array Object";
    case okDictionary: return "Dictionary Object";
    case okStream: return "Stream Object";
    case okNull: return "Null Object";
    case okIndirectReference: return "IndirectReference Object";
    case okIndirectObject: return "Indirect Object";
    }
    // Reached only by a kind code outside the enumeration, since each enumerator has its case
    // above.
    return "Unknown Object";
}

// ---------------------------------------------------------------------------------------------
// Scalars

std::unique_ptr<TqzPDFBooleanObject> TqzPDFBooleanObject::Clone() const
{
    return std::make_unique<TqzPDFBooleanObject>(Value);
}
// The typed Clone hides the base class's Clone and does not override it; this override is what
// gives a caller holding only a TqzPDFObject pointer a copy of the right class.
std::unique_ptr<TqzPDFObject> TqzPDFBooleanObject::CloneObject() const { return Clone(); }
std::string TqzPDFBooleanObject::AsString() const { return Value ? "true" : "false"; }

std::unique_ptr<TqzPDFIntegerObject> TqzPDFIntegerObject::Clone() const
{
    return std::make_unique<TqzPDFIntegerObject>(Value);
}
std::unique_ptr<TqzPDFObject> TqzPDFIntegerObject::CloneObject() const { return Clone(); }
std::string TqzPDFIntegerObject::AsString() const { return qz::IntToStr(Value); }

std::unique_ptr<TqzPDFInt64Object> TqzPDFInt64Object::Clone() const
{
    return std::make_unique<TqzPDFInt64Object>(Value);
}
std::unique_ptr<TqzPDFObject> TqzPDFInt64Object::CloneObject() const { return Clone(); }
std::string TqzPDFInt64Object::AsString() const { return qz::IntToStr(Value); }

std::unique_ptr<TqzPDFRealObject> TqzPDFRealObject::Clone() const
{
    return std::make_unique<TqzPDFRealObject>(Value);
}
std::unique_ptr<TqzPDFObject> TqzPDFRealObject::CloneObject() const { return Clone(); }
std::string TqzPDFRealObject::AsString() const { return RealToText(Value); }

// ---------------------------------------------------------------------------------------------
// Strings and names

std::unique_ptr<TqzPDFStringObject> TqzPDFStringObject::Clone() const
{
    return std::make_unique<TqzPDFStringObject>(Text, IsHex);
}
std::unique_ptr<TqzPDFObject> TqzPDFStringObject::CloneObject() const { return Clone(); }

std::string TqzPDFStringObject::Contents() const
{
    // Fewer than two bytes cannot hold both delimiters, and on an empty Text substr(1) would throw
    // std::out_of_range. "(abc)" gives "abc"; backslash escapes inside stay as written.
    if (Text.size() < 2)
        return std::string();
    return Text.substr(1, Text.size() - 2);
}

std::u16string TqzPDFStringObject::AsWideString() const
{
    const std::string contents = Contents();
    if (!IsHex)
        return qz::Cp1252ToWide(contents);
    constexpr std::string_view kUtf16Mark = "FEFF";
    // Upper-casing lets "feff" match too, and contents shorter than the mark simply fail to match.
    // "<FEFF0041>" yields "A" through the UTF-16 path; "<41>" goes through the code page below.
    if (qz::UpperCaseCp1252(std::string_view(contents).substr(0, kUtf16Mark.size())) == kUtf16Mark)
        return Utf16FromHexDigits(std::string_view(contents).substr(kUtf16Mark.size()));
    return qz::Cp1252ToWide(HexToBytes(contents));
}

std::unique_ptr<TqzPDFNameObject> TqzPDFNameObject::Clone() const
{
    return std::make_unique<TqzPDFNameObject>(Name);
}
std::unique_ptr<TqzPDFObject> TqzPDFNameObject::CloneObject() const { return Clone(); }

// The first character is dropped without checking that it is a slash. The empty case is handled
// apart because substr(1) would throw on it.
std::string TqzPDFNameObject::BareName() const { return Name.empty() ? std::string() : Name.substr(1); }

// ---------------------------------------------------------------------------------------------
// Arrays

std::unique_ptr<TqzPDFArrayObject> TqzPDFArrayObject::Clone() const
{
    // Copying recurses once per level of nesting, so its stack use grows with the depth of the
    // value.
    auto copy = std::make_unique<TqzPDFArrayObject>();
    copy->FItems.reserve(FItems.size());
    for (const auto& item : FItems)
        copy->FItems.push_back(CloneOrNull(item.get()));
    return copy;
}
std::unique_ptr<TqzPDFObject> TqzPDFArrayObject::CloneObject() const { return Clone(); }

// The array takes ownership. A null obj is stored as an empty slot and counted, and Items then
// returns nullptr for it just as it does for an index out of range.
int32_t TqzPDFArrayObject::Add(std::unique_ptr<TqzPDFObject> obj)
{
    FItems.push_back(std::move(obj));
    return Count() - 1;
}

int32_t TqzPDFArrayObject::AddInteger(int32_t n) { return Add(std::make_unique<TqzPDFIntegerObject>(n)); }

void TqzPDFArrayObject::Insert(int32_t i, std::unique_ptr<TqzPDFObject> obj)
{
    // Unlike in SetItem and Delete, i equal to Count is valid here and appends.
    if (i < 0 || i > Count())
        throw EListError(i);
    FItems.insert(FItems.begin() + i, std::move(obj));
}

std::unique_ptr<TqzPDFObject> TqzPDFArrayObject::SetItem(int32_t i, std::unique_ptr<TqzPDFObject> obj)
{
    if (i < 0 || i >= Count())
        throw EListError(i);
    // After the swap obj holds the previous item, so a caller who ignores the result frees it.
    FItems[static_cast<size_t>(i)].swap(obj);
    return obj;
}

void TqzPDFArrayObject::Delete(int32_t i)
{
    if (i < 0 || i >= Count())
        throw EListError(i);
    FItems.erase(FItems.begin() + i);
}

// ---------------------------------------------------------------------------------------------
// Dictionaries

std::unique_ptr<TqzPDFDictObject> TqzPDFDictObject::Clone() const
{
    auto copy = std::make_unique<TqzPDFDictObject>();
    copy->FEntries.reserve(FEntries.size());
    // Entries are copied one by one without lookup, so order and repeated keys survive in the
    // copy.
    for (const Entry& entry : FEntries)
        copy->FEntries.push_back({entry.Key->Clone(), CloneOrNull(entry.Value.get())});
    return copy;
}
std::unique_ptr<TqzPDFObject> TqzPDFDictObject::CloneObject() const { return Clone(); }

const TqzPDFDictObject::Entry& TqzPDFDictObject::EntryAt(int32_t i) const
{
    if (i < 0 || i >= Count())
        throw EListError(i);
    return FEntries[static_cast<size_t>(i)];
}

TqzPDFNameObject* TqzPDFDictObject::Keys(int32_t i) const { return EntryAt(i).Key.get(); }
TqzPDFObject* TqzPDFDictObject::Values(int32_t i) const { return EntryAt(i).Value.get(); }

// A linear scan from the front, so the cost grows with the number of entries. The key must include
// its "/": "Type" does not find "/Type".
int32_t TqzPDFDictObject::IndexOf(std::string_view key) const
{
    for (size_t i = 0; i < FEntries.size(); ++i) {
        if (FEntries[i].Key->Name == key)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// nullptr means either no such key or an entry with an empty value; IndexOf tells them apart. The
// result stays owned by the dictionary and dangles once that entry is replaced or removed.
TqzPDFObject* TqzPDFDictObject::Lookup(std::string_view key) const
{
    const int32_t i = IndexOf(key);
    return i < 0 ? nullptr : FEntries[static_cast<size_t>(i)].Value.get();
}

// The key must not be null, because IndexOf, Clone and MergeFrom dereference it unchecked; a null
// value is allowed.
void TqzPDFDictObject::Append(std::unique_ptr<TqzPDFNameObject> key, std::unique_ptr<TqzPDFObject> value)
{
    FEntries.push_back({std::move(key), std::move(value)});
}

void TqzPDFDictObject::AddValue(std::string_view key, std::unique_ptr<TqzPDFObject> value)
{
    Append(std::make_unique<TqzPDFNameObject>(std::string(key)), std::move(value));
}

void TqzPDFDictObject::AddName(std::string_view key, std::string_view name)
{
    if (!name.empty())
        AddValue(key, std::make_unique<TqzPDFNameObject>(std::string(name)));
}

void TqzPDFDictObject::AddInteger(std::string_view key, int32_t n)
{
    AddValue(key, std::make_unique<TqzPDFIntegerObject>(n));
}

void TqzPDFDictObject::AddInt64(std::string_view key, int64_t n)
{
    AddValue(key, std::make_unique<TqzPDFInt64Object>(n));
}

void TqzPDFDictObject::SetValue(std::string_view key, std::unique_ptr<TqzPDFObject> value)
{
    const int32_t i = IndexOf(key);
    if (i < 0) {
        AddValue(key, std::move(value));
        return;
    }
    std::unique_ptr<TqzPDFObject>& slot = FEntries[static_cast<size_t>(i)].Value;
    // Move assignment would take over the pointer and then delete the old one, which is the same
    // object, leaving the slot dangling. Two null pointers also compare equal and end here with
    // nothing to do.
    if (slot == value) {
        // The entry already holds this very object: keep it alive and owned once.
        (void)value.release();
        return;
    }
    slot = std::move(value);
}

void TqzPDFDictObject::SetValueByName(const TqzPDFNameObject& key, std::unique_ptr<TqzPDFObject> value)
{
    SetValue(key.Name, std::move(value));
}

// Unlike AddName, this stores an empty name too, replacing any value the key had.
void TqzPDFDictObject::SetName(std::string_view key, std::string_view name)
{
    SetValue(key, std::make_unique<TqzPDFNameObject>(std::string(name)));
}

void TqzPDFDictObject::SetBoolean(std::string_view key, bool b)
{
    SetValue(key, std::make_unique<TqzPDFBooleanObject>(b));
}

void TqzPDFDictObject::SetInteger(std::string_view key, int32_t n)
{
    SetValue(key, std::make_unique<TqzPDFIntegerObject>(n));
}

std::unique_ptr<TqzPDFObject> TqzPDFDictObject::PutValueAt(int32_t i, std::unique_ptr<TqzPDFObject> value)
{
    if (i >= Count())
        throw EInvalidIndex();
    if (i < 0)
        throw EListError(i);
    // The swap leaves the previous value in the parameter, which hands its ownership to the
    // caller.
    FEntries[static_cast<size_t>(i)].Value.swap(value);
    return value;
}

// Later entries move down by one, so a loop that deletes as it goes must run from the end or stay
// on the same index.
void TqzPDFDictObject::DeleteAt(int32_t i)
{
    if (i < 0 || i >= Count())
        throw EListError(i);
    FEntries.erase(FEntries.begin() + i);
}

// With "/A" entered twice as 1 and 2, one call removes the 1, and Lookup then finds the 2.
void TqzPDFDictObject::Remove(std::string_view key)
{
    const int32_t i = IndexOf(key);
    if (i >= 0)
        DeleteAt(i);
}

// Values in other win over those already here, empty ones included. If other holds "/A" as 1 and
// then as 2, both land on the first "/A" here, which ends as 2.
void TqzPDFDictObject::MergeFrom(const TqzPDFDictObject* other)
{
    if (other == nullptr)
        return;
    // Merging a dictionary into itself only replaces values in place, so the count is stable.
    const int32_t count = other->Count();
    for (int32_t i = 0; i < count; ++i) {
        const Entry& entry = other->FEntries[static_cast<size_t>(i)];
        auto value = CloneOrNull(entry.Value.get());
        const std::string key = entry.Key->Name;
        SetValue(key, std::move(value));
    }
}

// ---------------------------------------------------------------------------------------------
// Streams, null, references, indirect objects

std::unique_ptr<TqzPDFStreamObject> TqzPDFStreamObject::Clone() const
{
    std::unique_ptr<TqzPDFDictObject> dictionary = Dictionary ? Dictionary->Clone() : nullptr;
    std::unique_ptr<TMemoryStream> data;
    if (Data) {
        // A copy of borrowed bytes borrows them too.
        data = Data->Owner() ? std::make_unique<TMemoryStream>(Data->View(), Data->Owner())
                             : std::make_unique<TMemoryStream>(std::string(Data->View()));
        // This moves the position of the source even though Clone is const, since constness does
        // not reach through the pointer. Whoever reads Data afterwards must seek first.
        Data->Seek(0, TSeekOrigin::soEnd);
    }
    return std::make_unique<TqzPDFStreamObject>(std::move(dictionary), std::move(data));
}
std::unique_ptr<TqzPDFObject> TqzPDFStreamObject::CloneObject() const { return Clone(); }

std::unique_ptr<TqzPDFNullObject> TqzPDFNullObject::Clone() const { return std::make_unique<TqzPDFNullObject>(); }
std::unique_ptr<TqzPDFObject> TqzPDFNullObject::CloneObject() const { return Clone(); }

std::unique_ptr<TqzPDFIndirectReference> TqzPDFIndirectReference::Clone() const
{
    // Only the numbers are copied, not the object they refer to, so references that form a cycle
    // cannot make a deep copy run forever.
    return std::make_unique<TqzPDFIndirectReference>(DocumentID, ObjectNumber, Generation);
}
std::unique_ptr<TqzPDFObject> TqzPDFIndirectReference::CloneObject() const { return Clone(); }

// Builds a plain TqzPDFIndirectObject. A derived class must override this and return its own type,
// or copies lose the derived part; whatever it returns must still derive from
// TqzPDFIndirectObject, because Clone casts it without a check.
std::unique_ptr<TqzPDFObject> TqzPDFIndirectObject::CloneObject() const
{
    auto copy = std::make_unique<TqzPDFIndirectObject>(DocumentID, ObjectNumber, Generation, CloneOrNull(Value.get()));
    // The constructor sets neither of these, so without the two assignments the copy would start
    // unnumbered and unused.
    copy->OutputNumber = OutputNumber;
    copy->UseCount = UseCount;
    return copy;
}
