#pragma once

// In-memory PDF values. Every value is a TqzPDFObject carrying a one-byte kind code; containers own
// what they hold (std::unique_ptr in) and hand out non-owning pointers. Indirect references are
// plain values: they are resolved through TqzPDFObjectStore, never through a pointer.

#include "Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

enum TqzPDFObjectKind : uint8_t {
    okBoolean = 0,
    okInteger = 1,
    okInt64 = 2,
    okReal = 3,
    okString = 4,
    okName = 5,
    okArray = 6,
    okDictionary = 7,
    okStream = 8,
    okNull = 9,
    okIndirectReference = 10,
    okIndirectObject = 11,
};

class TqzPDFObject {
public:
    virtual ~TqzPDFObject() = default;
    TqzPDFObject(const TqzPDFObject&) = delete;
    TqzPDFObject& operator=(const TqzPDFObject&) = delete;

    TqzPDFObjectKind Kind() const { return FKind; }

    bool IsBoolean() const { return FKind == okBoolean; }
    bool IsInteger() const { return FKind == okInteger; }
    bool IsInt64() const { return FKind == okInt64; }
    bool IsReal() const { return FKind == okReal; }
    bool IsString() const { return FKind == okString; }
    bool IsName() const { return FKind == okName; }
    bool IsArray() const { return FKind == okArray; }
    bool IsDictionary() const { return FKind == okDictionary; }
    bool IsStream() const { return FKind == okStream; }
    bool IsNull() const { return FKind == okNull; }
    bool IsIndirectReference() const { return FKind == okIndirectReference; }
    bool IsIndirectObject() const { return FKind == okIndirectObject; }

    // Display name of the kind, as used in error messages ("Dictionary Object").
    std::string KindName() const;

    // A new, independent deep copy. Each class also offers Clone() typed as itself.
    std::unique_ptr<TqzPDFObject> Clone() const { return CloneObject(); }

protected:
    explicit TqzPDFObject(TqzPDFObjectKind kind) : FKind(kind) {}
    virtual std::unique_ptr<TqzPDFObject> CloneObject() const = 0;

private:
    TqzPDFObjectKind FKind;
};

class TqzPDFBooleanObject final : public TqzPDFObject {
public:
    static constexpr TqzPDFObjectKind KindCode = okBoolean;
    explicit TqzPDFBooleanObject(bool value) : TqzPDFObject(KindCode), Value(value) {}
    std::unique_ptr<TqzPDFBooleanObject> Clone() const;
    std::string AsString() const;

    bool Value;

protected:
    std::unique_ptr<TqzPDFObject> CloneObject() const override;
};

class TqzPDFIntegerObject final : public TqzPDFObject {
public:
    static constexpr TqzPDFObjectKind KindCode = okInteger;
    explicit TqzPDFIntegerObject(int32_t value) : TqzPDFObject(KindCode), Value(value) {}
    std::unique_ptr<TqzPDFIntegerObject> Clone() const;
    std::string AsString() const;

    int32_t Value;

protected:
    std::unique_ptr<TqzPDFObject> CloneObject() const override;
};

class TqzPDFInt64Object final : public TqzPDFObject {
public:
    static constexpr TqzPDFObjectKind KindCode = okInt64;
    explicit TqzPDFInt64Object(int64_t value) : TqzPDFObject(KindCode), Value(value) {}
    std::unique_ptr<TqzPDFInt64Object> Clone() const;
    std::string AsString() const;

    int64_t Value;

protected:
    std::unique_ptr<TqzPDFObject> CloneObject() const override;
};

class TqzPDFRealObject final : public TqzPDFObject {
public:
    static constexpr TqzPDFObjectKind KindCode = okReal;
    explicit TqzPDFRealObject(double value) : TqzPDFObject(KindCode), Value(value) {}
    std::unique_ptr<TqzPDFRealObject> Clone() const;
    // Shortest text of the value rounded to 15 significant digits: fixed form for decimal
    // exponents -3..15, otherwise "1.5E20" style; "NAN", "INF", "-INF" for the special values.
    std::string AsString() const;

    double Value;

protected:
    std::unique_ptr<TqzPDFObject> CloneObject() const override;
};

class TqzPDFStringObject final : public TqzPDFObject {
public:
    static constexpr TqzPDFObjectKind KindCode = okString;
    // text includes its delimiters: "(...)" for a literal, "<...>" for a hexadecimal string.
    explicit TqzPDFStringObject(std::string text, bool isHex = false)
        : TqzPDFObject(KindCode), IsHex(isHex), Text(std::move(text))
    {
    }
    std::unique_ptr<TqzPDFStringObject> Clone() const;

    // Text without its first and last byte.
    std::string Contents() const;
    // The contents as UTF-16: UTF-16BE for hexadecimal text starting with FEFF, otherwise
    // the bytes through the 8-bit code page.
    std::u16string AsWideString() const;

    bool IsHex;
    std::string Text;

protected:
    std::unique_ptr<TqzPDFObject> CloneObject() const override;
};

class TqzPDFNameObject final : public TqzPDFObject {
public:
    static constexpr TqzPDFObjectKind KindCode = okName;
    // name includes the leading "/" ("/Type").
    explicit TqzPDFNameObject(std::string name) : TqzPDFObject(KindCode), Name(std::move(name)) {}
    std::unique_ptr<TqzPDFNameObject> Clone() const;

    // Name without its first character.
    std::string BareName() const;

    std::string Name;

protected:
    std::unique_ptr<TqzPDFObject> CloneObject() const override;
};

class TqzPDFArrayObject final : public TqzPDFObject {
public:
    static constexpr TqzPDFObjectKind KindCode = okArray;
    TqzPDFArrayObject() : TqzPDFObject(KindCode) {}
    std::unique_ptr<TqzPDFArrayObject> Clone() const;

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Item i, or nullptr when i is out of range.
    TqzPDFObject* Items(int32_t i) const
    {
        return (i >= 0 && i < Count()) ? FItems[static_cast<size_t>(i)].get() : nullptr;
    }
    // Appends obj and returns its index.
    int32_t Add(std::unique_ptr<TqzPDFObject> obj);
    int32_t AddInteger(int32_t n);
    // Inserts before position i (0..Count); EListError otherwise.
    void Insert(int32_t i, std::unique_ptr<TqzPDFObject> obj);
    // Puts obj at position i (0..Count-1) and hands the previous item back to the caller.
    std::unique_ptr<TqzPDFObject> SetItem(int32_t i, std::unique_ptr<TqzPDFObject> obj);
    // Removes and frees item i (0..Count-1).
    void Delete(int32_t i);

protected:
    std::unique_ptr<TqzPDFObject> CloneObject() const override;

private:
    std::vector<std::unique_ptr<TqzPDFObject>> FItems;
};

// Entries keep the order of addition; a key may occur more than once when added without lookup,
// and lookups then find the first. Keys are compared as exact bytes, "/" included.
class TqzPDFDictObject final : public TqzPDFObject {
public:
    static constexpr TqzPDFObjectKind KindCode = okDictionary;
    TqzPDFDictObject() : TqzPDFObject(KindCode) {}
    std::unique_ptr<TqzPDFDictObject> Clone() const;

    int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
    // Key object and value of entry i (0..Count-1); EListError otherwise.
    TqzPDFNameObject* Keys(int32_t i) const;
    TqzPDFObject* Values(int32_t i) const;

    int32_t IndexOf(std::string_view key) const;
    TqzPDFObject* Lookup(std::string_view key) const;

    // Adds at the end without looking for an existing entry.
    void Append(std::unique_ptr<TqzPDFNameObject> key, std::unique_ptr<TqzPDFObject> value);
    void AddValue(std::string_view key, std::unique_ptr<TqzPDFObject> value);
    // Adds nothing when name is empty.
    void AddName(std::string_view key, std::string_view name);
    void AddInteger(std::string_view key, int32_t n);
    void AddInt64(std::string_view key, int64_t n);

    // Replaces the value of the first entry with key in place (the old value is freed),
    // or appends a new entry.
    void SetValue(std::string_view key, std::unique_ptr<TqzPDFObject> value);
    void SetValueByName(const TqzPDFNameObject& key, std::unique_ptr<TqzPDFObject> value);
    void SetName(std::string_view key, std::string_view name);
    void SetBoolean(std::string_view key, bool b);
    void SetInteger(std::string_view key, int32_t n);

    // Puts value into entry i and hands the previous value back to the caller. i at or above
    // Count raises EInvalidIndex, a negative i EListError.
    std::unique_ptr<TqzPDFObject> PutValueAt(int32_t i, std::unique_ptr<TqzPDFObject> value);
    // Removes entry i and frees its key and value; EListError when i is out of range.
    void DeleteAt(int32_t i);
    // Removes the first entry with key; nothing when absent.
    void Remove(std::string_view key);
    // SetValueByName with a clone of every entry of other, in order; nullptr does nothing.
    void MergeFrom(const TqzPDFDictObject* other);

protected:
    std::unique_ptr<TqzPDFObject> CloneObject() const override;

private:
    struct Entry {
        std::unique_ptr<TqzPDFNameObject> Key;
        std::unique_ptr<TqzPDFObject> Value;
    };
    const Entry& EntryAt(int32_t i) const;

    std::vector<Entry> FEntries;
};

class TqzPDFStreamObject final : public TqzPDFObject {
public:
    static constexpr TqzPDFObjectKind KindCode = okStream;
    explicit TqzPDFStreamObject(std::unique_ptr<TqzPDFDictObject> dictionary)
        : TqzPDFObject(KindCode), Dictionary(std::move(dictionary))
    {
    }
    TqzPDFStreamObject(std::unique_ptr<TqzPDFDictObject> dictionary, std::unique_ptr<TMemoryStream> data)
        : TqzPDFObject(KindCode), Dictionary(std::move(dictionary)), Data(std::move(data))
    {
    }
    // Copies all bytes of Data (which is left positioned at its end); no data stays no data.
    std::unique_ptr<TqzPDFStreamObject> Clone() const;

    std::unique_ptr<TqzPDFDictObject> Dictionary;
    // The stream's bytes as read (still encoded) or as built; none until the reader attaches them.
    std::unique_ptr<TMemoryStream> Data;

protected:
    std::unique_ptr<TqzPDFObject> CloneObject() const override;
};

class TqzPDFNullObject final : public TqzPDFObject {
public:
    static constexpr TqzPDFObjectKind KindCode = okNull;
    TqzPDFNullObject() : TqzPDFObject(KindCode) {}
    std::unique_ptr<TqzPDFNullObject> Clone() const;

protected:
    std::unique_ptr<TqzPDFObject> CloneObject() const override;
};

class TqzPDFIndirectReference final : public TqzPDFObject {
public:
    static constexpr TqzPDFObjectKind KindCode = okIndirectReference;
    TqzPDFIndirectReference(int32_t documentID, int32_t objectNumber, uint16_t generation)
        : TqzPDFObject(KindCode), DocumentID(documentID), ObjectNumber(objectNumber), Generation(generation)
    {
    }
    std::unique_ptr<TqzPDFIndirectReference> Clone() const;

    int32_t DocumentID;
    int32_t ObjectNumber;
    uint16_t Generation;

protected:
    std::unique_ptr<TqzPDFObject> CloneObject() const override;
};

// Not final: outline items derive from it.
class TqzPDFIndirectObject : public TqzPDFObject {
public:
    static constexpr TqzPDFObjectKind KindCode = okIndirectObject;
    TqzPDFIndirectObject(int32_t documentID, int32_t objectNumber, uint16_t generation,
                         std::unique_ptr<TqzPDFObject> value)
        : TqzPDFObject(KindCode), DocumentID(documentID), ObjectNumber(objectNumber), Generation(generation),
          Value(std::move(value))
    {
    }
    TqzPDFIndirectObject(int32_t documentID, int32_t objectNumber, uint16_t generation,
                         std::unique_ptr<TqzPDFObject> value, bool markUsed)
        : TqzPDFIndirectObject(documentID, objectNumber, generation, std::move(value))
    {
        if (markUsed)
            MarkUsed();
    }
    // Dispatches to the most derived class's copy.
    std::unique_ptr<TqzPDFIndirectObject> Clone() const
    {
        return std::unique_ptr<TqzPDFIndirectObject>(static_cast<TqzPDFIndirectObject*>(CloneObject().release()));
    }

    void MarkUsed() { ++UseCount; }

    int32_t DocumentID;
    int32_t ObjectNumber;
    uint16_t Generation;
    int32_t OutputNumber = 0; // number in the saved file; 0 until numbered
    int32_t UseCount = 0;     // only used objects are written
    std::unique_ptr<TqzPDFObject> Value;

protected:
    std::unique_ptr<TqzPDFObject> CloneObject() const override;
};

namespace qz {

// obj as T when its kind is T's kind, else nullptr (also for nullptr). A cheap test on the kind
// byte for hot paths; where a wrong kind is an error, use qz::CheckedCast.
template <class T>
T* KindCast(TqzPDFObject* obj)
{
    // A class derived from a kind's class shares its kind code, so the code alone cannot prove it.
    static_assert(std::is_final_v<T> || std::is_same_v<T, TqzPDFIndirectObject>);
    return (obj != nullptr && obj->Kind() == T::KindCode) ? static_cast<T*>(obj) : nullptr;
}

template <class T>
const T* KindCast(const TqzPDFObject* obj)
{
    static_assert(std::is_final_v<T> || std::is_same_v<T, TqzPDFIndirectObject>);
    return (obj != nullptr && obj->Kind() == T::KindCode) ? static_cast<const T*>(obj) : nullptr;
}

} // namespace qz
