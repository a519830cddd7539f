/*
 * A 256-entry byte permutation is shuffled by the key and then walked to give one key-stream byte
 * per data byte. RC4Setup must run before RC4Apply, which stores its indices back into the state
 * so that the next piece continues the stream. XOR undoes itself, so the same pass encrypts and
 * decrypts.
 */
#include "qzRC4.h"

#include "Exception.h"

#include <utility>

namespace {

constexpr size_t kStateSize = 256;

}  // namespace

void RC4Setup(TqzRC4State& state, const uint8_t* key, size_t length)
{
    if (length < 1 || length > kStateSize)
        throw Exception("RC4: Invalid key length");
    for (size_t i = 0; i < kStateSize; ++i)
        state.Permutation[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (size_t i = 0; i < kStateSize; ++i) {
        // The cast wraps j at 256, and a short key repeats: byte 0 of a 5-byte key serves i = 0,
        // 5, 10.
        j = static_cast<uint8_t>(j + state.Permutation[i] + key[i % length]);
        std::swap(state.Permutation[i], state.Permutation[j]);
    }
    state.I = 0;
    state.J = 0;
}

void RC4Apply(TqzRC4State& state, const uint8_t* input, uint8_t* output, size_t count)
{
    uint8_t* s = state.Permutation;
    uint8_t i = state.I;
    uint8_t j = state.J;
    for (size_t k = 0; k < count; ++k) {
        i = static_cast<uint8_t>(i + 1);
        const uint8_t si = s[i];
        j = static_cast<uint8_t>(j + si);
        const uint8_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        // The swap leaves the sum si + sj unchanged; it wraps too, so 200 + 100 picks entry 44.
        output[k] = input[k] ^ s[static_cast<uint8_t>(si + sj)];
    }
    state.I = i;
    state.J = j;
}

namespace qz {

void RC4InPlace(const uint8_t* key, size_t keyLength, uint8_t* data, size_t count)
{
    TqzRC4State state;
    RC4Setup(state, key, keyLength);
    RC4Apply(state, data, data, count);
}

}  // namespace qz
