// Encrypting the output: the encryptor of a save, the encryption of strings and stream data,
// and the encryption dictionary with the new file identifier.

#include "qzCstPDFDoc.h"

#include "qzPDFEncryption.h"
#include "qzPDFInfo.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzUtils.h"

namespace {

// Every output object has generation 0.
constexpr int32_t kOutputGeneration = 0;

constexpr int32_t kBitsPerByte = 8;
constexpr int kFirstCryptFilterVersion = 4;
constexpr int kFirst256BitRevision = 5;
// The one crypt filter written, for strings and streams alike.
constexpr std::string_view kStandardFilterName = "/StdCF";

// A hexadecimal string text of bytes, upper-case digits.
std::string hexStringText(std::string_view bytes)
{
    return "<" + BytesToHex(bytes) + ">";
}

// The /CFM name of a method; RC4 appears here only in a file whose own encryption is kept.
std::string_view cryptFilterMethodName(TqzCryptMethod method)
{
    switch (method) {
    case TqzCryptMethod::AESV3:
        return "/AESV3";
    case TqzCryptMethod::AESV2:
        return "/AESV2";
    case TqzCryptMethod::RC4:
        return "/V2";
    case TqzCryptMethod::Identity:
        break;
    }
    return "/None";
}

void AddCryptFilters(TqzPDFDictObject& dict, const TqzPDFEncryption& encryptor)
{
    auto filter = std::make_unique<TqzPDFDictObject>();
    filter->AddName("/Type", "/CryptFilter");
    filter->AddName("/CFM", cryptFilterMethodName(encryptor.Method));
    filter->AddName("/AuthEvent", "/DocOpen");
    // Crypt filters give their key length in bytes.
    filter->AddInteger("/Length", static_cast<int32_t>(encryptor.KeyBytes));
    auto filters = std::make_unique<TqzPDFDictObject>();
    filters->AddValue(kStandardFilterName, std::move(filter));
    dict.AddValue("/CF", std::move(filters));
    dict.AddName("/StmF", kStandardFilterName);
    dict.AddName("/StrF", kStandardFilterName);
    if (!encryptor.EncryptMetadata)
        dict.SetBoolean("/EncryptMetadata", false);
}

}  // namespace

bool TqzCustomPDFDocument::EncryptionActive() const
{
    return Encryption()->Enabled();
}

void TqzCustomPDFDocument::CreateEncryptor()
{
    Encryptor.reset();
    const std::string creationDate = DocInfo()->CreationDate();
    Encryptor = qz::MakeForward<TqzPDFEncryption>(FileIdSeed, *Encryption(), creationDate);
}

void TqzCustomPDFDocument::AppendEncrypted(std::string& out, std::string_view bytes, int32_t number)
{
    if (!Encryptor)
        CreateEncryptor();
    Encryptor->AppendEncryptedData(bytes, number, kOutputGeneration, out);
}

size_t TqzCustomPDFDocument::EncryptedSize(size_t plainBytes)
{
    if (!Encryptor)
        CreateEncryptor();
    return Encryptor->EncryptedDataSize(plainBytes);
}

std::string TqzCustomPDFDocument::EncryptBytes(std::string_view bytes, int32_t number)
{
    if (!Encryptor)
        CreateEncryptor();
    return Encryptor->EncryptData(bytes, number, kOutputGeneration);
}

bool TqzCustomPDFDocument::EncryptsStream(const TqzPDFDictObject& dictionary)
{
    if (!EncryptionActive())
        return false;
    if (!Encryptor)
        CreateEncryptor();
    const auto* type = qz::KindCast<TqzPDFNameObject>(dictionary.Lookup("/Type"));
    return Encryptor->EncryptMetadata || type == nullptr || type->Name != "/Metadata";
}

bool TqzCustomPDFDocument::EncryptionKeepsLength()
{
    if (!Encryptor)
        CreateEncryptor();
    return Encryptor->KeepsLength();
}

std::unique_ptr<TqzPDFDictObject> TqzCustomPDFDocument::BuildEncryptDictionary()
{
    if (!Encryptor)
        CreateEncryptor();
    const TqzPDFEncryption& encryptor = *Encryptor;
    // Key values are stored as names so that the writer copies their text and never encrypts it.
    auto dict = std::make_unique<TqzPDFDictObject>();
    dict->AddName("/Filter", "/Standard");
    if (encryptor.Revision >= kFirst256BitRevision) {
        const qz::TqzKeyValues256& values = encryptor.KeyValues256;
        dict->AddName("/O", hexStringText(values.Owner));
        dict->AddName("/U", hexStringText(values.User));
        dict->AddName("/OE", hexStringText(values.OwnerEncryptedKey));
        dict->AddName("/UE", hexStringText(values.UserEncryptedKey));
        dict->AddName("/Perms", hexStringText(values.Perms));
    } else {
        dict->AddName("/O", hexStringText(qz::BytesView(encryptor.OwnerKey.data(), encryptor.OwnerKey.size())));
        dict->AddName("/U", hexStringText(qz::BytesView(encryptor.UserKey.data(), encryptor.UserKey.size())));
    }
    dict->AddInteger("/P", encryptor.PermissionFlags());
    dict->AddInteger("/V", encryptor.Version);
    dict->AddInteger("/R", encryptor.Revision);
    dict->AddInteger("/Length", static_cast<int32_t>(encryptor.KeyBytes * kBitsPerByte));
    if (encryptor.Version >= kFirstCryptFilterVersion)
        AddCryptFilters(*dict, encryptor);

    auto fileIds = std::make_unique<TqzPDFArrayObject>();
    for (const TqzByteArray* id : {&encryptor.FileIdBytes, &encryptor.SaveIdBytes})
        fileIds->Add(std::make_unique<TqzPDFStringObject>(hexStringText(qz::BytesView(id->data(), id->size())), true));
    Trailer->FileID = std::move(fileIds);
    return dict;
}

int32_t TqzCustomPDFDocument::StringEncryptionNumber(int32_t number) const
{
    return ObjectStreams() ? -1 : number;
}
