#pragma once

// Writing a document encrypted with the standard security handler: the file identifier, the /O
// and /U values, the /P value and the file key derived from the encryption settings, and the
// encryption of each object's strings and streams.

#include "qzPDFCrypt.h"

#include <cstdint>
#include <string>
#include <string_view>

class TqzPDFEncryption final : public TqzBasePDFCrypt {
public:
    // The file identifier is the MD5 of seedName, creationDate and 16 random bytes, so that no two
    // saves share their keys even with the same passwords and date.
    TqzPDFEncryption(std::string_view seedName, const TqzPDFEncryptionSettings& settings,
                     std::string_view creationDate);

    // The RC4 encryption of data with the key of the object; same length.
    std::string EncryptData(std::string_view data, int32_t objectNumber, int32_t generation) const;
    // The /P value.
    int32_t PermissionFlags() const;

    std::string OwnerPassword;
    std::string UserPassword;
    TqzKeyBlock PaddedOwner{};
    TqzKeyBlock PaddedUser{};
};
