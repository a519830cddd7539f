#pragma once

// The MD5 message digest of RFC 1321, over caller-owned memory. The standard security handler
// of PDF derives every key from it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

using TqzMD5Digest = std::array<uint8_t, 16>;

struct TqzMD5Context {
    uint32_t State[4];
    uint64_t BitCount;
    uint8_t Block[64];
};

void MD5Start(TqzMD5Context& context);
// Any count, 0 included, and any number of calls.
void MD5Add(TqzMD5Context& context, const void* bytes, size_t count);
// The digest, each chaining word least significant byte first; the context is wiped.
TqzMD5Digest MD5Finish(TqzMD5Context& context);

namespace qz {

// The MD5 of the concatenation of parts.
TqzMD5Digest MD5Of(std::initializer_list<std::string_view> parts);

inline std::string_view BytesView(const uint8_t* bytes, size_t count)
{
    return {reinterpret_cast<const char*>(bytes), count};
}

}  // namespace qz
