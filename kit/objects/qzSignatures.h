#pragma once

// Signature dictionaries: their /Contents (the signature's bytes) is never encrypted, in a file
// that is encrypted otherwise, because the signature covers the file's bytes as written.

#include "qzPDFObjects.h"

namespace qz {

// Whether dict is a signature: /Type /Sig or /DocTimeStamp, or a /ByteRange beside a string
// /Contents (the form a signature field's value takes without /Type).
inline bool IsSignatureDictionary(const TqzPDFDictObject& dict)
{
    if (const auto* type = KindCast<TqzPDFNameObject>(dict.Lookup("/Type")))
        if (type->Name == "/Sig" || type->Name == "/DocTimeStamp")
            return true;
    return dict.Lookup("/ByteRange") != nullptr && KindCast<TqzPDFStringObject>(dict.Lookup("/Contents")) != nullptr;
}

// Whether dict is a signature field (/FT /Sig), whose /V is a signature.
inline bool IsSignatureField(const TqzPDFDictObject& dict)
{
    const auto* type = KindCast<TqzPDFNameObject>(dict.Lookup("/FT"));
    return type != nullptr && type->Name == "/Sig";
}

// Whether value is a signature, or a signature field holding its signature in place as /V.
inline bool HoldsSignature(const TqzPDFObject& value)
{
    const auto* dict = KindCast<TqzPDFDictObject>(&value);
    if (dict == nullptr)
        return false;
    return IsSignatureDictionary(*dict) || (IsSignatureField(*dict) && KindCast<TqzPDFDictObject>(dict->Lookup("/V")));
}

}  // namespace qz
