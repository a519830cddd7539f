/*
 * Derives, writes and checks the key values of 256-bit encryption. When writing, saltedValues
 * hashes a password under two fresh salts: one hash goes into the stored value, the other wraps
 * the file key. When reading, unwrapFileKey compares the first hash and derives the second, to
 * unwrap the key, only on a match. MakeOwnerValues256 hashes over values.User, so
 * MakeUserValues256 must run before it. permsPlain builds the /Perms block for both writing and
 * confirming, so the two share one layout.
 */
#include "qzAES256Keys.h"

#include "SecureRandom.h"
#include "qzAES.h"
#include "qzSHA2.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

constexpr size_t kMaxPasswordBytes = 127;
constexpr size_t kHashBytes = 32;
constexpr size_t kSaltBytes = 8;
constexpr size_t kKeyValueBytes = kHashBytes + 2 * kSaltBytes;
// The revision 6 hash: at least this many rounds, each over 64 repetitions of its input.
constexpr int kMinimumRounds = 64;
constexpr int kRepetitions = 64;
constexpr int kRoundSlack = 32;
constexpr size_t kHalfKeyBytes = 16;
// /Perms: the four /P bytes, four 0xFF bytes, 'T' or 'F', "adb", and four random bytes.
constexpr size_t kPermissionBytes = 4;
constexpr size_t kPermsMetadataFlag = 8;
constexpr std::string_view kPermsMarker = "adb";
constexpr size_t kPermsMarkerAt = 9;

const std::string kZeroIV(qz::kAESBlockBytes, '\0');

std::string randomBytes(size_t count)
{
    std::string bytes(count, '\0');
    qz::SecureRandomBytes(bytes.data(), bytes.size());
    return bytes;
}

// Each round encrypts the repeated input under a key and IV taken from the last digest, then
// hashes the ciphertext into the next one. A digest has 32, 48 or 64 bytes: all of it enters the
// next input, while only its first 32 bytes serve as key and IV.
std::string revision6Hash(std::string_view password, std::string_view salt, std::string_view userValue)
{
    std::string key = qz::SHA2Of(256, {password, salt, userValue});
    std::string repeated;
    for (int round = 0;; ++round) {
        repeated.clear();
        // Sixty-four copies make the length a multiple of 16 whatever the password's length, as
        // the unpadded cipher requires.
        for (int i = 0; i < kRepetitions; ++i) {
            repeated += password;
            repeated += key;
            repeated += userValue;
        }
        const std::string encrypted = qz::AESCBCUnpadded(std::string_view(key).substr(0, kHalfKeyBytes),
                                                         std::string_view(key).substr(kHalfKeyBytes, kHalfKeyBytes),
                                                         repeated, true);
        // The 16 bytes read as one big-endian number leave the same remainder by 3 as their sum,
        // since 256 leaves 1. A sum of 1000 leaves 1 and picks SHA-384.
        unsigned sum = 0;
        for (size_t i = 0; i < kHalfKeyBytes; ++i)
            sum += static_cast<uint8_t>(encrypted[i]);
        static constexpr size_t kDigestBits[] = {256, 384, 512};
        key = qz::SHA2Of(kDigestBits[sum % 3], {encrypted});
        // Where char is signed, the cast keeps bytes above 127 from turning negative and ending
        // the loop early.
        const int lastByte = static_cast<uint8_t>(encrypted.back());
        // After 64 rounds a last byte up to 32 ends the loop, after 65 one up to 33, and so on;
        // after 287 even 255 does, so the loop cannot run longer.
        if (round + 1 >= kMinimumRounds && lastByte <= round + 1 - kRoundSlack)
            break;
    }
    // A last digest of 48 or 64 bytes is cut to the 32 that are stored or used as a key.
    key.resize(kHashBytes);
    return key;
}

// The hash, validation salt and key salt of a 48-byte /U or /O value; none for a shorter one.
struct SaltedValue {
    std::string_view Hash, ValidationSalt, KeySalt;
};

std::optional<SaltedValue> splitValue(std::string_view value)
{
    // Bytes 0 to 31 are the hash, 32 to 39 the validation salt and 40 to 47 the key salt; anything
    // after them is ignored. The views point into value and must not outlive it.
    if (value.size() < kKeyValueBytes)
        return std::nullopt;
    return SaltedValue{value.substr(0, kHashBytes), value.substr(kHashBytes, kSaltBytes),
                       value.substr(kHashBytes + kSaltBytes, kSaltBytes)};
}

std::optional<std::string> unwrapFileKey(int revision, std::string_view password, std::string_view value,
                                         std::string_view userValue, std::string_view encryptedKey)
{
    const std::optional<SaltedValue> salted = splitValue(value);
    if (!salted || encryptedKey.size() < qz::kAES256KeyBytes)
        return std::nullopt;
    // A wrong password ends here with no result rather than an exception.
    if (qz::PasswordHash256(revision, password, salted->ValidationSalt, userValue) != salted->Hash)
        return std::nullopt;
    const std::string wrappingKey = qz::PasswordHash256(revision, password, salted->KeySalt, userValue);
    return qz::AESCBCUnpadded(wrappingKey, kZeroIV, encryptedKey.substr(0, qz::kAES256KeyBytes), false);
}

// A password's 48-byte /U or /O value (hash, validation salt, key salt) and fileKey wrapped
// under the key salt's hash.
std::pair<std::string, std::string> saltedValues(int revision, std::string_view password, std::string_view userValue,
                                                 std::string_view fileKey)
{
    const std::string salts = randomBytes(2 * kSaltBytes);
    const std::string_view validationSalt = std::string_view(salts).substr(0, kSaltBytes);
    const std::string_view keySalt = std::string_view(salts).substr(kSaltBytes);
    std::string value = qz::PasswordHash256(revision, password, validationSalt, userValue) + salts;
    std::string wrapped =
        qz::AESCBCUnpadded(qz::PasswordHash256(revision, password, keySalt, userValue), kZeroIV, fileKey, true);
    return {std::move(value), std::move(wrapped)};
}

std::string permsPlain(int32_t permissionValue, bool encryptMetadata, std::string_view tail)
{
    std::string block(qz::kAESBlockBytes, '\xFF');
    const auto value = static_cast<uint32_t>(permissionValue);
    // Lowest byte first: -4 is 0xFFFFFFFC and gives FC FF FF FF.
    for (size_t i = 0; i < kPermissionBytes; ++i)
        block[i] = static_cast<char>(value >> (8 * i));
    block[kPermsMetadataFlag] = encryptMetadata ? 'T' : 'F';
    block.replace(kPermsMarkerAt, kPermsMarker.size(), kPermsMarker);
    // The tail fills bytes 12 to 15; an empty one leaves them 0xFF.
    block.replace(kPermsMarkerAt + kPermsMarker.size(), tail.size(), tail);
    return block;
}

}  // namespace

namespace qz {

std::string_view Password256(std::string_view utf8)
{
    // The cut counts bytes, so it may fall inside a multi-byte character.
    return utf8.substr(0, std::min(utf8.size(), kMaxPasswordBytes));
}

std::string PasswordHash256(int revision, std::string_view password, std::string_view salt,
                            std::string_view userValue)
{
    const std::string_view prepared = Password256(password);
    const std::string_view user = userValue.substr(0, std::min(userValue.size(), kKeyValueBytes));
    if (revision == 5)
        return SHA2Of(256, {prepared, salt, user});
    return revision6Hash(prepared, salt, user);
}

void MakeUserValues256(int revision, std::string_view userPassword, std::string_view fileKey,
                       TqzKeyValues256& values)
{
    std::tie(values.User, values.UserEncryptedKey) = saltedValues(revision, userPassword, {}, fileKey);
}

void MakeOwnerValues256(int revision, std::string_view ownerPassword, std::string_view fileKey,
                        TqzKeyValues256& values)
{
    std::tie(values.Owner, values.OwnerEncryptedKey) = saltedValues(revision, ownerPassword, values.User, fileKey);
}

void MakePerms256(std::string_view fileKey, int32_t permissionValue, bool encryptMetadata, TqzKeyValues256& values)
{
    // 16 - 9 - 3 leaves 4 random bytes.
    const std::string tail = randomBytes(kAESBlockBytes - kPermsMarkerAt - kPermsMarker.size());
    values.Perms = AESBlock(fileKey, permsPlain(permissionValue, encryptMetadata, tail), true);
}

std::optional<std::string> UserFileKey256(int revision, std::string_view password, const TqzKeyValues256& values)
{
    return unwrapFileKey(revision, password, values.User, {}, values.UserEncryptedKey);
}

std::optional<std::string> OwnerFileKey256(int revision, std::string_view password, const TqzKeyValues256& values)
{
    // The owner's hash covers the first 48 bytes of values.User, so a change there makes even the
    // right owner password fail.
    return unwrapFileKey(revision, password, values.Owner, values.User, values.OwnerEncryptedKey);
}

bool PermsConfirm(std::string_view fileKey, std::string_view perms, int32_t permissionValue, bool encryptMetadata)
{
    if (perms.size() < kAESBlockBytes)
        return false;
    const std::string plain = AESBlock(fileKey, perms.substr(0, kAESBlockBytes), false);
    // A wrong file key decrypts to noise, which the marker all but surely shows before the other
    // bytes are compared.
    if (plain.compare(kPermsMarkerAt, kPermsMarker.size(), kPermsMarker) != 0)
        return false;
    // The four bytes of /P and the metadata flag count; the filler between them does not.
    const std::string expected = permsPlain(permissionValue, encryptMetadata, {});
    return plain.compare(0, kPermissionBytes, expected, 0, kPermissionBytes) == 0 &&
           plain[kPermsMetadataFlag] == expected[kPermsMetadataFlag];
}

}  // namespace qz

