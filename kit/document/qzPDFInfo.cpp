#include "qzPDFInfo.h"

#include "CodePage.h"
#include "qzCstPDFDoc.h"

namespace {

// The output number the information dictionary always receives; its strings are coded for it.
constexpr int32_t kInfoObjectNumber = 2;

}  // namespace

std::u16string TqzPDFInfo::TextProperty(const std::u16string& cached, std::string_view key) const
{
    if (!cached.empty())
        return cached;
    if (const auto* value = qz::KindCast<TqzPDFStringObject>(FDictionary->Lookup(key)))
        return TqzCustomPDFDocument::DecodeTextString(value->Text);
    return {};
}

std::string TqzPDFInfo::DateProperty(const std::string& cached, std::string_view key) const
{
    if (!cached.empty())
        return cached;
    if (const auto* value = qz::KindCast<TqzPDFStringObject>(FDictionary->Lookup(key)))
        return qz::WideToCp1252(TqzCustomPDFDocument::DecodeTextString(value->Text));
    return {};
}

void TqzPDFInfo::SetTextProperty(std::u16string& cached, std::string_view key, std::u16string_view value)
{
    cached = value;
    StoreText(key, value);
}

void TqzPDFInfo::SetDateProperty(std::string& cached, std::string_view key, std::string_view value)
{
    cached = value;
    StoreText(key, qz::Cp1252ToWide(value));
}

void TqzPDFInfo::StoreText(std::string_view key, std::u16string_view value)
{
    // A finished literal, stored as a name so that the writer neither escapes nor codes it again.
    const std::string escaped =
        FDocument->EncodeTextString(value, FDocument->StringEncryptionNumber(kInfoObjectNumber));
    std::string literal;
    literal.reserve(escaped.size() + 2);
    literal += '(';
    literal += escaped;
    literal += ')';
    FDictionary->SetName(key, literal);
}
