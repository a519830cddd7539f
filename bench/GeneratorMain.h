#pragma once

// The command line shared by the generators of benchmark files: PROGRAM COUNT OUTPUT.

#include <fstream>
#include <functional>
#include <iostream>
#include <string>

namespace qz::bench {

// Writes make(COUNT) to OUTPUT; countName names COUNT in the usage and error messages.
inline int RunGenerator(int argc, char** argv, const std::string& countName,
                        const std::function<std::string(int count)>& make)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " " << countName << " OUTPUT\n";
        return 2;
    }
    int count = 0;
    try {
        count = std::stoi(argv[1]);
    } catch (const std::exception&) {
        count = 0;
    }
    if (count < 1) {
        std::cerr << argv[0] << ": " << countName << " must be a whole number of at least 1\n";
        return 2;
    }
    const std::string pdf = make(count);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
    out.close();
    if (!out) {
        std::cerr << argv[0] << ": cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

}  // namespace qz::bench
