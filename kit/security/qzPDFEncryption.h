#pragma once

// Writing a document encrypted with the standard security handler: the file identifier, the key
// values (/O and /U, and for 256-bit keys /OE, /UE and /Perms), the /P value and the file key
// derived from the encryption settings, and the encryption of each object's strings and streams.

#include "qzAES256Keys.h"
#include "qzPDFCrypt.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qz {

// An owner password for new encryption that the user gave none for: random letters and digits,
// grouped for reading aloud and typing.
std::string NewOwnerPassword();

}  // namespace qz

class TqzPDFEncryption final : public TqzBasePDFCrypt {
public:
    // The identifier of this save is the MD5 of seedName, creationDate and 16 random bytes, so
    // that no two saves share their keys even with the same passwords and date. It is also the
    // file identifier the keys derive from, unless settings keep a file's own encryption.
    TqzPDFEncryption(std::string_view seedName, const TqzPDFEncryptionSettings& settings,
                     std::string_view creationDate);

    // data of the object encrypted with method: the same length under RC4, an IV and padding
    // more under AES, unchanged under Identity.
    std::string EncryptData(TqzCryptMethod method, std::string_view data, int32_t objectNumber,
                            int32_t generation) const;
    // The same, appended to out; data must not lie in out.
    void AppendEncryptedData(TqzCryptMethod method, std::string_view data, int32_t objectNumber, int32_t generation,
                             std::string& out) const;
    // The /P value.
    int32_t PermissionFlags() const { return FPermissionFlags; }

    std::string OwnerPassword;
    std::string UserPassword;
    TqzKeyBlock PaddedOwner{};
    TqzKeyBlock PaddedUser{};
    // Which method covers strings, streams and embedded files: the file's own crypt filters
    // when the settings keep them, else one method for everything.
    TqzCryptFilters Filters = TqzCryptFilters::Uniform(TqzCryptMethod::RC4);
    // Revisions 5 and 6 only.
    qz::TqzKeyValues256 KeyValues256;
    // The second file identifier, this save's own; the first is FileIdBytes.
    TqzByteArray SaveIdBytes;

private:
    void KeepEncryption(const TqzKeptEncryption& kept);
    void DeriveKeysRC4Style();
    void DeriveKeys256(const TqzPDFEncryptionSettings& settings);

    int32_t FPermissionFlags = 0;
};
