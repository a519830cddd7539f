/*
 * Derives the keys of revisions 2 to 4 from padded passwords by MD5 and sends object data through
 * the cipher that a TqzCryptMethod selects. The derivations read Revision, KeyBytes, OwnerKey,
 * FileIdBytes and EncryptMetadata from the object, so these must be set before ComputeFileKey, and
 * FileKey before object data is encrypted or decrypted. RC4 and AESV2 data get a key per object
 * from ObjectKey, while AESV3 uses the file key directly. AppendEncrypted and DecryptInPlace take
 * whole buffers; EncryptingStage encrypts data that comes in pieces.
 */
#include "qzPDFCrypt.h"

#include "qzAES.h"
#include "qzRC4.h"

#include <algorithm>
#include <cstring>

namespace {

// The password padding string of the standard security handler.
constexpr TqzKeyBlock kPasswordPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A,
};

constexpr size_t k40BitKeyBytes = 5;
constexpr size_t k128BitKeyBytes = 16;
constexpr size_t k256BitKeyBytes = 32;
constexpr int kRehashCount = 50;
constexpr uint8_t kCipherRoundCount = 20;
constexpr size_t kUserKeyCheckedBytes = 16;  // revision 3 fills only the first half of /U
constexpr size_t kObjectNumberBytes = 3;
constexpr size_t kGenerationBytes = 2;
constexpr size_t kObjectKeyExtraBytes = kObjectNumberBytes + kGenerationBytes;
// Appended to the object numbers when the object key is for AES-128.
constexpr std::string_view kAESKeySalt = "sAlT";
// Entered into the file key of revision 4 when the metadata stays in the clear.
constexpr std::string_view kClearMetadataMark = "\xFF\xFF\xFF\xFF";

struct PermissionBit {
    TqzUserPermissionsType Member;
    uint32_t Bit;
    bool Extended;  // revision 3 and later only
};

constexpr PermissionBit kPermissionBits[] = {
    {AllowCopy, 0x10, false},         {AllowModify, 0x08, false},       {AllowPrint, 0x04, false},
    {AllowAnnotation, 0x20, false},   {AllowFormFill, 0x100, true},     {AllowAccessibility, 0x200, true},
    {AllowDocAssembly, 0x400, true},  {AllowHighResPrint, 0x800, true},
};

// Every bit that a revision leaves reserved is set; the permission bits start clear.
constexpr uint32_t kRevision2Base = 0xFFFFFFC0;
// The bits 0xF00 are clear here but set in the revision 2 base, because the extended permissions
// 0x100 to 0x800 lie there.
constexpr uint32_t kRevision3Base = 0xFFFFF0C0;

// The view owns nothing, so the bytes must outlive its use.
std::string_view asText(const uint8_t* bytes, size_t count)
{
    return qz::BytesView(bytes, count);
}

}  // namespace

namespace qz {

int32_t PermissionValue(TqzUserPermissions permissions, int revision)
{
    // Print alone gives 0xFFFFFFC4 (-60) at revision 2 and 0xFFFFF0C4 (-3900) at revision 3.
    uint32_t value = revision == 2 ? kRevision2Base : kRevision3Base;
    for (const PermissionBit& entry : kPermissionBits) {
        // Their bits are already set in the revision 2 base as reserved bits.
        if (entry.Extended && revision == 2)
            continue;
        if (!permissions.Contains(entry.Member))
            continue;
        if (entry.Member == AllowHighResPrint && !permissions.Contains(AllowPrint))
            continue;
        value |= entry.Bit;
    }
    return static_cast<int32_t>(value);
}

TqzUserPermissions PermissionsOfValue(uint32_t value, int revision)
{
    // Starts from everything granted and takes away what has a clear bit, so the extended entries
    // skipped at revision 2 stay granted.
    auto permissions = TqzUserPermissions::FromBits(TqzPDFEncryptionSettings::kAllPermissions);
    for (const PermissionBit& entry : kPermissionBits) {
        if (entry.Extended && revision == 2)
            continue;
        if ((value & entry.Bit) == 0)
            permissions.Exclude(entry.Member);
    }
    return permissions;
}

}  // namespace qz

namespace qz {

LevelTraits TraitsOf(TqzPDFEncryptionLevel level)
{
    switch (level) {
    case el40bit:
        // The values stand in the order /V, /R, key length in bytes, cipher.
        return {1, 2, k40BitKeyBytes, TqzCryptMethod::RC4};
    case el128bit:
        return {2, 3, k128BitKeyBytes, TqzCryptMethod::RC4};
    case el128bitAES:
        return {4, 4, k128BitKeyBytes, TqzCryptMethod::AESV2};
    case el256bitAES:
        return {5, 6, k256BitKeyBytes, TqzCryptMethod::AESV3};
    case el256bitAESRevision5:
        return {5, 5, k256BitKeyBytes, TqzCryptMethod::AESV3};
    }
    // Reached only by a value outside the enumeration, since each case returns.
    throw Exception("Unknown encryption level");
}

}  // namespace qz

void TqzBasePDFCrypt::SetLevel(TqzPDFEncryptionLevel level)
{
    // Looked up before any field changes, so an unknown level throws and leaves the object as it
    // was. The cipher in traits.Method is not stored; callers pass a method with each piece of
    // data.
    const qz::LevelTraits traits = qz::TraitsOf(level);
    Level = level;
    Version = traits.Version;
    Revision = traits.Revision;
    KeyBytes = traits.KeyBytes;
}

TqzKeyBlock TqzBasePDFCrypt::PadPassword(std::string_view password)
{
    TqzKeyBlock padded{};
    const size_t taken = std::min(password.size(), padded.size());
    std::memcpy(padded.data(), password.data(), taken);
    // The padding is taken from its own start: a 5-byte password is followed by the first 27
    // padding bytes, one of 32 bytes or more by none, and an empty one becomes the padding string
    // itself.
    std::copy_n(kPasswordPadding.begin(), padded.size() - taken, padded.begin() + static_cast<ptrdiff_t>(taken));
    return padded;
}

TqzMD5Digest TqzBasePDFCrypt::RehashedDigest(TqzMD5Digest digest) const
{
    if (Revision >= 3) {
        // KeyBytes must not exceed 16 here, the size of the digest. With a 5-byte key each pass
        // hashes just the first 5 bytes of the previous digest.
        for (int i = 0; i < kRehashCount; ++i)
            digest = qz::MD5Of({asText(digest.data(), KeyBytes)});
    }
    return digest;
}

qz::FileKeyBytes TqzBasePDFCrypt::ComputeFileKey(const TqzKeyBlock& paddedUser,
                                                 const std::array<uint8_t, 4>& permissionBytes) const
{
    // The order of the parts is fixed by the algorithm, and a different one gives another key.
    // OwnerKey must already hold the final /O value. The empty view adds nothing to the hash, so
    // the mark counts only at revision 4 and later with clear metadata.
    const TqzMD5Digest digest = RehashedDigest(qz::MD5Of({
        asText(paddedUser.data(), paddedUser.size()),
        asText(OwnerKey.data(), OwnerKey.size()),
        asText(permissionBytes.data(), permissionBytes.size()),
        asText(FileIdBytes.data(), FileIdBytes.size()),
        Revision >= 4 && !EncryptMetadata ? kClearMetadataMark : std::string_view(),
    }));
    qz::FileKeyBytes key{};
    // The key is cut from a 16-byte digest, so this cannot yield the 32-byte key of AES-256. Bytes
    // past KeyBytes stay zero.
    std::copy_n(digest.begin(), KeyBytes, key.begin());
    return key;
}

void TqzBasePDFCrypt::CipherRounds(TqzKeyBlock& block, size_t blockBytes, const qz::FileKeyBytes& key,
                                   bool decrypting) const
{
    if (Revision < 3) {
        qz::RC4InPlace(key.data(), KeyBytes, block.data(), blockBytes);
        return;
    }
    for (uint8_t round = 0; round < kCipherRoundCount; ++round) {
        // Encrypting counts 0 to 19 and decrypting 19 to 0. With x = 3 a key byte 0x5A becomes
        // 0x59; with x = 0 the key is used unchanged.
        const uint8_t x = decrypting ? static_cast<uint8_t>(kCipherRoundCount - 1 - round) : round;
        qz::FileKeyBytes roundKey{};
        for (size_t i = 0; i < KeyBytes; ++i)
            roundKey[i] = key[i] ^ x;
        qz::RC4InPlace(roundKey.data(), KeyBytes, block.data(), blockBytes);
    }
}

TqzKeyBlock TqzBasePDFCrypt::ComputeUserKey(const qz::FileKeyBytes& fileKey) const
{
    if (Revision < 3) {
        // Revision 2 encrypts the padding string itself, so all 32 bytes of the result depend on
        // the key.
        TqzKeyBlock userKey = kPasswordPadding;
        CipherRounds(userKey, userKey.size(), fileKey, false);
        return userKey;
    }
    const TqzMD5Digest digest = qz::MD5Of({
        asText(kPasswordPadding.data(), kPasswordPadding.size()),
        asText(FileIdBytes.data(), FileIdBytes.size()),
    });
    TqzKeyBlock userKey{};
    std::copy(digest.begin(), digest.end(), userKey.begin());
    // Only the 16 digest bytes are encrypted and the other 16 stay zero, so a comparison with a
    // file's /U should cover kUserKeyCheckedBytes at these revisions.
    CipherRounds(userKey, kUserKeyCheckedBytes, fileKey, false);
    return userKey;
}

qz::FileKeyBytes TqzBasePDFCrypt::OwnerCipherKey(const TqzKeyBlock& paddedOwner) const
{
    // The file identifier does not enter here, so the key depends only on the password, Revision
    // and KeyBytes.
    const TqzMD5Digest digest = RehashedDigest(qz::MD5Of({asText(paddedOwner.data(), paddedOwner.size())}));
    qz::FileKeyBytes key{};
    std::copy_n(digest.begin(), KeyBytes, key.begin());
    return key;
}

TqzMD5Digest TqzBasePDFCrypt::ObjectKey(int32_t objectNumber, int32_t generation, bool forAES) const
{
    uint8_t numbers[kObjectKeyExtraBytes];
    // Low byte first: object 300 (0x12C) gives 2C 01 00. Only the low 24 bits of the number and
    // the low 16 of the generation enter the key.
    for (size_t i = 0; i < kObjectNumberBytes; ++i)
        numbers[i] = static_cast<uint8_t>(static_cast<uint32_t>(objectNumber) >> (8 * i));
    for (size_t i = 0; i < kGenerationBytes; ++i)
        numbers[kObjectNumberBytes + i] = static_cast<uint8_t>(static_cast<uint32_t>(generation) >> (8 * i));
    return qz::MD5Of({asText(FileKey.data(), KeyBytes), asText(numbers, sizeof numbers),
                      forAES ? kAESKeySalt : std::string_view()});
}

size_t TqzBasePDFCrypt::ObjectKeyBytes() const
{
    // The five number bytes lengthen the key up to the digest size: a 5-byte file key gives 10
    // bytes, a 16-byte one would give 21 and is held at 16.
    return std::min(KeyBytes + kObjectKeyExtraBytes, sizeof(TqzMD5Digest));
}

void TqzBasePDFCrypt::CryptObjectData(uint8_t* data, size_t count, int32_t objectNumber, int32_t generation) const
{
    // Each call starts the RC4 key stream anew, so the data of one object must come in a single
    // call; pieces go through EncryptingStage.
    const TqzMD5Digest key = ObjectKey(objectNumber, generation, false);
    qz::RC4InPlace(key.data(), ObjectKeyBytes(), data, count);
}

std::string_view TqzBasePDFCrypt::AESKeyOf(TqzCryptMethod method, int32_t objectNumber, int32_t generation,
                                           TqzMD5Digest& objectKey) const
{
    if (method == TqzCryptMethod::AESV3)
        return asText(FileKey.data(), KeyBytes);
    // The returned view points into objectKey, so the caller supplies that storage and must keep
    // it alive while the view is in use. For AESV3 the view points into FileKey and objectKey is
    // left untouched.
    objectKey = ObjectKey(objectNumber, generation, true);
    return asText(objectKey.data(), ObjectKeyBytes());
}

void TqzBasePDFCrypt::AppendEncrypted(TqzCryptMethod method, std::string_view data, int32_t objectNumber,
                                      int32_t generation, std::string& out) const
{
    switch (method) {
    case TqzCryptMethod::Identity:
        out += data;
        return;
    case TqzCryptMethod::RC4: {
        // An offset rather than a pointer, because appending may move the string's memory. Only
        // the bytes from start on are encrypted; what out held before stays as it is.
        const size_t start = out.size();
        out += data;
        CryptObjectData(reinterpret_cast<uint8_t*>(out.data() + start), data.size(), objectNumber, generation);
        return;
    }
    case TqzCryptMethod::AESV2:
    case TqzCryptMethod::AESV3: {
        TqzMD5Digest objectKey{};
        FAES.EncryptWithIV(AESKeyOf(method, objectNumber, generation, objectKey), data, out);
        return;
    }
    }
}

namespace {

// Lets callers write through a stage whether or not the data is encrypted.
class IdentityStage final : public qz::TStage {
public:
    explicit IdentityStage(qz::TStage& next) : FNext(next) {}
    void Write(std::string_view data) override { FNext.Write(data); }
    void Finish() override { FNext.Finish(); }

private:
    qz::TStage& FNext;
};

// Keeps one RC4 state across Write calls, so the key stream runs on from piece to piece and the
// result equals encrypting the data in one go.
class RC4Stage final : public qz::TStage {
public:
    RC4Stage(const TqzMD5Digest& key, size_t keyBytes, qz::TStage& next) : FNext(next)
    {
        RC4Setup(FState, key.data(), keyBytes);
    }
    void Write(std::string_view data) override
    {
        // The incoming view is read-only, so the piece is copied and encrypted in the copy.
        FPiece.assign(data);
        auto* bytes = reinterpret_cast<uint8_t*>(FPiece.data());
        RC4Apply(FState, bytes, bytes, FPiece.size());
        FNext.Write(FPiece);
    }
    void Finish() override { FNext.Finish(); }

private:
    qz::TStage& FNext;
    TqzRC4State FState;
    std::string FPiece;
};

class AESStage final : public qz::TStage {
public:
    AESStage(qz::AESCipher& cipher, std::string_view key, qz::TStage& next) : FCipher(cipher), FNext(next)
    {
        // Whatever this leaves in FPiece goes out with the first Write or, for empty data, with
        // Finish.
        FCipher.BeginPieces(key, FPiece);
    }
    void Write(std::string_view data) override
    {
        FCipher.AppendPiece(data, FPiece);
        Pass();
    }
    void Finish() override
    {
        // The cipher's last output must reach the next stage before that stage is told to finish.
        FCipher.EndPieces(FPiece);
        Pass();
        FNext.Finish();
    }

private:
    void Pass()
    {
        // A piece that yields no output is not passed on.
        if (!FPiece.empty())
            FNext.Write(FPiece);
        FPiece.clear();
    }

    // Borrowed from the crypt object, which must therefore outlive the stage.
    qz::AESCipher& FCipher;
    qz::TStage& FNext;
    std::string FPiece;
};

}  // namespace

std::unique_ptr<qz::TStage> TqzBasePDFCrypt::EncryptingStage(TqzCryptMethod method, int32_t objectNumber,
                                                             int32_t generation, qz::TStage& next) const
{
    switch (method) {
    case TqzCryptMethod::Identity:
        break;
    case TqzCryptMethod::RC4:
        // The stage keeps a reference to next, so next must outlive it. The key is a temporary
        // that the constructor uses up in RC4Setup.
        return std::make_unique<RC4Stage>(ObjectKey(objectNumber, generation, false), ObjectKeyBytes(), next);
    case TqzCryptMethod::AESV2:
    case TqzCryptMethod::AESV3: {
        TqzMD5Digest objectKey{};
        // The key view is valid only until this function returns, so the stage passes it to the
        // cipher in its constructor and does not store it.
        return std::make_unique<AESStage>(FAES, AESKeyOf(method, objectNumber, generation, objectKey), next);
    }
    }
    return std::make_unique<IdentityStage>(next);
}

size_t TqzBasePDFCrypt::EncryptedSize(TqzCryptMethod method, size_t plainBytes)
{
    const bool aes = method == TqzCryptMethod::AESV2 || method == TqzCryptMethod::AESV3;
    // Needs no key, so a length can be worked out before anything is encrypted.
    return aes ? qz::AESEncryptedSize(plainBytes) : plainBytes;
}

void TqzBasePDFCrypt::DecryptInPlace(TqzCryptMethod method, std::string& data, int32_t objectNumber,
                                     int32_t generation) const
{
    switch (method) {
    case TqzCryptMethod::Identity:
        return;
    case TqzCryptMethod::RC4:
        // RC4 is its own inverse, so this is the same call that encrypts, and the length stays the
        // same.
        CryptObjectData(reinterpret_cast<uint8_t*>(data.data()), data.size(), objectNumber, generation);
        return;
    case TqzCryptMethod::AESV2:
    case TqzCryptMethod::AESV3: {
        TqzMD5Digest objectKey{};
        // Takes the string itself rather than a pointer and count, because the IV and padding are
        // dropped and the data gets shorter.
        FAES.DecryptWithIV(AESKeyOf(method, objectNumber, generation, objectKey), data);
        return;
    }
    }
}

const TqzKeyBlock& TqzBasePDFCrypt::PaddingString()
{
    return kPasswordPadding;
}

TqzKeyBlock TqzBasePDFCrypt::KeyBlockOf(std::string_view bytes)
{
    TqzKeyBlock block{};
    // Unlike PadPassword this fills up with zeros, not the padding string; of a 48-byte value the
    // last 16 bytes are dropped.
    std::memcpy(block.data(), bytes.data(), std::min(bytes.size(), block.size()));
    return block;
}
