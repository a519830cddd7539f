/*
 * Splits a .pfb file into its segments and joins their contents into one program without segment
 * headers, recording where clear text ends and cipher text begins.
 */
#include "FontFiles.h"

#include <fstream>
#include <iterator>

namespace fonttest {

std::optional<TProgram> ReadPfb(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    TProgram p;
    p.Path = path;
    p.File.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    size_t i = 0;
    std::string clear, cipher;
    while (i + 2 <= p.File.size() && static_cast<unsigned char>(p.File[i]) == 0x80) {
        int type = static_cast<unsigned char>(p.File[i + 1]);
        if (type == 3 || i + 6 > p.File.size())
            break;
        // The length is four bytes, lowest first: 10 02 00 00 gives 0x210, or 528.
        size_t n = 0;
        for (int k = 0; k < 4; ++k)
            n |= static_cast<size_t>(static_cast<unsigned char>(p.File[i + 2 + k])) << (8 * k);
        i += 6;
        // i is at most the file size here, so the subtraction cannot wrap; adding n to i instead
        // could.
        if (n > p.File.size() - i)
            return std::nullopt;
        // Clear text, then cipher text in one or more segments; the zeros' trailer is not needed.
        if (type == 1 && !cipher.empty())
            break;
        (type == 1 ? clear : cipher) += p.File.substr(i, n);
        i += n;
    }
    // A file that does not open with a segment marker ends up here too.
    if (clear.empty() || cipher.empty())
        return std::nullopt;
    p.Program = clear + cipher;
    p.Length1 = clear.size();
    p.Length2 = cipher.size();
    return p;
}

}  // namespace fonttest
