/*
 * Fills buffers from the kernel's random source, first by getrandom and, if that fails, from the
 * random device. Bounded numbers are drawn from the same bytes, repeating a draw that would skew
 * the result.
 */
#include "SecureRandom.h"

#include "Exception.h"

#include <cerrno>
#include <cstdio>

#include <sys/random.h>

namespace qz {

namespace {

bool fillFromGetrandom(unsigned char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t got = ::getrandom(bytes, count, 0);
        if (got < 0) {
            // A signal arriving during the call is no failure, so the same request is made again.
            if (errno == EINTR)
                continue;
            return false;
        }
        // A call may deliver fewer bytes than asked for; the loop goes on behind them.
        bytes += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

// For kernels older than getrandom.
bool fillFromDevice(unsigned char* bytes, size_t count)
{
    std::FILE* device = std::fopen("/dev/urandom", "rb");
    if (device == nullptr)
        return false;
    const bool filled = std::fread(bytes, 1, count, device) == count;
    std::fclose(device);
    return filled;
}

}  // namespace

void SecureRandomBytes(void* buffer, size_t count)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    if (!fillFromGetrandom(bytes, count) && !fillFromDevice(bytes, count))
        throw Exception("The system's random number source is not available");
}

uint32_t SecureRandomBelow(uint32_t limit)
{
    // Draws above the largest multiple of limit are thrown back, so that no value is favoured.
    const uint32_t unbiasedEnd = UINT32_MAX - UINT32_MAX % limit;
    uint32_t value = 0;
    // With limit 10 the bound is 4294967290, so the six highest draws are repeated.
    do {
        SecureRandomBytes(&value, sizeof value);
    } while (value >= unbiasedEnd);
    return value % limit;
}

}  // namespace qz
