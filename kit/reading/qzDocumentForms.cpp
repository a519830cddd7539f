// The interactive form: the form dictionary and every field object it reaches.

#include "qzDocumentReading.h"

#include "CheckedCast.h"

#include <string_view>
#include <unordered_set>
#include <vector>

void TqzCustomPDFDocument::LoadAcroForm(int32_t objectNumber)
{
    TqzPDFIndirectObject* formObject = RegisterObject(objectNumber);
    if (formObject == nullptr)
        return; // the catalog's /AcroForm refers to no object: there is no form to read
    auto* form = qz::RequiredCast<TqzPDFDictObject>(formObject->Value.get());
    for (std::string_view key : {"/NeedAppearances", "/SigFlags", "/CO", "/DR", "/DA", "/Q"})
        CollectObject(form->Lookup(key));

    TqzPDFArrayObject* fields = FetchArray(form->Lookup("/Fields"), true);
    if (fields == nullptr)
        return;
    for (int32_t i = 0; i < fields->Count(); ++i) {
        if (auto* field = qz::KindCast<TqzPDFIndirectReference>(fields->Items(i)))
            CollectFormField(*field);
    }
}

// Walks a field and, through /Kids, its descendants, with a stack of open fields rather than
// by recursion. Each field is walked once per form: a field listed both in /Fields and among
// its parent's /Kids registers nothing new the second time, and /Kids that loop back end.
void TqzCustomPDFDocument::CollectFormField(const TqzPDFIndirectReference& field)
{
    struct OpenField {
        TqzPDFDictObject* Field;
        int32_t NextEntry;
        TqzPDFArrayObject* Kids; // the /Kids being gone through, or nullptr
        int32_t NextKid;
    };
    std::vector<OpenField> openFields;

    auto enterField = [&](const TqzPDFIndirectReference& ref) {
        TqzPDFIndirectObject* fieldObject = ObjectStore->Find(&ref);
        if (fieldObject == nullptr)
            fieldObject = RegisterObject(ref.ObjectNumber);
        if (fieldObject == nullptr || !Loading().FormFieldsWalked.insert(fieldObject).second)
            return;
        auto* dict = qz::RequiredCast<TqzPDFDictObject>(fieldObject->Value.get());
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
                auto* kid = qz::CheckedCast<TqzPDFIndirectReference>(open.Kids->Items(open.NextKid++));
                enterField(*kid); // open may dangle from here on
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
            open.Kids = FetchArray(value, true);
            open.NextKid = 0;
        } else {
            CollectObject(value);
        }
    }
}
