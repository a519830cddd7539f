#include "qzPDFDecrypt.h"

#include "Exception.h"
#include "NumberText.h"
#include "qzPDFObjects.h"
#include "SecureRandom.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

constexpr int kMinKeyBits = 40;
constexpr int kMaxKeyBits = 128;
constexpr int kBitsPerByte = 8;
constexpr int64_t kLargestSmallPermission = 65535;
constexpr size_t kUserKeyCheckedBytesRevision3 = 16;

// The generated owner password of a file opened with its user password: a fixed prefix, the
// local date and time, and a random number below 2^31 - 1.
constexpr std::string_view kGeneratedOwnerPrefix = "BrevAuto";
constexpr uint32_t kGeneratedNumberLimit = 2'147'483'647;

const TqzPDFObject* entry(const TqzPDFDictObject& dict, std::string_view key)
{
    return dict.Lookup(key);
}

std::optional<int64_t> integerEntry(const TqzPDFDictObject& dict, std::string_view key)
{
    const TqzPDFObject* value = entry(dict, key);
    if (const auto* integer = qz::KindCast<TqzPDFIntegerObject>(value))
        return integer->Value;
    if (const auto* integer = qz::KindCast<TqzPDFInt64Object>(value))
        return integer->Value;
    return std::nullopt;
}

std::string nameEntry(const TqzPDFDictObject& dict, std::string_view key)
{
    const auto* name = qz::KindCast<TqzPDFNameObject>(entry(dict, key));
    return name != nullptr ? name->Name : std::string();
}

// How a /V 4 or /V 5 file encrypts its streams: the method of its default stream filter.
std::string cryptFilterMethod(const TqzPDFDictObject& encrypt)
{
    const auto* filters = qz::KindCast<TqzPDFDictObject>(entry(encrypt, "/CF"));
    const std::string streamFilter = nameEntry(encrypt, "/StmF");
    const auto* filter = filters != nullptr && !streamFilter.empty()
                             ? qz::KindCast<TqzPDFDictObject>(filters->Lookup(streamFilter))
                             : nullptr;
    return filter != nullptr ? nameEntry(*filter, "/CFM") : std::string();
}

std::string methodName(const TqzPDFDictObject& encrypt, int64_t version, int64_t revision)
{
    const int64_t keyBits = integerEntry(encrypt, "/Length").value_or(kMinKeyBits);
    const std::string method = cryptFilterMethod(encrypt);
    if (version == 5 || method == "/AESV3")
        return "AES-256";
    if (method == "/AESV2")
        return keyBits == 256 ? "AES-256" : "AES-128";
    if (version == 4)
        return "RC4 with crypt filters";
    if (version == 1 || version == 2)
        return "RC4 at revision " + std::to_string(revision);
    return "an unknown method";
}

std::string localTimeDigits()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char digits[16];
    std::strftime(digits, sizeof digits, "%Y%m%d%H%M%S", &local);
    return digits;
}

std::string generatedOwnerPassword()
{
    return std::string(kGeneratedOwnerPrefix) + localTimeDigits() +
           std::to_string(qz::SecureRandomBelow(kGeneratedNumberLimit));
}

// A key value of up to 32 bytes from its string text: hexadecimal digits decoded, the bytes of a
// literal string as they are (the parser resolved their escapes).
TqzKeyBlock keyBlockOf(std::string_view text)
{
    const std::string_view inside = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
    const std::string bytes = text.front() == '<' && text.back() == '>' ? HexToBytes(inside) : std::string(inside);
    TqzKeyBlock block{};
    std::memcpy(block.data(), bytes.data(), std::min(bytes.size(), block.size()));
    return block;
}

}  // namespace

namespace qz {

void CheckEncryptionSupported(const TqzPDFDictObject& encrypt)
{
    const std::string handler = nameEntry(encrypt, "/Filter");
    if (handler != "/Standard")
        throw EUnsupportedEncryption(
            Format("Unsupported encryption: security handler %s.", {handler.empty() ? "(none)" : handler}));
    const int64_t version = integerEntry(encrypt, "/V").value_or(0);
    const int64_t revision = integerEntry(encrypt, "/R").value_or(0);
    if ((version == 1 || version == 2) && (revision == 2 || revision == 3))
        return;
    throw EUnsupportedEncryption(Format("Unsupported encryption: %s (/V %s /R %s).",
                                        {methodName(encrypt, version, revision), std::to_string(version),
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
    OwnerKey = keyBlockOf(text);
}

void TqzPDFDecrypt::SetUserKey(std::string_view text)
{
    if (text.empty())
        throw Exception("Invalid User Key.");
    UserKey = keyBlockOf(text);
}

void TqzPDFDecrypt::SetPermissionValue(int64_t value)
{
    const bool highBytesSet = value < 0 || value > kLargestSmallPermission;
    PermissionBytes[0] = static_cast<uint8_t>(value);
    PermissionBytes[1] = static_cast<uint8_t>(value >> 8);
    PermissionBytes[2] = highBytesSet ? 0xFF : 0x00;
    PermissionBytes[3] = highBytesSet ? 0xFF : 0x00;
}

void TqzPDFDecrypt::SetAlgorithm(int revision, int keyLengthBits)
{
    if (keyLengthBits < kMinKeyBits || keyLengthBits > kMaxKeyBits || keyLengthBits % kBitsPerByte != 0)
        throw EUnsupportedEncryption(
            qz::Format("Unsupported encryption: RC4 key of %s bits.", {std::to_string(keyLengthBits)}));
    Revision = revision;
    KeyBytes = static_cast<size_t>(keyLengthBits / kBitsPerByte);
    // A save never weakens the key nor drops a permission that revision 3 can withhold.
    Level = Revision >= 3 || KeyBytes > qz::KeyBytesOf(el40bit) ? el128bit : el40bit;
}

bool TqzPDFDecrypt::AuthenticateUser(const TqzKeyBlock& paddedUser)
{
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
    TqzKeyBlock paddedUser = OwnerKey;
    CipherRounds(paddedUser, paddedUser.size(), OwnerCipherKey(PadPassword(password)), true);
    if (!AuthenticateUser(paddedUser))
        return std::nullopt;
    // The user password ends where the padding string begins.
    const TqzKeyBlock& padding = PaddingString();
    size_t length = paddedUser.size();
    for (size_t i = 0; i + 1 < paddedUser.size(); ++i) {
        if (paddedUser[i] == padding[0] && paddedUser[i + 1] == padding[1]) {
            length = i;
            break;
        }
    }
    return std::string(reinterpret_cast<const char*>(paddedUser.data()), length);
}

bool TqzPDFDecrypt::CheckPassword(TqzPDFEncryptionSettings& settings, std::string_view password)
{
    std::optional<std::string> userPassword = AuthenticateOwner(password);
    OpenedAsOwner = userPassword.has_value();
    if (!OpenedAsOwner) {
        if (!AuthenticateUser(PadPassword(password)))
            return false;
        userPassword = std::string(password);
    }
    // The owner keeps the file's permissions too, so that a save does not widen them.
    const uint32_t value = uint32_t{PermissionBytes[0]} | uint32_t{PermissionBytes[1]} << 8;
    Permissions = qz::PermissionsOfValue(value, Revision);

    settings.FEnabled = true;
    settings.FLevel = Level;
    settings.FUserPassword = std::move(*userPassword);
    settings.FUserPermissions = Permissions;
    if (OpenedAsOwner) {
        settings.FOwnerPassword = std::string(password);
    } else {
        settings.FOwnerPassword = generatedOwnerPassword();
        settings.Lock();
    }
    return true;
}

void TqzPDFDecrypt::DecryptString(std::string& data, int32_t objectNumber, int32_t generation)
{
    CryptObjectData(reinterpret_cast<uint8_t*>(data.data()), data.size(), objectNumber, generation);
}

void TqzPDFDecrypt::DecryptStream(TMemoryStream& data, int32_t objectNumber, int32_t generation)
{
    CryptObjectData(reinterpret_cast<uint8_t*>(data.Memory()), static_cast<size_t>(data.Length()), objectNumber,
                    generation);
}
