// Whether a loaded document is signed: a form field whose value holds a /ByteRange (the bytes a
// signature covers), or a signature named by the catalog's /Perms. Writing such a file again
// breaks its signatures. Only what the load kept is looked at: nothing is read or decoded again,
// and whatever is malformed simply names no signature.

#include "qzCstPDFDoc.h"

#include "NumberText.h"
#include "qzLimits.h"
#include "qzReferenceChain.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// The entries of /Perms that name a signature dictionary.
constexpr std::string_view kPermissionSignatures[] = {"/DocMDP", "/UR3"};

// The value obj is or names, references followed, when it is a T; an object the load did not
// keep, a chain that loops and a value of another kind give nullptr.
template <class T>
const T* valueBehind(const TqzPDFObjectStore& store, const TqzPDFObject* obj)
{
    if (const auto* ref = qz::KindCast<TqzPDFIndirectReference>(obj)) {
        auto find = [&store](const TqzPDFObject* wanted) { return store.Find(wanted); };
        const TqzPDFIndirectObject* target = qz::EndOfReferenceChain(
            store.Find(ref), find, [](const TqzPDFIndirectObject&) -> TqzPDFIndirectObject* { return nullptr; });
        obj = target != nullptr ? target->Value.get() : nullptr;
    }
    return qz::KindCast<T>(obj);
}

// A field met in the walk of the form, with the field above it (-1 for one of /Fields).
struct FormField {
    const TqzPDFDictObject* Field;
    int32_t Parent;
    int32_t Depth;
};

// The field's full name: the partial names (/T) from the top down, joined by ".".
std::string fullName(const TqzPDFObjectStore& store, const std::vector<FormField>& fields, int32_t at)
{
    std::vector<std::u16string> partialNames;
    for (; at >= 0; at = fields[at].Parent)
        if (const auto* partial = valueBehind<TqzPDFStringObject>(store, fields[at].Field->Lookup("/T")))
            partialNames.push_back(TqzCustomPDFDocument::DecodeTextString(partial->Text));
    std::u16string name;
    for (auto part = partialNames.rbegin(); part != partialNames.rend(); ++part)
        name += (name.empty() ? u"" : u".") + *part;
    return qz::Utf16ToUtf8(name);
}

// Walks the field tree of the form in document order, each field once and no deeper than
// arrays and dictionaries may nest, for a field whose value (/V) holds a /ByteRange.
std::optional<std::string> signedFieldReason(const TqzPDFObjectStore& store, const TqzPDFObject* formEntry)
{
    const auto* form = valueBehind<TqzPDFDictObject>(store, formEntry);
    const auto* topFields = form != nullptr ? valueBehind<TqzPDFArrayObject>(store, form->Lookup("/Fields")) : nullptr;
    if (topFields == nullptr)
        return std::nullopt;

    std::vector<FormField> fields;
    std::vector<int32_t> toVisit;  // indexes into fields, the next one last
    std::unordered_set<const TqzPDFDictObject*> met;
    auto enterInReverse = [&](const TqzPDFArrayObject& list, int32_t parent, int32_t depth) {
        if (depth > qz::kMaxNestingDepth)
            return;
        for (int32_t i = list.Count() - 1; i >= 0; --i) {
            const auto* field = valueBehind<TqzPDFDictObject>(store, list.Items(i));
            if (field == nullptr || !met.insert(field).second)
                continue;
            fields.push_back({field, parent, depth});
            toVisit.push_back(static_cast<int32_t>(fields.size()) - 1);
        }
    };

    enterInReverse(*topFields, -1, 0);
    while (!toVisit.empty()) {
        const int32_t at = toVisit.back();
        toVisit.pop_back();
        const FormField field = fields[at];  // a copy: fields grows below
        const auto* value = valueBehind<TqzPDFDictObject>(store, field.Field->Lookup("/V"));
        if (value != nullptr && valueBehind<TqzPDFArrayObject>(store, value->Lookup("/ByteRange")) != nullptr) {
            const std::string name = fullName(store, fields, at);
            if (name.empty())
                return "a signature field without a name is signed";
            return "the signature field \"" + name + "\" is signed";
        }
        if (const auto* kids = valueBehind<TqzPDFArrayObject>(store, field.Field->Lookup("/Kids")))
            enterInReverse(*kids, at, field.Depth + 1);
    }
    return std::nullopt;
}

std::optional<std::string> permissionsReason(const TqzPDFObjectStore& store, const TqzPDFDictObject* catalogEntries)
{
    const auto* perms =
        catalogEntries != nullptr ? valueBehind<TqzPDFDictObject>(store, catalogEntries->Lookup("/Perms")) : nullptr;
    if (perms == nullptr)
        return std::nullopt;
    for (std::string_view key : kPermissionSignatures)
        if (valueBehind<TqzPDFDictObject>(store, perms->Lookup(key)) != nullptr)
            return "the catalog's /Perms holds a " + std::string(key.substr(1)) + " signature";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> TqzCustomPDFDocument::SignatureReason() const
{
    if (std::optional<std::string> reason = signedFieldReason(*ObjectStore, Catalog->AcroForm.get()))
        return reason;
    return permissionsReason(*ObjectStore, Catalog->OtherEntries.get());
}
