#pragma once

// The first line brevlet-cli prints after a save: both sizes and the change between them,
// computed here on its own so that the tests check the program's figures.

#include <cstdint>
#include <cstdio>
#include <string>

namespace qz::test {

inline std::string SizeReport(uintmax_t inputSize, uintmax_t outputSize)
{
    char change[32];
    std::snprintf(change, sizeof change, "%+.1f%%",
                  100.0 * (static_cast<double>(outputSize) - static_cast<double>(inputSize)) /
                      static_cast<double>(inputSize));
    return std::to_string(inputSize) + "==>" + std::to_string(outputSize) + " bytes (" + change + ")\n";
}

}  // namespace qz::test
