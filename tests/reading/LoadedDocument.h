#pragma once

// Loading a document built in a test, and looking at what loading kept.

#include "PdfBuilder.h"
#include "qzPDFDoc.h"
#include "qzPDFInfo.h"
#include "qzPDFOutline.h"
#include "qzPDFViewerPreferences.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qz::test {

// A compact text of a value for comparisons in tests: "[0 0 612 792]", "<< /A 1 /B (x) >>",
// "5 0 R"; a stream shows as "stream".
inline std::string Describe(const TqzPDFObject* obj)
{
    if (obj == nullptr)
        return "nil";
    switch (obj->Kind()) {
    case okBoolean:
        return static_cast<const TqzPDFBooleanObject*>(obj)->Value ? "true" : "false";
    case okInteger:
        return std::to_string(static_cast<const TqzPDFIntegerObject*>(obj)->Value);
    case okInt64:
        return std::to_string(static_cast<const TqzPDFInt64Object*>(obj)->Value);
    case okReal:
        return static_cast<const TqzPDFRealObject*>(obj)->AsString();
    case okString:
        return static_cast<const TqzPDFStringObject*>(obj)->Text;
    case okName:
        return static_cast<const TqzPDFNameObject*>(obj)->Name;
    case okArray: {
        auto* array = static_cast<const TqzPDFArrayObject*>(obj);
        std::string text = "[";
        for (int32_t i = 0; i < array->Count(); ++i)
            text += (i ? " " : "") + Describe(array->Items(i));
        return text + "]";
    }
    case okDictionary: {
        auto* dict = static_cast<const TqzPDFDictObject*>(obj);
        std::string text = "<<";
        for (int32_t i = 0; i < dict->Count(); ++i)
            text += " " + dict->Keys(i)->Name + " " + Describe(dict->Values(i));
        return text + " >>";
    }
    case okStream:
        return "stream";
    case okNull:
        return "null";
    case okIndirectReference: {
        auto* ref = static_cast<const TqzPDFIndirectReference*>(obj);
        return std::to_string(ref->ObjectNumber) + " " + std::to_string(ref->Generation) + " R";
    }
    case okIndirectObject:
        return Describe(static_cast<const TqzPDFIndirectObject*>(obj)->Value.get());
    }
    return "?";
}

// Loads the bytes from a temporary file; prepare may assign events first.
inline std::unique_ptr<TqzPDFDocument> LoadPdf(const std::string& bytes,
                                               const std::function<void(TqzPDFDocument&)>& prepare = {})
{
    TempFile file(bytes);
    auto document = std::make_unique<TqzPDFDocument>(nullptr);
    if (prepare)
        prepare(*document);
    document->LoadFromFile(file.Path());
    return document;
}

// The registered object with this number and generation, or nullptr.
inline TqzPDFIndirectObject* Registered(const TqzPDFDocument& document, int number, int generation = 0)
{
    return document.ObjectStore->Find(document.DocumentID(), number, static_cast<uint16_t>(generation));
}

// How many registered objects carry this number (any generation).
inline int RegisteredCount(const TqzPDFDocument& document, int number)
{
    int count = 0;
    for (int32_t i = 0; i < document.ObjectStore->Count(); ++i)
        count += document.ObjectStore->Items(i)->ObjectNumber == number ? 1 : 0;
    return count;
}

// The dictionary of page i (from 0).
inline TqzPDFDictObject* PageDictionary(const TqzPDFDocument& document, size_t i)
{
    return qz::KindCast<TqzPDFDictObject>(document.Pages.at(i)->Value.get());
}

// The warnings that loading the bytes raises, in order; an error of the load passes on.
inline std::vector<std::string> LoadWarnings(const std::string& bytes)
{
    std::vector<std::string> warnings;
    LoadPdf(bytes, [&](TqzPDFDocument& document) {
        document.OnWarning = [&](TqzCustomPDFDocument*, const std::string& warning) { warnings.push_back(warning); };
    });
    return warnings;
}

// The message of the error that loading raises, after the file's name that leads it, or "" when
// it loads.
inline std::string LoadError(const std::string& bytes)
{
    TempFile file(bytes);
    TqzPDFDocument document(nullptr);
    try {
        document.LoadFromFile(file.Path());
    } catch (const std::exception& error) {
        const std::string message = error.what();
        const std::string fileLead = "\"" + file.Path() + "\": ";
        return message.starts_with(fileLead) ? message.substr(fileLead.size()) : message;
    }
    return "";
}

}  // namespace qz::test
