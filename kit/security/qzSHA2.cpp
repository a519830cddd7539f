/*
 * A libcrypto digest context is fed the parts one after another, so the caller need not join them
 * first. The bit count picks the algorithm and the length of the result, and failures surface as
 * Exception.
 */
#include "qzSHA2.h"

#include "Exception.h"

#include <openssl/evp.h>

#include <memory>

namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

const EVP_MD* digestFor(size_t bits)
{
    switch (bits) {
    case 256:
        return EVP_sha256();
    case 384:
        return EVP_sha384();
    case 512:
        return EVP_sha512();
    default:
        throw Exception("SHA-2: unknown digest size");
    }
}

}  // namespace

namespace qz {

std::string SHA2Of(size_t bits, std::initializer_list<std::string_view> parts)
{
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    // digestFor throws for an unknown size; the unique_ptr already owns the context and frees it
    // then.
    if (!context || EVP_DigestInit_ex(context.get(), digestFor(bits), nullptr) != 1)
        throw Exception("SHA-2: the digest could not be set up");
    for (std::string_view part : parts) {
        // An empty view may hold a null pointer, so it is skipped; it adds nothing to the digest.
        if (!part.empty() && EVP_DigestUpdate(context.get(), part.data(), part.size()) != 1)
            throw Exception("SHA-2: the digest failed");
    }
    // 256 bits give 32 bytes, 384 give 48 and 512 give 64.
    std::string digest(bits / 8, '\0');
    unsigned int written = 0;
    if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &written) != 1)
        throw Exception("SHA-2: the digest failed");
    return digest;
}

}  // namespace qz
