/*
 * Runs AES through libcrypto in two ways. AESCipher keeps one context for many messages: each
 * encryption draws an IV with NextIV, writes it to the output and hands it to Start. That context
 * also holds the state of the message in progress, so BeginPieces, AppendPiece and EndPieces must
 * run in that order, with no other message of the same object between them. The free functions set
 * up a context of their own per call and add no padding.
 */
#include "qzAES.h"

#include "SecureRandom.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace {

struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

constexpr size_t kKey128Bytes = 16;
constexpr size_t kKey256Bytes = 32;

// The key's length alone picks AES-128 or AES-256, and chained picks CBC over ECB. A key of
// another length throws before libcrypto sees it.
const EVP_CIPHER* cipherFor(std::string_view key, bool chained)
{
    if (key.size() == kKey128Bytes)
        return chained ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    if (key.size() == kKey256Bytes)
        return chained ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    throw Exception("AES: invalid key length");
}

const unsigned char* bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* bytesOf(std::string& text)
{
    return reinterpret_cast<unsigned char*>(text.data());
}

[[noreturn]] void raiseSetUpFailure()
{
    throw Exception("AES: the cipher could not be set up");
}

[[noreturn]] void raiseCipherFailure()
{
    throw Exception("AES: the cipher failed");
}

// One unpadded pass of libcrypto over input, which is whole blocks.
std::string runUnpadded(const EVP_CIPHER* cipher, std::string_view key, const unsigned char* iv,
                        std::string_view input, bool encrypting)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, bytesOf(key), iv, encrypting ? 1 : 0) != 1)
        raiseSetUpFailure();
    // With padding off, the update gives out every whole block at once, so output needs exactly
    // input.size() bytes and no final call follows.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    std::string output(input.size(), '\0');
    int written = 0;
    if (EVP_CipherUpdate(context.get(), bytesOf(output), &written, bytesOf(input), static_cast<int>(input.size())) != 1)
        raiseCipherFailure();
    return output;
}

void requireWholeBlocks(std::string_view data)
{
    if (data.size() % qz::kAESBlockBytes != 0)
        throw EAESDataError("AES data is not a whole number of blocks");
}

}  // namespace

namespace qz {

// 0 or 15 plain bytes give 32, and 16 give 48.
size_t AESEncryptedSize(size_t plainBytes)
{
    // Padding always adds, a whole block when plain is whole blocks.
    return kAESBlockBytes + (plainBytes / kAESBlockBytes + 1) * kAESBlockBytes;
}

AESCipher::AESCipher() : FContext(EVP_CIPHER_CTX_new())
{
    if (FContext == nullptr)
        raiseSetUpFailure();
}

AESCipher::~AESCipher()
{
    EVP_CIPHER_CTX_free(FContext);
}

void AESCipher::Start(std::string_view key, const unsigned char* iv, bool encrypting)
{
    const int direction = encrypting ? 1 : 0;
    if (direction == FDirection && key == FKey) {
        // Only the IV and the message state are new; the key schedule stays.
        if (EVP_CipherInit_ex(FContext, nullptr, nullptr, nullptr, iv, direction) != 1)
            raiseSetUpFailure();
        return;
    }
    // Marked as having no key until the set-up succeeds, so that after a throw the next call
    // cannot take the short path with a half-set context.
    FDirection = -1;
    if (EVP_CipherInit_ex(FContext, cipherFor(key, true), nullptr, bytesOf(key), iv, direction) != 1)
        raiseSetUpFailure();
    EVP_CIPHER_CTX_set_padding(FContext, 1);
    FKey.assign(key);
    FDirection = direction;
}

void AESCipher::NextIV(unsigned char* iv)
{
    // FRandomUsed starts at the buffer's end, so the first call fills it. It grows by 16 over 1024
    // bytes and so meets the size exactly; the 65th call refills.
    if (FRandomUsed == FRandom.size()) {
        SecureRandomBytes(FRandom.data(), FRandom.size());
        FRandomUsed = 0;
    }
    std::memcpy(iv, FRandom.data() + FRandomUsed, kAESBlockBytes);
    FRandomUsed += kAESBlockBytes;
}

void AESCipher::EncryptWithIV(std::string_view key, std::string_view plain, std::string& out)
{
    const size_t start = out.size();
    out.resize(start + AESEncryptedSize(plain.size()));
    // Pointers into out are taken only after the resize, which may move its storage.
    unsigned char* iv = bytesOf(out) + start;
    NextIV(iv);
    Start(key, iv, true);
    unsigned char* cipherText = iv + kAESBlockBytes;
    int written = 0;
    int finalBytes = 0;
    // For 20 plain bytes out has grown by 48: 16 for the IV, 16 from the update and 16 from the
    // final call, which pads the 4 bytes left.
    if (EVP_CipherUpdate(FContext, cipherText, &written, bytesOf(plain), static_cast<int>(plain.size())) != 1 ||
        EVP_CipherFinal_ex(FContext, cipherText + written, &finalBytes) != 1)
        raiseCipherFailure();
}

void AESCipher::BeginPieces(std::string_view key, std::string& out)
{
    const size_t start = out.size();
    out.resize(start + kAESBlockBytes);
    unsigned char* iv = bytesOf(out) + start;
    NextIV(iv);
    Start(key, iv, true);
}

void AESCipher::AppendPiece(std::string_view plain, std::string& out)
{
    const size_t start = out.size();
    // The context may hold up to 15 bytes of earlier pieces, so a piece can yield more than its
    // own size. Two pieces of 10 bytes yield 0 and then 16, with 4 held back.
    out.resize(start + plain.size() + kAESBlockBytes);
    int written = 0;
    if (EVP_CipherUpdate(FContext, bytesOf(out) + start, &written, bytesOf(plain), static_cast<int>(plain.size())) != 1)
        raiseCipherFailure();
    out.resize(start + static_cast<size_t>(written));
}

void AESCipher::EndPieces(std::string& out)
{
    const size_t start = out.size();
    // The held bytes and their padding fill exactly one block; with nothing held, the block is all
    // padding.
    out.resize(start + kAESBlockBytes);
    int finalBytes = 0;
    if (EVP_CipherFinal_ex(FContext, bytesOf(out) + start, &finalBytes) != 1)
        raiseCipherFailure();
    out.resize(start + static_cast<size_t>(finalBytes));
}

void AESCipher::DecryptWithIV(std::string_view key, std::string& data)
{
    requireWholeBlocks(data);
    if (data.empty())
        throw EAESDataError("AES data has no IV");
    if (data.size() == kAESBlockBytes) {
        data.clear();
        return;
    }
    Start(key, bytesOf(data), false);
    // Each block is decrypted where it lies, so the data is never copied to a second buffer.
    unsigned char* body = bytesOf(data) + kAESBlockBytes;
    int written = 0;
    // The update keeps back the last block until its padding can be checked: a 32-byte body gives
    // 16 bytes here and 0 to 15 from the final call.
    if (EVP_CipherUpdate(FContext, body, &written, body, static_cast<int>(data.size() - kAESBlockBytes)) != 1)
        raiseCipherFailure();
    int finalBytes = 0;
    // The body has been overwritten by now, so after this throw data no longer holds the
    // ciphertext.
    if (EVP_CipherFinal_ex(FContext, body + written, &finalBytes) != 1)
        throw EAESDataError("AES padding is damaged");
    data.erase(0, kAESBlockBytes);
    data.resize(static_cast<size_t>(written + finalBytes));
}

std::string AESCBCUnpadded(std::string_view key, std::string_view iv, std::string_view data, bool encrypting)
{
    requireWholeBlocks(data);
    return runUnpadded(cipherFor(key, true), key, bytesOf(iv), data, encrypting);
}

std::string AESBlock(std::string_view key, std::string_view block, bool encrypting)
{
    requireWholeBlocks(block);
    return runUnpadded(cipherFor(key, false), key, nullptr, block, encrypting);
}

}  // namespace qz
