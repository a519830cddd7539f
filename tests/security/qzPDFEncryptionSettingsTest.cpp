/*
 * Checks the settings object that holds passwords, level and permissions for encryption. It starts
 * unlocked and disabled with everything permitted, and its setters work until Lock is called. From
 * then on each setter throws and the stored values stay, while the owner password reads as empty.
 */
#include "qzPDFEncryptionSettings.h"

#include "Exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(EncryptionSettings, NewObjectDefaults)
{
    const TqzPDFEncryptionSettings settings;
    EXPECT_TRUE(settings.CanChange());
    EXPECT_FALSE(settings.Enabled());
    EXPECT_EQ(settings.Level(), el128bit);
    EXPECT_EQ(settings.OwnerPassword(), "");
    EXPECT_EQ(settings.UserPassword(), "");
    // Eight permissions with one bit each: 1 + 2 + 4 + ... + 128 = 255.
    EXPECT_EQ(settings.UserPermissions().ToBits(), 255);
    EXPECT_EQ(settings.UserPermissions(),
              (TqzUserPermissions{AllowCopy, AllowModify, AllowPrint, AllowAnnotation, AllowFormFill,
                                  AllowAccessibility, AllowDocAssembly, AllowHighResPrint}));
}

TEST(EncryptionSettings, PermissionBits)
{
    // These bits are the set's own numbering and not those of /P, where copying is 0x10.
    EXPECT_EQ(TqzUserPermissions{AllowCopy}.ToBits(), 1);
    EXPECT_EQ(TqzUserPermissions{AllowPrint}.ToBits(), 4);
    EXPECT_EQ(TqzUserPermissions{AllowHighResPrint}.ToBits(), 128);
}

TEST(EncryptionSettings, SettersWhileUnlocked)
{
    TqzPDFEncryptionSettings settings;
    settings.SetEnabled(true);
    settings.SetLevel(el40bit);
    settings.SetOwnerPassword("owner");
    settings.SetUserPassword("user");
    settings.SetUserPermissions({}); // the empty set is allowed
    EXPECT_TRUE(settings.Enabled());
    EXPECT_EQ(settings.Level(), el40bit);
    EXPECT_EQ(settings.OwnerPassword(), "owner");
    EXPECT_EQ(settings.UserPassword(), "user");
    EXPECT_TRUE(settings.UserPermissions().Empty());
}

TEST(EncryptionSettings, LockRefusesEveryChange)
{
    TqzPDFEncryptionSettings settings;
    // The passwords have to be set before Lock, which refuses them afterwards.
    settings.SetOwnerPassword("owner");
    settings.SetUserPassword("user");
    settings.Lock();
    EXPECT_FALSE(settings.CanChange());
    EXPECT_EQ(settings.OwnerPassword(), ""); // hidden although stored
    EXPECT_EQ(settings.UserPassword(), "user");

    // The lambdas differ in type and capture the settings, so std::function is used to hold them
    // in one array.
    const std::function<void()> writes[] = {
        [&] { settings.SetEnabled(false); }, // even the value it already has
        [&] { settings.SetLevel(el128bit); },
        [&] { settings.SetOwnerPassword("x"); },
        [&] { settings.SetUserPassword("x"); },
        [&] { settings.SetUserPermissions({AllowPrint}); },
    };
    for (const auto& write : writes) {
        try {
            write();
            FAIL();
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "User cannot change encryption settings");
        }
    }
    // A refused setter must throw before it stores anything: the user password is still "user" and
    // not "x", and the permissions are still 255 and not 4.
    EXPECT_FALSE(settings.Enabled());
    EXPECT_EQ(settings.Level(), el128bit);
    EXPECT_EQ(settings.UserPassword(), "user");
    EXPECT_EQ(settings.UserPermissions().ToBits(), 255);
}

} // namespace
