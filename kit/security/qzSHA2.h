#pragma once

// SHA-256, SHA-384 and SHA-512 over libcrypto, for the password hashes of the 256-bit handler.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qz {

// The digest of the parts joined, by a SHA-2 function of 256, 384 or 512 bits.
std::string SHA2Of(size_t bits, std::initializer_list<std::string_view> parts);

}  // namespace qz
