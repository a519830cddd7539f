/*
 * Runs one byte cipher in both directions behind four entry points, which differ in start key and
 * in how many leading bytes they drop or add. The key for a byte depends on the cipher bytes
 * before it, so data is processed in order from its first byte. Hexadecimal eexec text is turned
 * into bytes before it is decrypted.
 */
#include "qzEexec.h"

#include "qzFontValues.h"

#include <cstdint>

namespace qz {

namespace {

constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCharstringKey = 4330;
constexpr uint16_t kC1 = 52845;
constexpr uint16_t kC2 = 22719;

std::string decrypt(std::string_view cipher, uint16_t r, size_t skip)
{
    std::string plain;
    // The test keeps the unsigned subtraction from wrapping when the cipher is shorter than skip.
    plain.reserve(cipher.size() > skip ? cipher.size() - skip : 0);
    for (size_t i = 0; i < cipher.size(); ++i) {
        auto c = static_cast<uint8_t>(cipher[i]);
        // Skipped bytes still take part in the key update below, as the key of the first kept byte
        // depends on them.
        if (i >= skip)
            plain.push_back(static_cast<char>(c ^ (r >> 8)));
        r = static_cast<uint16_t>((c + r) * kC1 + kC2);
    }
    return plain;
}

std::string encrypt(std::string_view plain, uint16_t r, size_t lead)
{
    std::string cipher;
    cipher.reserve(plain.size() + lead);
    auto put = [&](uint8_t p) {
        auto c = static_cast<uint8_t>(p ^ (r >> 8));
        cipher.push_back(static_cast<char>(c));
        r = static_cast<uint16_t>((c + r) * kC1 + kC2);
    };
    // With the eexec key the first zero becomes 55665 >> 8 = 217, which is no hexadecimal digit,
    // so DecryptEexec takes the result as binary.
    for (size_t i = 0; i < lead; ++i)
        put(0);
    for (char ch : plain)
        put(static_cast<uint8_t>(ch));
    return cipher;
}

int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

bool isSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\0';
}

}  // namespace

std::string DecryptEexec(std::string_view encrypted)
{
    // Whitespace may separate "eexec" from the cipher text in either form.
    size_t start = 0;
    while (start < encrypted.size() && isSpace(encrypted[start]) && start < 4)
        ++start;
    std::string_view rest = encrypted.substr(start);
    bool hex = rest.size() >= 4;
    for (size_t i = 0; i < 4 && hex; ++i)
        hex = hexValue(rest[i]) >= 0;
    if (!hex) {
        if (encrypted.size() < 4)
            throw EFontProgramError("the encrypted part is shorter than its four leading bytes");
        return decrypt(encrypted, kEexecKey, 4);
    }
    std::string binary;
    binary.reserve(rest.size() / 2);
    // Holds a first digit until its partner arrives: 4 then A gives 4 * 16 + 10 = 74. An unpaired
    // last digit is dropped.
    int high = -1;
    for (char ch : rest) {
        int v = hexValue(ch);
        if (v < 0) {
            // The hexadecimal text ends at the first byte that is neither a digit nor a space,
            // such as the zeros' trailer that some programs leave unseparated.
            if (isSpace(ch))
                continue;
            break;
        }
        if (high < 0) {
            high = v;
        } else {
            binary.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    // Four digits are enough to choose this branch, but they make only two bytes.
    if (binary.size() < 4)
        throw EFontProgramError("the encrypted part is shorter than its four leading bytes");
    return decrypt(binary, kEexecKey, 4);
}

std::string DecryptCharstring(std::string_view encrypted, int lenIV)
{
    // Tested before the cast to size_t, which would turn a negative lenIV into a huge count.
    if (lenIV < 0)
        return std::string(encrypted);
    if (encrypted.size() < static_cast<size_t>(lenIV))
        throw EFontProgramError("a charstring is shorter than its lenIV leading bytes");
    return decrypt(encrypted, kCharstringKey, static_cast<size_t>(lenIV));
}

std::string EncryptEexec(std::string_view plain)
{
    return encrypt(plain, kEexecKey, 4);
}

std::string EncryptCharstring(std::string_view plain, int lenIV)
{
    if (lenIV < 0)
        return std::string(plain);
    return encrypt(plain, kCharstringKey, static_cast<size_t>(lenIV));
}

}  // namespace qz
