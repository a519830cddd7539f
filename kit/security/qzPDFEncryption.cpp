/*
 * Builds the keys and identifiers for an encrypted save and enciphers the data of each object with
 * them. The constructor does all the setup: it picks version, revision and filters from the level
 * or the file's layout, makes the save's identifier, then either restores a kept encryption or
 * derives new keys from the passwords. Both derivations read the file identifier, permission value
 * and metadata flag as object state, so these are set before them. Afterwards the encrypting
 * methods are const and just use the result.
 */
#include "qzPDFEncryption.h"

#include "SecureRandom.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr size_t kFileIdRandomBytes = 16;
constexpr int kFirstCryptFilterVersion = 4;

// Neither 0 and O nor 1, I and l: a password read off a screen is typed back without guessing.
constexpr std::string_view kOwnerPasswordLetters = "abcdefghijkmnpqrstuvwxyz23456789";
// Five groups of five characters from 32: 125 bits.
constexpr size_t kOwnerPasswordGroups = 5;
constexpr size_t kOwnerPasswordGroupLength = 5;

}  // namespace

std::string qz::NewOwnerPassword()
{
    std::string password;
    for (size_t group = 0; group < kOwnerPasswordGroups; ++group) {
        if (group > 0)
            password += '-';
        // 25 random characters and four hyphens make 29, which still fits the 32-byte block that
        // PadPassword fills for the RC4-style keys.
        for (size_t i = 0; i < kOwnerPasswordGroupLength; ++i)
            password += kOwnerPasswordLetters[qz::SecureRandomBelow(kOwnerPasswordLetters.size())];
    }
    return password;
}

TqzPDFEncryption::TqzPDFEncryption(std::string_view seedName, const TqzPDFEncryptionSettings& settings,
                                   std::string_view creationDate)
{
    // The stored owner password, also when locked settings hide it.
    OwnerPassword = settings.FOwnerPassword;
    UserPassword = settings.FUserPassword;
    SetLevel(settings.FLevel);
    const TqzCryptMethod method = qz::TraitsOf(settings.FLevel).Method;
    Filters = Version >= kFirstCryptFilterVersion ? TqzCryptFilters::Standard(method) : TqzCryptFilters::Uniform(method);
    // The layout overrides what SetLevel chose, so it has to come after it; otherwise a file's own
    // filters would be replaced by the level's uniform ones.
    if (settings.FFileLayout) {
        Version = settings.FFileLayout->Version;
        Revision = settings.FFileLayout->Revision;
        Filters = settings.FFileLayout->Filters;
    }
    Permissions = settings.FUserPermissions;
    // Leaving metadata in the clear needs crypt filters, so below revision 4 the flag is forced to
    // true. It is copied into Filters last, after the final assignment that could replace them.
    EncryptMetadata = settings.FEncryptMetadata || Revision < 4;
    Filters.EncryptMetadata = EncryptMetadata;

    std::array<uint8_t, kFileIdRandomBytes> random{};
    qz::SecureRandomBytes(random.data(), random.size());
    const TqzMD5Digest saveId = qz::MD5Of({seedName, creationDate, qz::BytesView(random.data(), random.size())});
    SaveIdBytes.assign(saveId.begin(), saveId.end());

    // Kept keys belong to the file's first identifier, so this path takes it from the file and
    // leaves SaveIdBytes as the second one. The filters chosen above stay in force.
    if (settings.FKeptEncryption) {
        KeepEncryption(*settings.FKeptEncryption);
        return;
    }
    FileIdBytes = SaveIdBytes;
    FPermissionFlags = qz::PermissionValue(Permissions, Revision);
    if (Revision >= 5)
        DeriveKeys256(settings);
    else if (settings.FKeptUserKey)
        throw Exception("The user password of this file is unknown: set a user password to change its encryption.");
    else
        DeriveKeysRC4Style();
}

void TqzPDFEncryption::KeepEncryption(const TqzKeptEncryption& kept)
{
    // The file's own algorithm, which may be one that a new encryption is never written with
    // (a 40-bit key at revision 3, RC4 through crypt filters).
    Version = kept.Version;
    Revision = kept.Revision;
    KeyBytes = kept.KeyBytes;
    EncryptMetadata = kept.EncryptMetadata;
    FPermissionFlags = kept.PermissionValue;
    FileIdBytes.assign(kept.FileId.begin(), kept.FileId.end());
    // The copy is bounded by the shorter of the two sizes, so neither buffer is overrun.
    std::memcpy(FileKey.data(), kept.FileKey.data(), std::min(kept.FileKey.size(), FileKey.size()));
    if (Revision >= 5) {
        KeyValues256 = kept.KeyValues;
    } else {
        OwnerKey = KeyBlockOf(kept.KeyValues.Owner);
        UserKey = KeyBlockOf(kept.KeyValues.User);
    }
}

void TqzPDFEncryption::DeriveKeysRC4Style()
{
    // Without an owner password the user password takes its place, so /O is still well defined and
    // that one password then opens the file as owner.
    PaddedOwner = PadPassword(OwnerPassword.empty() ? UserPassword : OwnerPassword);
    PaddedUser = PadPassword(UserPassword);

    // The reverse of AuthenticateOwner in the decryptor, which undoes these rounds to get the
    // padded user password back. By the standard /O enters the file key, and the file key makes
    // /U, so the three steps must stay in this order.
    OwnerKey = PaddedUser;
    CipherRounds(OwnerKey, OwnerKey.size(), OwnerCipherKey(PaddedOwner), false);

    const auto flags = static_cast<uint32_t>(PermissionFlags());
    // The derivation takes /P low byte first: -44 becomes D4 FF FF FF, the order
    // SetPermissionValue uses when reading.
    const std::array<uint8_t, 4> permissionBytes = {static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8),
                                                    static_cast<uint8_t>(flags >> 16),
                                                    static_cast<uint8_t>(flags >> 24)};
    FileKey = ComputeFileKey(PaddedUser, permissionBytes);
    UserKey = ComputeUserKey(FileKey);
}

void TqzPDFEncryption::DeriveKeys256(const TqzPDFEncryptionSettings& settings)
{
    std::string fileKey;
    if (settings.FKeptUserKey) {
        // The user's values open the same file key as before.
        fileKey = settings.FKeptUserKey->FileKey;
        KeyValues256.User = settings.FKeptUserKey->User;
        KeyValues256.UserEncryptedKey = settings.FKeptUserKey->UserEncryptedKey;
    } else {
        // The string is sized first, because the random bytes are written into its existing
        // storage.
        fileKey.assign(KeyBytes, '\0');
        qz::SecureRandomBytes(fileKey.data(), fileKey.size());
        qz::MakeUserValues256(Revision, UserPassword, fileKey, KeyValues256);
    }
    // The standard hashes /U into the owner's values, so the user's values must already be in
    // KeyValues256, whether kept or newly made.
    qz::MakeOwnerValues256(Revision, OwnerPassword.empty() ? UserPassword : OwnerPassword, fileKey, KeyValues256);
    qz::MakePerms256(fileKey, PermissionFlags(), EncryptMetadata, KeyValues256);
    std::memcpy(FileKey.data(), fileKey.data(), std::min(fileKey.size(), FileKey.size()));
}

std::string TqzPDFEncryption::EncryptData(TqzCryptMethod method, std::string_view data, int32_t objectNumber,
                                          int32_t generation) const
{
    std::string encrypted;
    AppendEncryptedData(method, data, objectNumber, generation, encrypted);
    return encrypted;
}

void TqzPDFEncryption::AppendEncryptedData(TqzCryptMethod method, std::string_view data, int32_t objectNumber,
                                           int32_t generation, std::string& out) const
{
    // Reserving the final size up front avoids repeated growth while the data is appended.
    out.reserve(out.size() + EncryptedSize(method, data.size()));
    AppendEncrypted(method, data, objectNumber, generation, out);
}
