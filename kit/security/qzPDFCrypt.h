#pragma once

// What the decryptor and the encryptor of the standard security handler share (RC4, revisions
// 2 and 3, ISO 32000-1 7.6.3): the key fields, password padding, and the derivations of the
// file key, the /O and /U values and the per-object keys.

#include "qzMD5.h"
#include "qzPDFEncryptionSettings.h"
#include "qzUtils.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A padded password, or an /O or /U value.
using TqzKeyBlock = std::array<uint8_t, 32>;

namespace qz {

constexpr size_t kMaxKeyBytes = 16;
// A key of up to 16 bytes; the bytes past the key length are zero.
using FileKeyBytes = TqzMD5Digest;

// Key length in bytes and handler revision of the two levels a file is written at.
constexpr size_t KeyBytesOf(TqzPDFEncryptionLevel level) { return level == el40bit ? 5 : 16; }
constexpr int RevisionOf(TqzPDFEncryptionLevel level) { return level == el40bit ? 2 : 3; }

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

    const TqzByteArray& GetFileId() const { return FileIdBytes; }
    const TqzKeyBlock& GetOwnerKey() const { return OwnerKey; }
    const TqzKeyBlock& GetUserKey() const { return UserKey; }

    // RC4 over data with the key of one object (algorithm 1); encrypting and decrypting are the
    // same operation.
    void CryptObjectData(uint8_t* data, size_t count, int32_t objectNumber, int32_t generation) const;

    TqzPDFEncryptionLevel Level = el128bit;
    TqzByteArray FileIdBytes;
    TqzKeyBlock OwnerKey{};
    TqzKeyBlock UserKey{};
    qz::FileKeyBytes FileKey{};
    TqzUserPermissions Permissions = TqzUserPermissions::FromBits(TqzPDFEncryptionSettings::kAllPermissions);
    // What the algorithms follow: revision 2 or 3, and the key length in bytes (5 to 16). A
    // file may pair either revision with any key length; Level is the nearest level written.
    int Revision = 3;
    size_t KeyBytes = 16;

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
    // Revision 3 digests the first KeyBytes of a digest fifty more times.
    TqzMD5Digest RehashedDigest(TqzMD5Digest digest) const;
};
