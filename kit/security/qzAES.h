#pragma once

// AES in the forms encrypted PDF files use, over libcrypto: CBC with the 16-byte IV in front of
// the data and PKCS#5 padding for strings and streams, CBC without padding for the key values of
// the 256-bit handler, and one ECB block for its /Perms value.

#include "Exception.h"

#include <cstddef>
#include <string>
#include <string_view>

// Encrypted data whose length or padding cannot be right; the message says which.
class EAESDataError : public Exception {
public:
    using Exception::Exception;
};

namespace qz {

constexpr size_t kAESBlockBytes = 16;

// key has 16 or 32 bytes. The result is a fresh IV from the system's secure generator followed
// by the padded ciphertext.
std::string AESEncryptWithIV(std::string_view key, std::string_view plain);
// The inverse of AESEncryptWithIV. Data of only an IV is empty; a length that is not whole
// blocks or a damaged padding raises EAESDataError.
std::string AESDecryptWithIV(std::string_view key, std::string_view data);
// CBC without padding over whole blocks; iv has 16 bytes.
std::string AESCBCUnpadded(std::string_view key, std::string_view iv, std::string_view data, bool encrypting);
// One block through ECB.
std::string AESBlock(std::string_view key, std::string_view block, bool encrypting);

}  // namespace qz
