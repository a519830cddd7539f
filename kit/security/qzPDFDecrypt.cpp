/*
 * Decides whether an encryption dictionary can be handled, turns a password into the file key, and
 * decrypts strings and streams with that key. The setters must load the dictionary's values first,
 * because CheckPassword derives and compares keys from them. A password that fits leaves FileKey
 * behind for the later string and stream calls. Revisions 5 and 6 unwrap a stored file key, while
 * earlier ones compute it from the padded user password. CheckPassword also passes on through the
 * settings what a later save needs: passwords, crypt filter layout and, after an open as user, the
 * file's whole encryption.
 */
#include "qzPDFDecrypt.h"

#include "Exception.h"
#include "qzAES.h"
#include "NumberText.h"
#include "qzPDFObjects.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMinKeyBits = 40;
constexpr int kFirstCryptFilterVersion = 4;
constexpr int kAES256Version = 5;
constexpr int kMaxKeyBits = 128;
constexpr int kBitsPerByte = 8;
constexpr int64_t kLargestSmallPermission = 65535;
// From revision 3 on, the standard defines just the first 16 bytes of the 32-byte /U; the rest is
// arbitrary padding, and comparing it would refuse a right password.
constexpr size_t kUserKeyCheckedBytesRevision3 = 16;

const TqzPDFObject* entry(const TqzPDFDictObject& dict, std::string_view key)
{
    return dict.Lookup(key);
}

std::optional<int64_t> integerEntry(const TqzPDFDictObject& dict, std::string_view key)
{
    const TqzPDFObject* value = entry(dict, key);
    // An integer can be held by either of two object classes, so both are tried. Another kind of
    // value gives nullopt, which CheckEncryptionSupported reads as 0.
    if (const auto* integer = qz::KindCast<TqzPDFIntegerObject>(value))
        return integer->Value;
    if (const auto* integer = qz::KindCast<TqzPDFInt64Object>(value))
        return integer->Value;
    return std::nullopt;
}

std::string nameEntry(const TqzPDFDictObject& dict, std::string_view key)
{
    // The name keeps its leading slash, which is why callers compare with "/Standard". A value
    // that is not a name gives the empty string.
    const auto* name = qz::KindCast<TqzPDFNameObject>(entry(dict, key));
    return name != nullptr ? name->Name : std::string();
}

// How a file encrypts its streams, for the message that refuses it.
std::string methodName(int64_t version, int64_t revision)
{
    // Called for pairs that supportedPair refused, so /V 5 with /R 4 is reported as AES-256
    // although AES-256 itself can be read.
    if (version == kAES256Version)
        return "AES-256";
    if (version == kFirstCryptFilterVersion)
        return "crypt filters";
    if (version == 1 || version == 2)
        return "RC4 at revision " + std::to_string(revision);
    return "an unknown method";
}

// A 256-bit key encrypts with AES-256 only, a 128-bit key with RC4 or AES-128 only.
void checkMethodsFitKey(const TqzCryptFilters& filters, int64_t version, int64_t revision)
{
    const bool wide = version == kAES256Version;
    for (TqzCryptMethod method : {filters.Strings, filters.Streams, filters.EmbeddedFiles}) {
        // A method passes when being AESV3 agrees with the key being 256 bits wide. At /V 5, AESV2
        // gives false against true and is refused; at /V 4, RC4 gives false against false and
        // passes. Identity uses no key, so it fits both.
        if (method == TqzCryptMethod::Identity || (method == TqzCryptMethod::AESV3) == wide)
            continue;
        throw EUnsupportedEncryption(qz::Format("Unsupported encryption: %s data with a %s-bit key (/V %s /R %s).",
                                                {CryptMethodName(method), wide ? "256" : "128",
                                                 std::to_string(version), std::to_string(revision)}));
    }
}

bool supportedPair(int64_t version, int64_t revision)
{
    return ((version == 1 || version == 2) && (revision == 2 || revision == 3)) || (version == 4 && revision == 4) ||
           (version == 5 && (revision == 5 || revision == 6));
}

// The bytes of a key value from its string text: hexadecimal digits decoded, the bytes of a
// literal string as they are (the parser resolved their escapes).
std::string keyBytesOf(std::string_view text)
{
    // The first and last characters are taken as delimiters: <28BF> gives the two bytes 28 BF, and
    // (ab) gives ab. The size check keeps a one-character text from underflowing the length, so it
    // yields no bytes.
    if (text.empty())
        return {};
    const std::string_view inside = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
    return text.front() == '<' && text.back() == '>' ? HexToBytes(inside) : std::string(inside);
}

// The view points into key and must not outlive it; the callers here copy it into a string at
// once.
std::string_view textOf(const qz::FileKeyBytes& key, size_t count)
{
    return qz::BytesView(key.data(), count);
}

}  // namespace

namespace qz {

void CheckEncryptionSupported(const TqzPDFDictObject& encrypt)
{
    const std::string handler = nameEntry(encrypt, "/Filter");
    if (handler != "/Standard")
        throw EUnsupportedEncryption(
            Format("Unsupported encryption: security handler %s.", {handler.empty() ? "(none)" : handler}));
    // A missing /V or /R becomes 0, which no supported pair contains, so it ends in the exception
    // below.
    const int64_t version = integerEntry(encrypt, "/V").value_or(0);
    const int64_t revision = integerEntry(encrypt, "/R").value_or(0);
    if (supportedPair(version, revision)) {
        if (version >= kFirstCryptFilterVersion)
            checkMethodsFitKey(TqzCryptFilters::FromDictionary(encrypt), version, revision);
        return;
    }
    throw EUnsupportedEncryption(Format("Unsupported encryption: %s (/V %s /R %s).",
                                        {methodName(version, revision), std::to_string(version),
                                         std::to_string(revision)}));
}

}  // namespace qz

void TqzPDFDecrypt::SetFileId(std::string_view bytes)
{
    FileIdBytes.assign(bytes.begin(), bytes.end());
}

void TqzPDFDecrypt::SetOwnerKey(std::string_view text)
{
    if (text.empty())
        throw Exception("Invalid Owner Key.");
    // Two forms are kept: the full bytes for revisions 5 and 6 and for a save that repeats them,
    // and the fixed-size block that the RC4-style derivation works on.
    KeyValues.Owner = keyBytesOf(text);
    OwnerKey = KeyBlockOf(KeyValues.Owner);
}

void TqzPDFDecrypt::SetUserKey(std::string_view text)
{
    if (text.empty())
        throw Exception("Invalid User Key.");
    KeyValues.User = keyBytesOf(text);
    UserKey = KeyBlockOf(KeyValues.User);
}

void TqzPDFDecrypt::SetKeyValues256(std::string_view ownerKeyText, std::string_view userKeyText,
                                    std::string_view permsText)
{
    KeyValues.OwnerEncryptedKey = keyBytesOf(ownerKeyText);
    KeyValues.UserEncryptedKey = keyBytesOf(userKeyText);
    KeyValues.Perms = keyBytesOf(permsText);
}

void TqzPDFDecrypt::SetPermissionValue(int64_t value)
{
    // The two high bytes are not copied from value but filled by its range, so a /P written signed
    // or as unsigned 32-bit gives the same bytes: -44 and 4294967252 both become D4 FF FF FF. A
    // value from 0 to 65535 gets 00 00 there.
    const bool highBytesSet = value < 0 || value > kLargestSmallPermission;
    PermissionBytes[0] = static_cast<uint8_t>(value);
    PermissionBytes[1] = static_cast<uint8_t>(value >> 8);
    PermissionBytes[2] = highBytesSet ? 0xFF : 0x00;
    PermissionBytes[3] = highBytesSet ? 0xFF : 0x00;
}

void TqzPDFDecrypt::SetAlgorithm(int version, int revision, int keyLengthBits, TqzCryptFilters filters)
{
    Version = version;
    Revision = revision;
    Filters = std::move(filters);
    // Read from the member, because the parameter has just been moved from.
    EncryptMetadata = Filters.EncryptMetadata;
    if (Version == kAES256Version) {
        SetLevel(Revision == 5 ? el256bitAESRevision5 : el256bitAES);
        return;
    }
    if (Version == kFirstCryptFilterVersion) {
        const bool aes = Filters.Strings == TqzCryptMethod::AESV2 || Filters.Streams == TqzCryptMethod::AESV2 ||
                         Filters.EmbeddedFiles == TqzCryptMethod::AESV2;
        // RC4 through crypt filters is saved like revision 3; AES-128 keeps revision 4.
        SetLevel(aes ? el128bitAES : el128bit);
        // SetLevel puts in the level's own version and revision, so the file's values are
        // restored; the password check and a kept save depend on them.
        Version = version;
        Revision = revision;
        return;
    }
    // /V 1 is 40-bit RC4 whatever /Length says, as other readers take it.
    if (Version == 1)
        keyLengthBits = kMinKeyBits;
    if (keyLengthBits < kMinKeyBits || keyLengthBits > kMaxKeyBits || keyLengthBits % kBitsPerByte != 0)
        throw EUnsupportedEncryption(
            qz::Format("Unsupported encryption: RC4 key of %s bits.", {std::to_string(keyLengthBits)}));
    // KeyBytes keeps the file's true length, 128 bits giving 16, while Level is assigned without
    // SetLevel so that it does not replace the file's algorithm. A 40-bit key at revision 3 is
    // thus read with 5 bytes but has the level el128bit.
    KeyBytes = static_cast<size_t>(keyLengthBits / kBitsPerByte);
    // A save never weakens the key nor drops a permission that revision 3 can withhold.
    Level = Revision >= 3 || KeyBytes > qz::TraitsOf(el40bit).KeyBytes ? el128bit : el40bit;
}

bool TqzPDFDecrypt::AuthenticateUser(const TqzKeyBlock& paddedUser)
{
    // There is no stored password to compare with: the candidate is run through the whole
    // derivation, and the /U it produces is compared with the file's. FileKey changes only on a
    // match, so a failed try leaves it as it was.
    const qz::FileKeyBytes key = ComputeFileKey(paddedUser, PermissionBytes);
    const TqzKeyBlock expected = ComputeUserKey(key);
    const size_t checked = Revision >= 3 ? kUserKeyCheckedBytesRevision3 : expected.size();
    if (!std::equal(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(checked), UserKey.begin()))
        return false;
    FileKey = key;
    return true;
}

std::optional<std::string> TqzPDFDecrypt::AuthenticateOwner(std::string_view password)
{
    // /O is the padded user password enciphered under a key made from the owner password. Undoing
    // the rounds gives a candidate user password, which is right only if it authenticates as one.
    TqzKeyBlock paddedUser = OwnerKey;
    CipherRounds(paddedUser, paddedUser.size(), OwnerCipherKey(PadPassword(password)), true);
    if (!AuthenticateUser(paddedUser))
        return std::nullopt;
    // The user password ends where the padding string begins.
    const TqzKeyBlock& padding = PaddingString();
    // Without a padding pair in the block, the password is taken to fill all of it.
    size_t length = paddedUser.size();
    for (size_t i = 0; i + 1 < paddedUser.size(); ++i) {
        if (paddedUser[i] == padding[0] && paddedUser[i + 1] == padding[1]) {
            length = i;
            break;
        }
    }
    return std::string(reinterpret_cast<const char*>(paddedUser.data()), length);
}

bool TqzPDFDecrypt::Authenticate256(std::string_view password, std::optional<std::string>& userPassword)
{
    // The owner is tried first, so a password that serves both roles opens the file with owner
    // rights.
    std::optional<std::string> key = qz::OwnerFileKey256(Revision, password, KeyValues);
    OpenedAsOwner = key.has_value();
    if (OpenedAsOwner) {
        // Only the empty user password can be told from the owner's.
        if (qz::UserFileKey256(Revision, "", KeyValues))
            userPassword = std::string();
    } else {
        key = qz::UserFileKey256(Revision, password, KeyValues);
        if (!key)
            return false;
        userPassword = std::string(password);
    }
    // A /P widened after the file was written would grant what its owner withheld.
    if (!qz::PermsConfirm(*key, KeyValues.Perms, PermissionValueOfBytes(), EncryptMetadata))
        throw EInvalidPermission("The permissions of the file were changed after it was encrypted (/Perms does "
                                 "not confirm /P).");
    // FileKey is cleared first, so bytes beyond a shorter key are zero and not left from an
    // earlier try.
    FileKey.fill(0);
    std::memcpy(FileKey.data(), key->data(), std::min(key->size(), FileKey.size()));
    return true;
}

bool TqzPDFDecrypt::CheckPassword(TqzPDFEncryptionSettings& settings, std::string_view password)
{
    std::optional<std::string> userPassword;
    if (Revision >= 5) {
        if (!Authenticate256(password, userPassword))
            return false;
    } else {
        // As with 256-bit files, the owner check comes first. It also recovers the user password,
        // which a later save can then use.
        userPassword = AuthenticateOwner(password);
        OpenedAsOwner = userPassword.has_value();
        if (!OpenedAsOwner) {
            if (!AuthenticateUser(PadPassword(password)))
                return false;
            userPassword = std::string(password);
        }
    }
    // The owner keeps the file's permissions too, so that a save does not widen them.
    const uint32_t value = uint32_t{PermissionBytes[0]} | uint32_t{PermissionBytes[1]} << 8;
    Permissions = qz::PermissionsOfValue(value, Revision);

    // Nothing in settings is touched before this point, so a wrong password leaves them unchanged.
    // The fields are written directly, past the setters and their lock check.
    settings.FEnabled = true;
    settings.FLevel = Level;
    settings.FUserPermissions = Permissions;
    // Only crypt filters can leave the metadata in the clear, and a save keeps them as they are.
    settings.FEncryptMetadata = EncryptMetadata || Version < kFirstCryptFilterVersion;
    if (Version >= kFirstCryptFilterVersion)
        settings.FFileLayout = TqzCryptLayout{Version, Revision, Filters};
    // The user password is missing in one case: a 256-bit file opened by its owner whose user
    // password is not empty. The file key and the user's stored values are then kept, so that the
    // user's password goes on working.
    if (userPassword) {
        settings.FUserPassword = std::move(*userPassword);
    } else {
        settings.FUserPassword.clear();
        settings.FKeptUserKey = TqzKeptUserKey{std::string(textOf(FileKey, KeyBytes)), KeyValues.User,
                                               KeyValues.UserEncryptedKey};
    }
    if (OpenedAsOwner) {
        settings.FOwnerPassword = std::string(password);
    } else {
        // A user's open cannot make /O again without the owner password, so the encryption is kept
        // whole and the settings are locked against changes that would need new keys.
        settings.FKeptEncryption = KeptEncryption();
        settings.Lock();
    }
    return true;
}

TqzKeptEncryption TqzPDFDecrypt::KeptEncryption() const
{
    TqzKeptEncryption kept;
    kept.Version = Version;
    kept.Revision = Revision;
    kept.KeyBytes = KeyBytes;
    kept.EncryptMetadata = EncryptMetadata;
    kept.PermissionValue = PermissionValueOfBytes();
    kept.FileId.assign(FileIdBytes.begin(), FileIdBytes.end());
    kept.FileKey = std::string(textOf(FileKey, KeyBytes));
    kept.KeyValues = KeyValues;
    return kept;
}

int32_t TqzPDFDecrypt::PermissionValueOfBytes() const
{
    // Each byte is widened to unsigned before shifting, so that the top byte does not shift into a
    // sign bit. D4 FF FF FF gives -44.
    return static_cast<int32_t>(uint32_t{PermissionBytes[0]} | uint32_t{PermissionBytes[1]} << 8 |
                                uint32_t{PermissionBytes[2]} << 16 | uint32_t{PermissionBytes[3]} << 24);
}

void TqzPDFDecrypt::DecryptNamingObject(TqzCryptMethod method, std::string& data, int32_t objectNumber,
                                        int32_t generation) const
{
    try {
        DecryptInPlace(method, data, objectNumber, generation);
    } catch (const EAESDataError& error) {
        // Only AES data errors are reworded; other exceptions pass through unchanged.
        throw EAESDataError(qz::Format("Object %s %s: %s", {std::to_string(objectNumber), std::to_string(generation),
                                                             error.what()}));
    }
}

void TqzPDFDecrypt::DecryptString(std::string& data, int32_t objectNumber, int32_t generation)
{
    DecryptNamingObject(Filters.Strings, data, objectNumber, generation);
}

void TqzPDFDecrypt::DecryptStream(TMemoryStream& data, TqzPDFDictObject* dictionary, int32_t objectNumber,
                                  int32_t generation)
{
    // A stream's dictionary can select its own filter; without a dictionary the file's default for
    // streams applies.
    const TqzCryptMethod method = dictionary != nullptr ? Filters.ForStream(*dictionary) : Filters.Streams;
    // The bytes are taken out and put back, not copied, so they are decrypted where they lie.
    std::string bytes = data.TakeBytes();
    DecryptNamingObject(method, bytes, objectNumber, generation);
    data.Assign(std::move(bytes));
}
