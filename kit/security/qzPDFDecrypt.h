#pragma once

// Opening a file protected by the standard security handler with RC4: the values of the
// encryption dictionary, the owner and user password checks, and the decryption of strings and
// streams as the reader meets them.

#include "qzPDFCrypt.h"
#include "qzPDFParsers.h"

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

// The file uses encryption that this handler cannot decrypt.
class EUnsupportedEncryption : public Exception {
public:
    using Exception::Exception;
};

namespace qz {

// Raises EUnsupportedEncryption, naming the method, unless encrypt describes the standard
// security handler with RC4 at revision 2 or 3.
void CheckEncryptionSupported(const TqzPDFDictObject& encrypt);

}  // namespace qz

class TqzPDFDecrypt final : public TqzBasePDFCrypt, public qz::ObjectDecryptor {
public:
    // The bytes of the first file identifier, whatever form its string has.
    void SetFileId(std::string_view bytes);
    // text is the string with its delimiters; empty raises "Invalid Owner Key." or "Invalid User
    // Key.". Hexadecimal text is decoded; at most 32 bytes are kept.
    void SetOwnerKey(std::string_view text);
    void SetUserKey(std::string_view text);
    // The /P value as it enters the key derivation: its four low bytes.
    void SetPermissionValue(int64_t value);
    // Revision 2 or 3, and a key of 40 to 128 bits in steps of 8; Level becomes the nearest
    // level that a save writes.
    void SetAlgorithm(int revision, int keyLengthBits);

    // Authenticates password as the owner's or the user's and fills settings: unlocked for the
    // owner, locked with a generated owner password for a user. False for a wrong password.
    bool CheckPassword(TqzPDFEncryptionSettings& settings, std::string_view password);

    void DecryptString(std::string& data, int32_t objectNumber, int32_t generation) override;
    void DecryptStream(TMemoryStream& data, int32_t objectNumber, int32_t generation) override;

    std::array<uint8_t, 4> PermissionBytes{};
    bool OpenedAsOwner = false;

private:
    bool AuthenticateUser(const TqzKeyBlock& paddedUser);
    // The decoded user password when password is the owner password.
    std::optional<std::string> AuthenticateOwner(std::string_view password);
};
