#pragma once

// Type 1 fonts from the system's TeX and font packages, in the form a PDF font file holds them.

#include <cstddef>
#include <optional>
#include <string>

namespace fonttest {

struct TProgram {
    std::string Path;
    std::string File;     // the file's own bytes, as FreeType reads them
    std::string Program;  // clear text, then binary cipher text
    size_t Length1 = 0;
    size_t Length2 = 0;
};

// Reads a .pfb file (segments of clear text and binary cipher text); empty when it is absent.
std::optional<TProgram> ReadPfb(const std::string& path);

}  // namespace fonttest
