// The interactive form: the form dictionary and every field object it reaches.

#include "qzDocumentReading.h"

#include "CheckedCast.h"

#include <string_view>
#include <unordered_set>
#include <vector>

void TqzPDFLoader::LoadAcroForm(TqzPDFObject* formEntry)
{
    TqzPDFDictObject* form = qz::KindCast<TqzPDFDictObject>(formEntry);
    if (auto* ref = qz::KindCast<TqzPDFIndirectReference>(formEntry)) {
        TqzPDFIndirectObject* formObject = RegisterObject(ref->ObjectNumber);
        if (formObject == nullptr)
            return; // the catalog's /AcroForm refers to no object: there is no form to read
        form = qz::KindCast<TqzPDFDictObject>(formObject->Value.get());
        formEntry = formObject->Value.get();
    }
    if (form == nullptr) {
        if (formEntry != nullptr)
            qz::ReportSkipped(*this, "the form (/AcroForm)", *formEntry);
        return;
    }
    for (std::string_view key : {"/NeedAppearances", "/SigFlags", "/CO", "/DR", "/DA", "/Q", "/XFA"})
        CollectObject(form->Lookup(key));

    TqzPDFArrayObject* fields = FetchArrayOrSkip(form->Lookup("/Fields"), "the form's /Fields");
    if (fields == nullptr)
        return;
    for (int32_t i = 0; i < fields->Count(); ++i)
        CollectFormField(fields->Items(i));
}

// Walks a field and, through /Kids, its descendants, with a stack of open fields rather than
// by recursion. Each field is walked once per form: a field listed both in /Fields and among
// its parent's /Kids registers nothing new the second time, and /Kids that loop back end.
void TqzPDFLoader::CollectFormField(TqzPDFObject* field)
{
    struct OpenField {
        TqzPDFDictObject* Field;
        int32_t NextEntry;
        TqzPDFArrayObject* Kids; // the /Kids being gone through, or nullptr
        int32_t NextKid;
    };
    std::vector<OpenField> openFields;

    // A field is a dictionary of its own or, inside a /Fields or /Kids array, written in place.
    auto enterField = [&](TqzPDFObject* entry) {
        auto* dict = qz::KindCast<TqzPDFDictObject>(entry);
        if (auto* ref = qz::KindCast<TqzPDFIndirectReference>(entry)) {
            TqzPDFIndirectObject* fieldObject = Contents.ObjectStore->Find(ref);
            if (fieldObject == nullptr)
                fieldObject = RegisterObject(ref->ObjectNumber);
            if (fieldObject == nullptr)
                return;
            entry = fieldObject->Value.get();
            dict = qz::KindCast<TqzPDFDictObject>(entry);
        }
        if (dict == nullptr && entry != nullptr && !entry->IsNull())
            qz::ReportSkipped(*this, "a form field", *entry);
        if (dict == nullptr || !Loading().FormFieldsWalked.insert(dict).second)
            return; // a null names no field; a field met before is walked once
        if (TqzPDFObject* appearance = dict->Lookup("/DA"))
            CollectObject(appearance);
        if (TqzPDFObject* resources = dict->Lookup("/DR"))
            CollectObject(resources);
        openFields.push_back({dict, 0, nullptr, 0});
    };

    enterField(field);
    while (!openFields.empty()) {
        OpenField& open = openFields.back();
        if (open.Kids != nullptr) {
            if (open.NextKid < open.Kids->Count()) {
                enterField(open.Kids->Items(open.NextKid++)); // open may dangle from here on
            } else {
                open.Kids = nullptr;
            }
            continue;
        }
        if (open.NextEntry >= open.Field->Count()) {
            openFields.pop_back();
            continue;
        }
        const int32_t entry = open.NextEntry++;
        TqzPDFObject* value = open.Field->Values(entry);
        if (open.Field->Keys(entry)->Name == "/Kids") {
            open.Kids = FetchArrayOrSkip(value, "a form field's /Kids");
            open.NextKid = 0;
        } else {
            CollectObject(value);
        }
    }
}
