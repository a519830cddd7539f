#include "qzPDFEncryption.h"

#include "SecureRandom.h"

#include <array>

namespace {

constexpr size_t kFileIdRandomBytes = 16;

}  // namespace

TqzPDFEncryption::TqzPDFEncryption(std::string_view seedName, const TqzPDFEncryptionSettings& settings,
                                   std::string_view creationDate)
{
    // The stored owner password, also when locked settings hide it.
    OwnerPassword = settings.FOwnerPassword;
    UserPassword = settings.FUserPassword;
    SetLevel(settings.FLevel);
    Permissions = settings.FUserPermissions;

    std::array<uint8_t, kFileIdRandomBytes> random{};
    qz::SecureRandomBytes(random.data(), random.size());
    const TqzMD5Digest fileId = qz::MD5Of({seedName, creationDate, qz::BytesView(random.data(), random.size())});
    FileIdBytes.assign(fileId.begin(), fileId.end());

    PaddedOwner = PadPassword(OwnerPassword.empty() ? UserPassword : OwnerPassword);
    PaddedUser = PadPassword(UserPassword);

    OwnerKey = PaddedUser;
    CipherRounds(OwnerKey, OwnerKey.size(), OwnerCipherKey(PaddedOwner), false);

    const auto flags = static_cast<uint32_t>(PermissionFlags());
    const std::array<uint8_t, 4> permissionBytes = {static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8),
                                                    static_cast<uint8_t>(flags >> 16),
                                                    static_cast<uint8_t>(flags >> 24)};
    FileKey = ComputeFileKey(PaddedUser, permissionBytes);
    UserKey = ComputeUserKey(FileKey);
}

std::string TqzPDFEncryption::EncryptData(std::string_view data, int32_t objectNumber, int32_t generation) const
{
    std::string encrypted(data);
    CryptObjectData(reinterpret_cast<uint8_t*>(encrypted.data()), encrypted.size(), objectNumber, generation);
    return encrypted;
}

int32_t TqzPDFEncryption::PermissionFlags() const
{
    return qz::PermissionValue(Permissions, Revision);
}
