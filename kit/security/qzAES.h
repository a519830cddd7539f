#pragma once

// AES in the forms encrypted PDF files use, over libcrypto: CBC with the 16-byte IV in front of
// the data and PKCS#5 padding for strings and streams, CBC without padding for the key values of
// the 256-bit handler, and one ECB block for its /Perms value.

#include "Exception.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

struct evp_cipher_ctx_st;

// Encrypted data whose length or padding cannot be right; the message says which.
class EAESDataError : public Exception {
public:
    using Exception::Exception;
};

namespace qz {

constexpr size_t kAESBlockBytes = 16;

// What the cipher of strings and streams makes of plainBytes: an IV and the padded ciphertext.
size_t AESEncryptedSize(size_t plainBytes);

// The cipher of strings and streams. A document's many strings and streams mostly share one key,
// so one libcrypto context and its key schedule serve them all, and the IVs are drawn from the
// system's secure generator a batch at a time.
class AESCipher {
public:
    AESCipher();
    ~AESCipher();
    AESCipher(const AESCipher&) = delete;
    AESCipher& operator=(const AESCipher&) = delete;

    // key has 16 or 32 bytes. Appends a fresh IV and the padded ciphertext of plain to out;
    // plain must not lie in out.
    void EncryptWithIV(std::string_view key, std::string_view plain, std::string& out);
    // The same for a message that comes in pieces: BeginPieces appends a fresh IV, AppendPiece the
    // ciphertext of each piece so far, EndPieces the padded last block.
    void BeginPieces(std::string_view key, std::string& out);
    void AppendPiece(std::string_view plain, std::string& out);
    void EndPieces(std::string& out);
    // The inverse, where data lies: data becomes the plain bytes. Data of only an IV becomes
    // empty; a length that is not whole blocks or a damaged padding raises EAESDataError.
    void DecryptWithIV(std::string_view key, std::string& data);

private:
    // Starts a message at iv, setting the key up again only when it or the direction changed.
    void Start(std::string_view key, const unsigned char* iv, bool encrypting);
    void NextIV(unsigned char* iv);

    evp_cipher_ctx_st* FContext;
    std::string FKey;
    int FDirection = -1;  // 1 encrypting, 0 decrypting, -1 no key set up yet
    // 64 IVs a call to the system's generator.
    std::array<unsigned char, 64 * kAESBlockBytes> FRandom{};
    size_t FRandomUsed = FRandom.size();
};

// CBC without padding over whole blocks; iv has 16 bytes.
std::string AESCBCUnpadded(std::string_view key, std::string_view iv, std::string_view data, bool encrypting);
// One block through ECB.
std::string AESBlock(std::string_view key, std::string_view block, bool encrypting);

}  // namespace qz
