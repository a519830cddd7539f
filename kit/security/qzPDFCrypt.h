#pragma once

// What the decryptor and the encryptor of the standard security handler share: the key fields,
// password padding, the derivations of the file key, the /O and /U values of revisions 2 to 4
// (ISO 32000-1 7.6.3), and the ciphers that strings and streams go through.

#include "Stages.h"
#include "qzAES.h"
#include "qzCryptFilters.h"
#include "qzMD5.h"
#include "qzPDFEncryptionSettings.h"
#include "qzUtils.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A padded password, or an /O or /U value.
using TqzKeyBlock = std::array<uint8_t, 32>;

namespace qz {

constexpr size_t kMaxKeyBytes = 32;
// A key of up to 32 bytes; the bytes past the key length are zero.
using FileKeyBytes = std::array<uint8_t, kMaxKeyBytes>;

struct LevelTraits {
    int Version;  // /V
    int Revision; // /R
    size_t KeyBytes;
    TqzCryptMethod Method;
};
// What a file written at level is made of.
LevelTraits TraitsOf(TqzPDFEncryptionLevel level);

// The /P value that grants permissions at a revision. Revision 2 knows only the four basic
// permissions; the high-resolution print bit counts only together with print.
int32_t PermissionValue(TqzUserPermissions permissions, int revision);
// The permissions that the two low bytes of a /P value grant. At revision 2 the four extended
// permissions are always granted: that revision cannot withhold them.
TqzUserPermissions PermissionsOfValue(uint32_t value, int revision);

}  // namespace qz

class TqzBasePDFCrypt {
public:
    TqzBasePDFCrypt() = default;
    virtual ~TqzBasePDFCrypt() = default;

    // Takes the revision and key length of level.
    void SetLevel(TqzPDFEncryptionLevel level);
    // The first 32 bytes of password, completed with the standard padding string.
    static TqzKeyBlock PadPassword(std::string_view password);
    static const TqzKeyBlock& PaddingString();
    // The first 32 bytes of a key value, as the algorithms of revisions 2 to 4 take it; a
    // shorter value is completed with zeros.
    static TqzKeyBlock KeyBlockOf(std::string_view bytes);

    const TqzByteArray& GetFileId() const { return FileIdBytes; }
    const TqzKeyBlock& GetOwnerKey() const { return OwnerKey; }
    const TqzKeyBlock& GetUserKey() const { return UserKey; }

    // RC4 over data with the key of one object (algorithm 1); encrypting and decrypting are the
    // same operation.
    void CryptObjectData(uint8_t* data, size_t count, int32_t objectNumber, int32_t generation) const;
    // data of one object encrypted with method and appended to out; data must not lie in out.
    // AES data carries its IV in front and is padded, so its length changes.
    void AppendEncrypted(TqzCryptMethod method, std::string_view data, int32_t objectNumber, int32_t generation,
                         std::string& out) const;
    // The same for data that comes in pieces: a stage that encrypts what it is given into next.
    // AES draws on the cipher this object keeps, so no other data of it may be encrypted until
    // the stage has finished.
    std::unique_ptr<qz::TStage> EncryptingStage(TqzCryptMethod method, int32_t objectNumber, int32_t generation,
                                                qz::TStage& next) const;
    // The length AppendEncrypted gives data of plainBytes.
    static size_t EncryptedSize(TqzCryptMethod method, size_t plainBytes);
    // data of one object decrypted with method where it lies; damaged AES data raises
    // EAESDataError.
    void DecryptInPlace(TqzCryptMethod method, std::string& data, int32_t objectNumber, int32_t generation) const;

    TqzPDFEncryptionLevel Level = el128bit;
    TqzByteArray FileIdBytes;
    TqzKeyBlock OwnerKey{};
    TqzKeyBlock UserKey{};
    qz::FileKeyBytes FileKey{};
    TqzUserPermissions Permissions = TqzUserPermissions::FromBits(TqzPDFEncryptionSettings::kAllPermissions);
    // What the algorithms follow: the revision (2 to 6) and the key length in bytes (5 to 16
    // for RC4, 16 or 32 for AES). A file may pair revision 2 or 3 with any RC4 key length;
    // Level is the nearest level written.
    int Version = 2;
    int Revision = 3;
    size_t KeyBytes = 16;
    // Revision 4 and later may leave the metadata stream in the clear, which enters the key.
    bool EncryptMetadata = true;

protected:
    // Algorithm 2: the file key that a padded user password gives.
    qz::FileKeyBytes ComputeFileKey(const TqzKeyBlock& paddedUser, const std::array<uint8_t, 4>& permissionBytes) const;
    // Algorithms 4 and 5: the /U value of a file key.
    TqzKeyBlock ComputeUserKey(const qz::FileKeyBytes& fileKey) const;
    // Algorithm 3, steps 1 to 4: the RC4 key that a padded owner password gives for /O.
    qz::FileKeyBytes OwnerCipherKey(const TqzKeyBlock& paddedOwner) const;
    // RC4 over block with key, once at revision 2, twenty times at revision 3 with the key's
    // bytes XORed with 0 to 19 (ascending when encrypting, descending when decrypting).
    void CipherRounds(TqzKeyBlock& block, size_t blockBytes, const qz::FileKeyBytes& key, bool decrypting) const;
    // The MD5 that keys one object's data: file key, object number and generation, and for
    // AES-128 a fixed salt. Its first ObjectKeyBytes are the key.
    TqzMD5Digest ObjectKey(int32_t objectNumber, int32_t generation, bool forAES) const;
    size_t ObjectKeyBytes() const;
    // Revision 3 digests the first KeyBytes of a digest fifty more times.
    TqzMD5Digest RehashedDigest(TqzMD5Digest digest) const;

private:
    // The AES key of one object's data: its own for AES-128, the file key for AES-256.
    std::string_view AESKeyOf(TqzCryptMethod method, int32_t objectNumber, int32_t generation,
                              TqzMD5Digest& objectKey) const;

    // libcrypto state kept between calls for speed only; it is no part of what the crypt is.
    mutable qz::AESCipher FAES;
};
