// Text strings as the file stores them: written as UTF-16BE with a byte-order mark, encrypted
// with the object that holds them; read back from any of the forms producers use.

#include "qzCstPDFDoc.h"

#include "CodePage.h"
#include "qzClasses.h"
#include "qzPDFObjects.h"
#include "qzUtils.h"

#include <string>
#include <string_view>

// Under encryption the byte-order mark is encrypted with the rest; outside any object (number -1)
// nothing is encrypted, as with any other string.
std::string TqzCustomPDFDocument::EncodeTextString(std::u16string_view text, int32_t number)
{
    std::string bytes;
    bytes.reserve(2 + 2 * text.size());
    bytes += '\xFE';
    bytes += '\xFF';
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return EscapeString(number != -1 && EncryptsStrings() ? EncryptBytes(bytes, number) : bytes);
}

namespace {

bool isEmptyStringText(std::string_view text)
{
    return text.empty() || text == "()" || text == "<>";
}

}  // namespace

std::u16string TqzCustomPDFDocument::DecodeTextString(std::string_view stored)
{
    if (isEmptyStringText(stored))
        return {};
    bool wasHex = false;
    std::string_view text = stored;
    if (text.front() == '(' || text.front() == '<') {
        wasHex = text.front() == '<';
        text = text.size() < 2 ? std::string_view() : text.substr(1, text.size() - 2);
    }
    if (isEmptyStringText(text))
        return {};
    bool byteOrderMark = false;
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFE &&
        static_cast<unsigned char>(text[1]) == 0xFF) {
        text.remove_prefix(2);
        byteOrderMark = true;
        if (isEmptyStringText(text))
            return {};
    }
    if (text.size() >= 4 && qz::UpperCaseCp1252(text.substr(0, 4)) == "FEFF") {
        // Hexadecimal UTF-16BE, decoded as a stored hexadecimal string would be.
        std::string hexText;
        hexText.reserve(text.size() + 2);
        hexText += '<';
        hexText += text;
        hexText += '>';
        return TqzPDFStringObject(std::move(hexText), true).AsWideString();
    }
    if (wasHex)
        return qz::Cp1252ToWide(HexToBytes(text));
    if (byteOrderMark || static_cast<unsigned char>(text[0]) <= ' ') {
        std::u16string wide;
        wide.reserve(text.size() / 2);
        for (size_t i = 0; i + 1 < text.size(); i += 2) {
            const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(text[i]) << 8 |
                                                        static_cast<unsigned char>(text[i + 1]));
            if (unit == 0)
                break;
            wide += unit;
        }
        return wide;
    }
    return qz::Cp1252ToWide(text);
}
