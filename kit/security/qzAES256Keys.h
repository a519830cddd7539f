#pragma once

// The key values of the 256-bit standard handler (revisions 5 and 6): the password hashes,
// /U and /O with their salts, the file key wrapped in /UE and /OE, and /Perms, which repeats the
// permissions under the file key so that a changed /P is noticed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

constexpr size_t kAES256KeyBytes = 32;

// A password as these revisions hash it: its UTF-8 bytes, cut after 127 bytes.
std::string_view Password256(std::string_view utf8);

// The hash of password with salt (and, for the owner, the 48 bytes of /U): one SHA-256 at
// revision 5, the iterated hash of revision 6.
std::string PasswordHash256(int revision, std::string_view password, std::string_view salt,
                            std::string_view userValue);

struct TqzKeyValues256 {
    std::string Owner, User, OwnerEncryptedKey, UserEncryptedKey, Perms;
};

// The values written for fileKey; every salt comes from the system's secure generator. The
// owner's values depend on the user's /U, so that pair is made first.
void MakeUserValues256(int revision, std::string_view userPassword, std::string_view fileKey,
                       TqzKeyValues256& values);
void MakeOwnerValues256(int revision, std::string_view ownerPassword, std::string_view fileKey,
                        TqzKeyValues256& values);
void MakePerms256(std::string_view fileKey, int32_t permissionValue, bool encryptMetadata, TqzKeyValues256& values);

// The file key that password unlocks as the user's, or as the owner's; none for another.
std::optional<std::string> UserFileKey256(int revision, std::string_view password, const TqzKeyValues256& values);
std::optional<std::string> OwnerFileKey256(int revision, std::string_view password, const TqzKeyValues256& values);

// Whether /Perms, decrypted with fileKey, confirms /P and /EncryptMetadata.
bool PermsConfirm(std::string_view fileKey, std::string_view perms, int32_t permissionValue, bool encryptMetadata);

}  // namespace qz
