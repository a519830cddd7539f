#pragma once

// The RC4 stream cipher: the classic key scheduling and output with byte-wide indices, over
// caller-owned memory. A setup is followed by passes over the data, one or in pieces.

#include <cstddef>
#include <cstdint>

struct TqzRC4State {
    uint8_t Permutation[256];
    uint8_t I = 0;
    uint8_t J = 0;
};

// Keys of 1 to 256 bytes; any other length raises Exception "RC4: Invalid key length".
void RC4Setup(TqzRC4State& state, const uint8_t* key, size_t length);
// XORs count key-stream bytes with input into output, the indices going on from where the last
// pass since the setup left them (0 after the setup); input and output may be the same buffer.
void RC4Apply(TqzRC4State& state, const uint8_t* input, uint8_t* output, size_t count);

namespace qz {

// One setup with key and one pass over data, in place.
void RC4InPlace(const uint8_t* key, size_t keyLength, uint8_t* data, size_t count);

}  // namespace qz
