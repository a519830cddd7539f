#pragma once

// Random bytes from the operating system's cryptographic source, for anything that must not be
// guessed: generated passwords, file identifiers, temporary names.

#include <cstddef>
#include <cstdint>

namespace qz {

// Fills buffer; raises Exception when the system has no source to offer.
void SecureRandomBytes(void* buffer, size_t count);
// A uniformly drawn number from 0 to limit - 1; limit must be positive.
uint32_t SecureRandomBelow(uint32_t limit);

}  // namespace qz
