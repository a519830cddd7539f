// The standard security handler: /P values, the values of the encryption dictionary, and keys
// made by the encryptor opened by the decryptor with each password at every level.

#include <gtest/gtest.h>

#include "Exception.h"
#include "qzAES.h"
#include "qzPDFDecrypt.h"
#include "qzPDFEncryption.h"
#include "qzUtils.h"

#include <memory>
#include <string>

namespace {

using Permissions = TqzUserPermissions;
// The full set, made from the same constant the settings class offers.
const Permissions kAll = Permissions::FromBits(TqzPDFEncryptionSettings::kAllPermissions);
// The four permissions that a revision 2 value has no bits for. A reader has to take them as
// granted there, so tests add this set to what they expect back.
const Permissions kExtended = {AllowFormFill, AllowAccessibility, AllowDocAssembly, AllowHighResPrint};

TEST(PermissionValue, SetsTheBitsThatTheRevisionKnows)
{
    // With nothing granted, revision 2 gives -64 (0xFFFFFFC0) and revision 3 gives -3904
    // (0xFFFFF0C0), which also clears the four bits of the extended permissions. Granting sets
    // bits on top of that: print and high resolution print at revision 3 add 0x4 and 0x800, which
    // makes 0xFFFFF8C4.
    const struct {
        Permissions Granted;
        int Revision;
        int32_t Value;
    } cases[] = {
        {kAll, 2, -4},
        {kAll, 3, -4},
        {{}, 2, -64},
        {{}, 3, -3904},
        {kExtended, 2, -64},                  // revision 2 cannot express them
        {{AllowHighResPrint}, 3, -3904},      // high resolution needs print
        {{AllowPrint, AllowHighResPrint}, 3, -3904 | 0x4 | 0x800},
        {{AllowCopy, AllowAnnotation}, 2, -64 | 0x10 | 0x20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qz::PermissionValue(c.Granted, c.Revision), c.Value) << int(c.Granted.ToBits()) << " r" << c.Revision;
        // What a value grants reads back, but for what the revision cannot withhold.
        const Permissions expected = c.Revision == 2 ? c.Granted | kExtended : c.Granted;
        // High resolution alone is written as -3904, the same as the empty set, so it cannot be
        // read back and is left out here.
        if (!(c.Granted == Permissions{AllowHighResPrint})) {
            EXPECT_EQ(qz::PermissionsOfValue(static_cast<uint32_t>(c.Value), c.Revision), expected) << c.Value;
        }
    }
}

TEST(Decryptor, TakesTheFourLowBytesOfP)
{
    // The low byte comes first: 65535 is 0x0000FFFF and gives FF FF 00 00. 4294967292 is 2^32 - 4,
    // so its low 32 bits are those of -4.
    const struct {
        int64_t Value;
        std::array<uint8_t, 4> Bytes;
    } cases[] = {
        {-4, {0xFC, 0xFF, 0xFF, 0xFF}},
        {4294967292, {0xFC, 0xFF, 0xFF, 0xFF}},  // the unsigned form some producers write
        {65535, {0xFF, 0xFF, 0x00, 0x00}},
        {65536, {0x00, 0x00, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        TqzPDFDecrypt decrypt;
        decrypt.SetPermissionValue(c.Value);
        EXPECT_EQ(decrypt.PermissionBytes, c.Bytes) << c.Value;
    }
}

TEST(Decryptor, TakesKeyValuesByteForByte)
{
    TqzPDFDecrypt decrypt;
    // Three characters fill three bytes, 61 5C 62, and the fourth byte shows that the rest of the
    // key is zero.
    decrypt.SetOwnerKey("(a\\b)");  // a parsed literal: the backslash is a byte of the key
    EXPECT_EQ(BytesToHex(qz::BytesView(decrypt.OwnerKey.data(), 4)), "615C6200");
    // The blank between the hex digits is skipped: 41 42 gives two bytes, followed by zero.
    decrypt.SetUserKey("<41 42>");
    EXPECT_EQ(BytesToHex(qz::BytesView(decrypt.UserKey.data(), 3)), "414200");
    decrypt.SetUserKey("(" + std::string(40, 'x') + ")");
    EXPECT_EQ(decrypt.UserKey.back(), 'x') << "the first 32 bytes are kept";

    // Both setters have the same signature, so one loop can call them through a member pointer.
    // Text without any delimiters or digits must raise the setter's own message.
    for (const auto& [set, message] : {std::pair{&TqzPDFDecrypt::SetOwnerKey, "Invalid Owner Key."},
                                       std::pair{&TqzPDFDecrypt::SetUserKey, "Invalid User Key."}}) {
        try {
            (decrypt.*set)("");
            FAIL() << message;
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

TEST(Decryptor, FollowsTheRevisionAndKeyLengthAndSavesAtTheNearestLevel)
{
    const auto rc4 = TqzCryptFilters::Uniform(TqzCryptMethod::RC4);
    // KeyBytes is normally the bit length divided by 8, so 96 bits give 12 bytes. Level is what a
    // later save will use and need not match the key length: version 2 with 40 bits reads with 5
    // bytes but is saved at el128bit, since el40bit stands for version 1 alone.
    const struct {
        int Version, Revision, Bits;
        TqzCryptMethod Method;
        size_t KeyBytes;
        TqzPDFEncryptionLevel Level;
    } cases[] = {
        {1, 2, 40, TqzCryptMethod::RC4, 5, el40bit},
        // /V 1 is always 40-bit RC4, whatever /Length says.
        {1, 2, 128, TqzCryptMethod::RC4, 5, el40bit},
        {2, 3, 128, TqzCryptMethod::RC4, 16, el128bit},
        {2, 3, 40, TqzCryptMethod::RC4, 5, el128bit},
        {2, 2, 128, TqzCryptMethod::RC4, 16, el128bit},
        {2, 3, 96, TqzCryptMethod::RC4, 12, el128bit},
        // RC4 through crypt filters is saved like revision 3, whatever /Length says.
        {4, 4, 40, TqzCryptMethod::RC4, 16, el128bit},
        {4, 4, 128, TqzCryptMethod::AESV2, 16, el128bitAES},
        {5, 5, 256, TqzCryptMethod::AESV3, 32, el256bitAESRevision5},
        {5, 6, 256, TqzCryptMethod::AESV3, 32, el256bitAES},
    };
    for (const auto& c : cases) {
        TqzPDFDecrypt decrypt;
        decrypt.SetAlgorithm(c.Version, c.Revision, c.Bits, TqzCryptFilters::Uniform(c.Method));
        EXPECT_EQ(decrypt.KeyBytes, c.KeyBytes);
        EXPECT_EQ(decrypt.Revision, c.Revision);
        EXPECT_EQ(decrypt.Level, c.Level) << c.Revision << "/" << c.Bits;
    }
    // 32 is below the shortest key of 40 bits, 44 is not a whole number of bytes, and 136 is above
    // the 128 bits of RC4 at version 2.
    for (int bits : {32, 44, 136}) {
        TqzPDFDecrypt decrypt;
        EXPECT_THROW(decrypt.SetAlgorithm(2, 3, bits, rc4), EUnsupportedEncryption) << bits;
    }
}

// New settings are unlocked, so the setters are accepted. The user password is fixed as "user",
// and the tests below rely on that when they open a file.
TqzPDFEncryptionSettings settingsFor(TqzPDFEncryptionLevel level, Permissions granted, std::string owner = "owner")
{
    TqzPDFEncryptionSettings settings;
    settings.SetEnabled(true);
    settings.SetLevel(level);
    settings.SetOwnerPassword(std::move(owner));
    settings.SetUserPassword("user");
    settings.SetUserPermissions(granted);
    return settings;
}

// Gives the bytes in the form of a PDF hex string, which the key setters of the decryptor parse.
// Key bytes may include parentheses and backslashes, and hex needs no escaping for them.
std::string hexText(std::string_view bytes)
{
    return "<" + BytesToHex(bytes) + ">";
}

// Takes the key arrays of revisions up to 4 whole, with any zero bytes in them.
std::string hexText(const TqzKeyBlock& block)
{
    return hexText(qz::BytesView(block.data(), block.size()));
}

// A decryptor set up from what an encrypted save writes, as a reader would see it.
std::unique_ptr<TqzPDFDecrypt> decryptorFor(const TqzPDFEncryption& written)
{
    auto decrypt = std::make_unique<TqzPDFDecrypt>();
    // Up to revision 4 the standard handler mixes the file identifier and /P into the file key.
    // With another identifier, even the right password would be refused.
    decrypt->SetFileId(qz::BytesView(written.FileIdBytes.data(), written.FileIdBytes.size()));
    // From revision 5 on, the file key is not derived from a password but stored encrypted, once
    // for the owner and once for the user. The decryptor therefore needs these two values and the
    // encrypted permissions besides /O and /U.
    if (written.Revision >= 5) {
        const qz::TqzKeyValues256& values = written.KeyValues256;
        decrypt->SetOwnerKey(hexText(values.Owner));
        decrypt->SetUserKey(hexText(values.User));
        decrypt->SetKeyValues256(hexText(values.OwnerEncryptedKey), hexText(values.UserEncryptedKey),
                                 hexText(values.Perms));
    } else {
        decrypt->SetOwnerKey(hexText(written.OwnerKey));
        decrypt->SetUserKey(hexText(written.UserKey));
    }
    decrypt->SetPermissionValue(written.PermissionFlags());
    // The encryptor keeps the key length in bytes while SetAlgorithm takes bits, as /Length does:
    // 16 bytes are passed as 128.
    decrypt->SetAlgorithm(written.Version, written.Revision, static_cast<int>(written.KeyBytes * 8),
                          written.Filters);
    return decrypt;
}

// Has no state of its own. It exists so that each TEST_P below runs once for every level in the
// list given to INSTANTIATE_TEST_SUITE_P.
class EveryLevel : public testing::TestWithParam<TqzPDFEncryptionLevel> {};

TEST_P(EveryLevel, TheOwnerPasswordOpensUnlockedWithPermissionsDecoded)
{
    // Form filling is granted on purpose: revision 2 cannot express it. At el40bit it comes back
    // together with the other three extended permissions, while the other levels return exactly
    // this set.
    const Permissions granted = {AllowPrint, AllowCopy, AllowFormFill};
    const TqzPDFEncryption written("brevlet.pdf", settingsFor(GetParam(), granted), "D:20240101");
    const auto decrypt = decryptorFor(written);
    TqzPDFEncryptionSettings opened;
    // On success CheckPassword fills the settings from the file. The checks below depend on that,
    // so the test ends here if it fails.
    ASSERT_TRUE(decrypt->CheckPassword(opened, "owner"));
    EXPECT_TRUE(decrypt->OpenedAsOwner);
    EXPECT_TRUE(opened.CanChange());
    EXPECT_TRUE(opened.Enabled());
    EXPECT_EQ(opened.Level(), GetParam());
    EXPECT_EQ(opened.OwnerPassword(), "owner");
    // The 256-bit handler does not give the user password away to the owner.
    EXPECT_EQ(opened.UserPassword(), written.Revision >= 5 ? "" : "user");
    // The owner path keeps the file's permissions, so that a save does not widen them.
    const Permissions expected = GetParam() == el40bit ? Permissions{AllowPrint, AllowCopy} | kExtended : granted;
    EXPECT_EQ(opened.UserPermissions(), expected);
}

TEST_P(EveryLevel, TheUserPasswordOpensLockedAndASaveKeepsTheFilesEncryption)
{
    // A single permission makes a widened or lost set visible when the file is saved and opened
    // again.
    const TqzPDFEncryption written("brevlet.pdf", settingsFor(GetParam(), {AllowModify}), "D:20240101");
    const auto decrypt = decryptorFor(written);
    TqzPDFEncryptionSettings opened;
    ASSERT_TRUE(decrypt->CheckPassword(opened, "user"));
    EXPECT_FALSE(decrypt->OpenedAsOwner);
    EXPECT_FALSE(opened.CanChange());
    // This flag tells the encryptor to write the stored key values again instead of making new
    // ones from passwords, since the owner password is missing here.
    EXPECT_TRUE(opened.EncryptionKept());
    EXPECT_EQ(opened.OwnerPassword(), "");
    EXPECT_EQ(opened.UserPassword(), "user");
    try {
        opened.SetEnabled(true);
        FAIL() << "locked settings changed";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "User cannot change encryption settings");
    }

    // The owner password is not known to whoever opened the file, so a save writes the file's
    // own key values, /P and first file identifier: both passwords open it as before, and the
    // owner's lifts the restrictions.
    const TqzPDFEncryption resaved("brevlet.pdf", opened, "D:20240101");
    EXPECT_EQ(resaved.FileIdBytes, written.FileIdBytes);
    EXPECT_NE(resaved.SaveIdBytes, written.SaveIdBytes) << "the second identifier is the save's own";
    EXPECT_EQ(resaved.OwnerKey, written.OwnerKey);
    EXPECT_EQ(resaved.UserKey, written.UserKey);
    EXPECT_EQ(resaved.KeyValues256.Perms, written.KeyValues256.Perms);
    EXPECT_EQ(resaved.PermissionFlags(), written.PermissionFlags());
    // Follows from equal key values, identifier and /P. A different key would mean that one of the
    // two passwords no longer leads to the data.
    EXPECT_EQ(resaved.FileKey, written.FileKey);
    for (const char* password : {"user", "owner"}) {
        TqzPDFEncryptionSettings reopened;
        // A new decryptor for each password, so that nothing found with the first one can help the
        // second.
        const auto redecrypt = decryptorFor(resaved);
        ASSERT_TRUE(redecrypt->CheckPassword(reopened, password)) << password;
        EXPECT_EQ(redecrypt->OpenedAsOwner, std::string(password) == "owner");
        EXPECT_EQ(reopened.UserPermissions(), opened.UserPermissions());
    }
}

// A wrong password is an ordinary result, reported as false and not by an exception. The settings
// passed in stay disabled, so a caller may ask for another password and try again.
TEST_P(EveryLevel, AWrongPasswordIsRefused)
{
    const TqzPDFEncryption written("brevlet.pdf", settingsFor(GetParam(), kAll), "");
    TqzPDFEncryptionSettings opened;
    EXPECT_FALSE(decryptorFor(written)->CheckPassword(opened, "guess"));
    EXPECT_FALSE(opened.Enabled());
}

TEST_P(EveryLevel, DataEncryptedForAnObjectDecryptsWithThatObjectsKeyOnly)
{
    const TqzPDFEncryption written("brevlet.pdf", settingsFor(GetParam(), kAll), "");
    const auto decrypt = decryptorFor(written);
    TqzPDFEncryptionSettings opened;
    ASSERT_TRUE(decrypt->CheckPassword(opened, "user"));
    const std::string plain = "BT /F1 12 Tf (Hello) Tj ET";
    // Object number 7 and generation 0 go into the key below 256 bits, so decryption must be given
    // the same pair.
    std::string data = written.EncryptData(written.Filters.Strings, plain, 7, 0);
    EXPECT_NE(data, plain);
    // DecryptString works in place, so the copy for the second attempt has to be taken before the
    // first.
    std::string other = data;
    decrypt->DecryptString(data, 7, 0);
    EXPECT_EQ(data, plain);
    // AES-256 keys every object with the file key itself.
    if (written.Filters.Strings == TqzCryptMethod::AESV3)
        return;
    // RC4 has no padding to check, so a wrong key gives other bytes without an error. With AES the
    // same mistake normally raises EAESDataError, and both results are accepted.
    try {
        decrypt->DecryptString(other, 8, 0);
        EXPECT_NE(other, plain);
    } catch (const EAESDataError&) {
        // Under another object's AES key the padding almost never comes out right.
    }
}

TEST_P(EveryLevel, TheOwnerOfAFileWithAnUnknownUserPasswordSavesItOpeningWithTheSameUserPassword)
{
    const TqzPDFEncryption written("brevlet.pdf", settingsFor(GetParam(), kAll), "D:20240101");
    TqzPDFEncryptionSettings opened;
    ASSERT_TRUE(decryptorFor(written)->CheckPassword(opened, "owner"));
    // Only the 256-bit handler hides the user password from its owner.
    EXPECT_EQ(opened.UserPasswordKept(), written.Revision >= 5);
    // Saved from the owner's settings. Where the user password is hidden, opened.UserPassword() is
    // empty and the flag checked above is what keeps "user" working in the new file instead of an
    // empty password.
    const TqzPDFEncryption resaved("brevlet.pdf", opened, "D:20240102");
    for (const char* password : {"user", "owner"}) {
        TqzPDFEncryptionSettings reopened;
        EXPECT_TRUE(decryptorFor(resaved)->CheckPassword(reopened, password)) << password;
    }
}

// Three levels use revisions up to 4 and the last two use revisions 5 and 6, so both branches of
// decryptorFor are run. A new level has to be added here to be covered by the EveryLevel tests.
INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel,
                         testing::Values(el40bit, el128bit, el128bitAES, el256bitAES, el256bitAESRevision5));

TEST(Decryptor, DamagedAESDataIsAnErrorNamingTheObject)
{
    for (TqzPDFEncryptionLevel level : {el128bitAES, el256bitAES}) {
        const TqzPDFEncryption written("brevlet.pdf", settingsFor(level, kAll), "");
        const auto decrypt = decryptorFor(written);
        TqzPDFEncryptionSettings opened;
        ASSERT_TRUE(decrypt->CheckPassword(opened, "user"));
        // The text has 21 bytes, so 11 bytes of padding, each with the value 11, fill it up to 32.
        std::string data = written.EncryptData(written.Filters.Strings, "sixteen or more bytes", 12, 0);
        EXPECT_EQ(data.size(), 16u + 32u) << "an IV and two padded blocks";
        // In CBC a bit flipped in one block flips the same bit of the next block's plain text, so
        // the last padding byte turns from 11 to 10 and no longer matches the bytes before it.
        data[data.size() - 1 - 16] ^= 0x01;
        try {
            decrypt->DecryptString(data, 12, 0);
            FAIL() << "damaged padding accepted at level " << level;
        } catch (const EAESDataError& error) {
            EXPECT_STREQ(error.what(), "Object 12 0: AES padding is damaged");
        }
        // One byte of text gives an IV and one block, 32 bytes together. Cut to 20, only 4 bytes
        // follow the IV, which is not a whole block.
        std::string cut = written.EncryptData(written.Filters.Strings, "x", 12, 0).substr(0, 20);
        EXPECT_THROW(decrypt->DecryptString(cut, 12, 0), EAESDataError);
    }
}

// The password is right, but the file was written with print alone and /P now claims the full set.
// At 256 bits /Perms holds an encrypted copy of the permissions, and the mismatch raises
// EInvalidPermission instead of returning false, so it is not taken for a wrong password.
TEST(Decryptor, AChangedPermissionValueIsRefusedAt256Bits)
{
    const TqzPDFEncryption written("brevlet.pdf", settingsFor(el256bitAES, {AllowPrint}), "");
    const auto decrypt = decryptorFor(written);
    decrypt->SetPermissionValue(-4);
    TqzPDFEncryptionSettings opened;
    EXPECT_THROW(decrypt->CheckPassword(opened, "user"), EInvalidPermission);
}

TEST(Encryptor, AnEmptyOwnerPasswordActsAsTheUserPassword)
{
    // /O depends on the passwords and not on the file identifier, so two separate saves can be
    // compared. With no owner password, the user password takes its place in the computation.
    const TqzPDFEncryption withoutOwner("brevlet.pdf", settingsFor(el128bit, kAll, ""), "D:1");
    const TqzPDFEncryption ownerIsUser("brevlet.pdf", settingsFor(el128bit, kAll, "user"), "D:1");
    EXPECT_EQ(withoutOwner.OwnerKey, ownerIsUser.OwnerKey);
}

TEST(Encryptor, NoTwoSavesShareAFileIdentifier)
{
    const TqzPDFEncryptionSettings settings = settingsFor(el128bit, kAll);
    const TqzPDFEncryption first("brevlet.pdf", settings, "D:20240101");
    // Name, settings and date are the same as in the first save, so the difference has to come
    // from something else. At this level the file key is derived from the identifier, so it
    // differs as well.
    const TqzPDFEncryption second("brevlet.pdf", settings, "D:20240101");
    EXPECT_EQ(first.FileIdBytes.size(), 16u);
    EXPECT_NE(first.FileIdBytes, second.FileIdBytes);
    EXPECT_NE(first.FileKey, second.FileKey);
}

}  // namespace
