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

// A hexadecimal string text of bytes, upper-case digits.
std::string hexStringText(const uint8_t* bytes, size_t count)
{
    return "<" + BytesToHex(qz::BytesView(bytes, count)) + ">";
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

void TqzCustomPDFDocument::EncryptInPlace(char* bytes, size_t count, int32_t number)
{
    if (!Encryptor)
        CreateEncryptor();
    Encryptor->CryptObjectData(reinterpret_cast<uint8_t*>(bytes), count, number, kOutputGeneration);
}

std::string TqzCustomPDFDocument::EncryptBytes(std::string_view bytes, int32_t number)
{
    std::string encrypted(bytes);
    EncryptInPlace(encrypted.data(), encrypted.size(), number);
    return encrypted;
}

std::unique_ptr<TqzPDFDictObject> TqzCustomPDFDocument::BuildEncryptDictionary()
{
    if (!Encryptor)
        CreateEncryptor();
    const TqzPDFEncryption& encryptor = *Encryptor;
    // /O and /U are stored as names so that the writer copies their text and never encrypts it.
    auto dict = std::make_unique<TqzPDFDictObject>();
    dict->AddName("/Filter", "/Standard");
    dict->AddName("/O", hexStringText(encryptor.OwnerKey.data(), encryptor.OwnerKey.size()));
    dict->AddName("/U", hexStringText(encryptor.UserKey.data(), encryptor.UserKey.size()));
    dict->AddInteger("/P", encryptor.PermissionFlags());
    dict->AddInteger("/V", encryptor.Level == el40bit ? 1 : 2);
    dict->AddInteger("/R", encryptor.Revision);
    dict->AddInteger("/Length", static_cast<int32_t>(encryptor.KeyBytes * 8));

    const std::string fileId = hexStringText(encryptor.FileIdBytes.data(), encryptor.FileIdBytes.size());
    auto fileIds = std::make_unique<TqzPDFArrayObject>();
    fileIds->Add(std::make_unique<TqzPDFStringObject>(fileId, true));
    fileIds->Add(std::make_unique<TqzPDFStringObject>(fileId, true));
    Trailer->FileID = std::move(fileIds);
    return dict;
}
