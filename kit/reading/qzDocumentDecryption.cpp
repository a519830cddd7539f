// Opening an encrypted document: the decryptor is set up from the encryption dictionary and the
// trailer's file identifier, then the password decides whether the load goes on.

#include "qzDocumentReading.h"

#include "CodePage.h"
#include "NumberText.h"
#include "qzPDFDecrypt.h"
#include "qzPDFParsers.h"
#include "qzUtils.h"

namespace {

// The bytes of the first file identifier: a missing /ID gives none, a string of any form gives
// its bytes, anything else is refused.
std::string firstFileIdBytes(const TqzPDFTrailer& trailer)
{
    if (!trailer.FileID || trailer.FileID->Count() == 0)
        return {};
    const auto* first = qz::KindCast<TqzPDFStringObject>(trailer.FileID->Items(0));
    if (first == nullptr)
        throw Exception("Invalid FileId.");
    // A hex string keeps its digits as written, so <4142> has to become the two bytes "AB" before
    // the decryptor can use it.
    return first->IsHex ? HexToBytes(first->Contents()) : first->Contents();
}

// A missing entry, or one that is not a string, gives an empty string instead of an error, so the
// caller cannot tell it from an entry written empty.
std::string stringText(const TqzPDFDictObject& dict, std::string_view key)
{
    const auto* value = qz::KindCast<TqzPDFStringObject>(dict.Lookup(key));
    return value != nullptr ? value->Text : std::string();
}

constexpr int kDefaultKeyLengthBits = 40;
constexpr int kFirstCryptFilterVersion = 4;
constexpr int kFirst256BitRevision = 5;

}  // namespace

// Runs after ReadFromStream, which creates Reader and puts the resolved dictionary in place of an
// /Encrypt given by reference; a reference still standing here would fail the first cast.
void TqzPDFLoader::SetupDecryption(const std::string& Password)
{
    const auto* encrypt = qz::KindCast<TqzPDFDictObject>(Contents.Trailer->EncryptObject.get());
    if (encrypt == nullptr)
        throw EPDFException("The encryption dictionary is not a dictionary");
    qz::CheckEncryptionSupported(*encrypt);

    Contents.Decryptor = qz::MakeForward<TqzPDFDecrypt>();
    Contents.Decryptor->SetFileId(firstFileIdBytes(*Contents.Trailer));
    Contents.Decryptor->SetOwnerKey(stringText(*encrypt, "/O"));
    Contents.Decryptor->SetUserKey(stringText(*encrypt, "/U"));
    const TqzPDFObject* permissions = encrypt->Lookup("/P");
    // The permission flags are 32 bits wide, and a file may write them unsigned: -4 then appears
    // as 4294967292, which only the 64-bit integer kind holds. A missing /P matches neither kind
    // and is refused.
    if (const auto* value = qz::KindCast<TqzPDFIntegerObject>(permissions))
        Contents.Decryptor->SetPermissionValue(value->Value);
    else if (const auto* value64 = qz::KindCast<TqzPDFInt64Object>(permissions))
        Contents.Decryptor->SetPermissionValue(value64->Value);
    else
        throw EInvalidPermission("Invalid permission in encryption dictionary");
    const auto* length = qz::KindCast<TqzPDFIntegerObject>(encrypt->Lookup("/Length"));
    const auto* version = qz::KindCast<TqzPDFIntegerObject>(encrypt->Lookup("/V"));
    const auto* revision = qz::KindCast<TqzPDFIntegerObject>(encrypt->Lookup("/R"));
    // From /V 4 on, the dictionary's crypt filters name the methods; with /V 1 or 2, RC4 applies
    // throughout.
    const bool cryptFilters = version->Value >= kFirstCryptFilterVersion;
    Contents.Decryptor->SetAlgorithm(version->Value, revision->Value,
                                     length != nullptr ? length->Value : kDefaultKeyLengthBits,
                                     cryptFilters ? TqzCryptFilters::FromDictionary(*encrypt)
                                                  : TqzCryptFilters::Uniform(TqzCryptMethod::RC4));
    // Revisions 5 and up keep the file key encrypted in /OE and /UE, so these must be set before
    // the password is checked.
    if (revision->Value >= kFirst256BitRevision)
        Contents.Decryptor->SetKeyValues256(stringText(*encrypt, "/OE"), stringText(*encrypt, "/UE"),
                                            stringText(*encrypt, "/Perms"));

    // The reader only borrows the decryptor that Contents owns; replacing Contents.Decryptor means
    // setting this pointer again.
    Reader->Decryptor = Contents.Decryptor.get();
    if (!Contents.Decryptor->CheckPassword(*Contents.Encryption(), Password))
        throw EPasswordError("Wrong password.");
}

// The revision decides the encoding: "é" becomes the bytes C3 A9 from revision 5 on and E9 below
// it. Without a readable /R, the code page form is used.
std::string TqzDocumentContents::PasswordBytes(std::u16string_view typed) const
{
    const auto* encrypt = qz::KindCast<TqzPDFDictObject>(Trailer->EncryptObject.get());
    const auto* revision = encrypt != nullptr ? qz::KindCast<TqzPDFIntegerObject>(encrypt->Lookup("/R")) : nullptr;
    if (revision != nullptr && revision->Value >= kFirst256BitRevision)
        return qz::Utf16ToUtf8(typed);
    return qz::WideToCp1252(typed);
}
