#pragma once

// What a save writes encrypted: whether, at which key length, with which passwords and user
// permissions. Opening a file with its user password locks the settings: from then on nothing
// can be changed, and a save keeps the file's own encryption.

#include "qzAES256Keys.h"
#include "qzCryptFilters.h"
#include "qzEnumSet.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

enum TqzPDFEncryptionLevel : uint8_t {
    el40bit = 0,     // RC4 with a 40-bit key, security handler revision 2
    el128bit = 1,    // RC4 with a 128-bit key, revision 3
    el128bitAES = 2, // AES-128, revision 4
    el256bitAES = 3, // AES-256, revision 6
    // AES-256 at revision 5, whose password hash is weak: written only to save a file read so.
    el256bitAESRevision5 = 4,
};

// Member n is permission bit 2^n of the set.
enum TqzUserPermissionsType : uint8_t {
    AllowCopy,
    AllowModify,
    AllowPrint,
    AllowAnnotation,
    AllowFormFill,
    AllowAccessibility,
    AllowDocAssembly,
    AllowHighResPrint,
};

using TqzUserPermissions = qz::EnumSet<TqzUserPermissionsType, uint8_t>;

class TqzPDFDecrypt;
class TqzPDFEncryption;

// The file key of a 256-bit file with the /U and /UE values that open it with the user's
// password.
struct TqzKeptUserKey {
    std::string FileKey;
    std::string User;
    std::string UserEncryptedKey;
};

// The whole encryption of a file opened with its user password. Its owner password is not
// known, so /O cannot be made again; written unchanged, with the same file key, /P and first
// file identifier, these values open the output with the input's user and owner passwords.
struct TqzKeptEncryption {
    int Version = 0;   // /V
    int Revision = 0;  // /R
    size_t KeyBytes = 0;
    bool EncryptMetadata = true;
    int32_t PermissionValue = 0;  // /P as the key derivation takes it
    std::string FileId;           // the first file identifier
    std::string FileKey;
    // /O and /U, and at revisions 5 and 6 /OE, /UE and /Perms, as the file has them.
    qz::TqzKeyValues256 KeyValues;
};

// How a file with crypt filters (/V 4 and later) lays out its encryption: the algorithm's /V
// and /R and which filter covers strings, streams and embedded files. A save that keeps the
// file's encryption writes the same layout, so that what the file leaves in the clear (all but
// its attachments, or its metadata) stays in the clear.
struct TqzCryptLayout {
    int Version = 0;   // /V
    int Revision = 0;  // /R
    TqzCryptFilters Filters;
};

class TqzPDFEncryptionSettings {
public:
    static constexpr uint8_t kAllPermissions = 0xFF;

    TqzPDFEncryptionSettings() = default;

    bool CanChange() const { return FCanChange; }

    bool Enabled() const { return FEnabled; }
    TqzPDFEncryptionLevel Level() const { return FLevel; }
    // Empty once the settings are locked.
    std::string OwnerPassword() const { return FCanChange ? FOwnerPassword : std::string(); }
    const std::string& UserPassword() const { return FUserPassword; }
    TqzUserPermissions UserPermissions() const { return FUserPermissions; }
    // False leaves the document's metadata stream readable by search tools (crypt filters only).
    bool EncryptMetadata() const { return FEncryptMetadata; }
    // The user password of a 256-bit file opened with its owner password cannot be recovered;
    // its key values go on instead (see KeptUserKey), and the password reads as empty.
    bool UserPasswordKept() const { return FKeptUserKey.has_value(); }
    // After an open with the user password: a save writes the file's own encryption again.
    bool EncryptionKept() const { return FKeptEncryption.has_value(); }

    // The crypt filters of the file read, which a save writes again; none for new encryption.
    const std::optional<TqzCryptLayout>& FileLayout() const { return FFileLayout; }

    // Each setter raises Exception "User cannot change encryption settings" once locked. A new
    // user password replaces a kept user key; a level set starts new encryption, without the
    // file's crypt filters.
    void SetEnabled(bool value);
    void SetLevel(TqzPDFEncryptionLevel value);
    void SetOwnerPassword(std::string value);
    void SetUserPassword(std::string value);
    void SetUserPermissions(TqzUserPermissions value);
    void SetEncryptMetadata(bool value);

    // No change is possible afterwards.
    void Lock() { FCanChange = false; }

private:
    // The decryptor fills and locks the settings; the encryptor needs the stored owner
    // password, which the locked property hides.
    friend class TqzPDFDecrypt;
    friend class TqzPDFEncryption;

    void CheckCanChange() const;

    bool FCanChange = true;
    bool FEnabled = false;
    TqzPDFEncryptionLevel FLevel = el128bit;
    std::string FOwnerPassword;
    std::string FUserPassword;
    TqzUserPermissions FUserPermissions = TqzUserPermissions::FromBits(kAllPermissions);
    bool FEncryptMetadata = true;
    std::optional<TqzKeptUserKey> FKeptUserKey;
    std::optional<TqzKeptEncryption> FKeptEncryption;
    std::optional<TqzCryptLayout> FFileLayout;
};
