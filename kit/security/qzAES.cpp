#include "qzAES.h"

#include "SecureRandom.h"

#include <openssl/evp.h>

#include <memory>

namespace {

struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

constexpr size_t kKey128Bytes = 16;
constexpr size_t kKey256Bytes = 32;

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

// One pass of libcrypto over input; padded selects PKCS#5 padding. False when the final block
// does not unpad.
bool runCipher(const EVP_CIPHER* cipher, std::string_view key, const unsigned char* iv, std::string_view input,
               bool encrypting, bool padded, std::string& output)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, bytesOf(key), iv, encrypting ? 1 : 0) != 1)
        throw Exception("AES: the cipher could not be set up");
    EVP_CIPHER_CTX_set_padding(context.get(), padded ? 1 : 0);
    output.resize(input.size() + qz::kAESBlockBytes);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    if (EVP_CipherUpdate(context.get(), out, &written, bytesOf(input), static_cast<int>(input.size())) != 1)
        throw Exception("AES: the cipher failed");
    int finalBytes = 0;
    const bool finished = EVP_CipherFinal_ex(context.get(), out + written, &finalBytes) == 1;
    output.resize(finished ? static_cast<size_t>(written + finalBytes) : 0);
    return finished;
}

void requireWholeBlocks(std::string_view data)
{
    if (data.size() % qz::kAESBlockBytes != 0)
        throw EAESDataError("AES data is not a whole number of blocks");
}

}  // namespace

namespace qz {

std::string AESEncryptWithIV(std::string_view key, std::string_view plain)
{
    std::string iv(kAESBlockBytes, '\0');
    SecureRandomBytes(iv.data(), iv.size());
    std::string cipherText;
    runCipher(cipherFor(key, true), key, bytesOf(iv), plain, true, true, cipherText);
    return iv + cipherText;
}

std::string AESDecryptWithIV(std::string_view key, std::string_view data)
{
    requireWholeBlocks(data);
    if (data.size() == kAESBlockBytes)
        return {};
    if (data.empty())
        throw EAESDataError("AES data has no IV");
    std::string plain;
    if (!runCipher(cipherFor(key, true), key, bytesOf(data), data.substr(kAESBlockBytes), false, true, plain))
        throw EAESDataError("AES padding is damaged");
    return plain;
}

std::string AESCBCUnpadded(std::string_view key, std::string_view iv, std::string_view data, bool encrypting)
{
    requireWholeBlocks(data);
    std::string output;
    runCipher(cipherFor(key, true), key, bytesOf(iv), data, encrypting, false, output);
    return output;
}

std::string AESBlock(std::string_view key, std::string_view block, bool encrypting)
{
    requireWholeBlocks(block);
    std::string output;
    runCipher(cipherFor(key, false), key, nullptr, block, encrypting, false, output);
    return output;
}

}  // namespace qz
