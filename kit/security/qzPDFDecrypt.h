#pragma once

// Opening a file protected by the standard security handler, RC4 or AES: the values of the
// encryption dictionary, the owner and user password checks, and the decryption of strings and
// streams as the reader meets them, each with the crypt filter that covers it.

#include "qzAES256Keys.h"
#include "qzCryptFilters.h"
#include "qzObjectDecryptor.h"
#include "qzPDFCrypt.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TqzPDFDictObject;

// The /P value in the dictionary is not an integer.
class EInvalidPermission : public Exception {
public:
    using Exception::Exception;
};

namespace qz {

// Raises EUnsupportedEncryption, naming the method, unless encrypt describes the standard
// security handler with RC4 (revisions 2 to 4), AES-128 (revision 4) or AES-256 (revisions 5
// and 6).
void CheckEncryptionSupported(const TqzPDFDictObject& encrypt);

}  // namespace qz

class TqzPDFDecrypt final : public TqzBasePDFCrypt, public qz::ObjectDecryptor {
public:
    // The bytes of the first file identifier, whatever form its string has.
    void SetFileId(std::string_view bytes);
    // text is the string with its delimiters; empty raises "Invalid Owner Key." or "Invalid User
    // Key.". Hexadecimal text is decoded; the RC4 algorithms take at most 32 bytes of it.
    void SetOwnerKey(std::string_view text);
    void SetUserKey(std::string_view text);
    // /OE, /UE and /Perms of revisions 5 and 6, as string texts like the keys.
    void SetKeyValues256(std::string_view ownerKeyText, std::string_view userKeyText, std::string_view permsText);
    // The /P value as it enters the key derivation: its four low bytes.
    void SetPermissionValue(int64_t value);
    // /V, /R, the key length of /Length (RC4 before crypt filters) and the crypt filters. Level
    // becomes the nearest level that a save writes; an unsupported pairing raises
    // EUnsupportedEncryption.
    void SetAlgorithm(int version, int revision, int keyLengthBits, TqzCryptFilters filters);

    // Authenticates password as the owner's or the user's and fills settings: unlocked for the
    // owner, locked for a user and keeping the file's encryption, whose owner password the user
    // does not know. False for a wrong password.
    bool CheckPassword(TqzPDFEncryptionSettings& settings, std::string_view password);

    // Damaged AES data raises EAESDataError naming the object.
    void DecryptString(std::string& data, int32_t objectNumber, int32_t generation) override;
    void DecryptStream(TMemoryStream& data, TqzPDFDictObject* dictionary, int32_t objectNumber,
                       int32_t generation) override;

    const TqzCryptFilters& CryptFilters() const { return Filters; }

    std::array<uint8_t, 4> PermissionBytes{};
    bool OpenedAsOwner = false;

private:
    bool AuthenticateUser(const TqzKeyBlock& paddedUser);
    // The decoded user password when password is the owner password.
    std::optional<std::string> AuthenticateOwner(std::string_view password);
    // Revisions 5 and 6: sets the file key and OpenedAsOwner; the user password when it is
    // known (a user's own, or the empty one). False for a wrong password.
    bool Authenticate256(std::string_view password, std::optional<std::string>& userPassword);
    // What a save needs to write this file's encryption unchanged.
    TqzKeptEncryption KeptEncryption() const;
    // The four bytes of PermissionBytes as one /P value.
    int32_t PermissionValueOfBytes() const;
    // DecryptInPlace, with damaged AES data raising EAESDataError that names the object.
    void DecryptNamingObject(TqzCryptMethod method, std::string& data, int32_t objectNumber, int32_t generation) const;

    TqzCryptFilters Filters;
    qz::TqzKeyValues256 KeyValues;
};
