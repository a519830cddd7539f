/*
 * Guards each change to the encryption settings: a setter first checks the lock, so a refused call
 * raises before anything is altered.
 */
#include "qzPDFEncryptionSettings.h"

#include "Exception.h"

void TqzPDFEncryptionSettings::CheckCanChange() const
{
    if (!FCanChange)
        throw Exception("User cannot change encryption settings");
}

void TqzPDFEncryptionSettings::SetEnabled(bool value)
{
    CheckCanChange();
    FEnabled = value;
}

void TqzPDFEncryptionSettings::SetLevel(TqzPDFEncryptionLevel value)
{
    CheckCanChange();
    FLevel = value;
    // The file's filters and version belong to the old level and would otherwise override the new
    // one on saving.
    FFileLayout.reset();
}

void TqzPDFEncryptionSettings::SetOwnerPassword(std::string value)
{
    CheckCanChange();
    FOwnerPassword = std::move(value);
}

void TqzPDFEncryptionSettings::SetUserPassword(std::string value)
{
    CheckCanChange();
    FUserPassword = std::move(value);
    // A kept key would otherwise win over the new password when 256-bit keys are derived.
    FKeptUserKey.reset();
}

void TqzPDFEncryptionSettings::SetUserPermissions(TqzUserPermissions value)
{
    CheckCanChange();
    FUserPermissions = value;
}

void TqzPDFEncryptionSettings::SetEncryptMetadata(bool value)
{
    CheckCanChange();
    FEncryptMetadata = value;
}
