/*
 * Converts numbers to text and back without consulting the locale, and UTF-16 to UTF-8. The
 * parsers strip a leading plus sign themselves, leave the rest to from_chars and accept a text
 * only when it is consumed to its end. The 32-bit conversion builds on the 64-bit one and raises
 * an error where that one answers false.
 */
#include "NumberText.h"

#include "Exception.h"

#include <charconv>
#include <limits>

namespace qz {

std::string IntToStr(int64_t value)
{
    return std::to_string(value);
}

std::string SavedMegabytesText(int64_t saved)
{
    constexpr double kBytesPerMB = 1e6;
    char digits[32];
    // Negated because saved bytes make the size smaller: 11,200,000 saved gives -11.2. An int64_t
    // has at most 13 digits before the point here, so the buffer is large enough.
    const auto result = std::to_chars(digits, digits + sizeof digits, -static_cast<double>(saved) / kBytesPerMB,
                                      std::chars_format::fixed, 1);
    std::string text(digits, result.ptr);
    return (text.starts_with('-') ? text : "+" + text) + " MB";
}

bool TryStrToInt64(std::string_view text, int64_t& value)
{
    // from_chars takes a minus sign alone; a plus sign goes first, and one sign at most: "+-5"
    // is no number.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9')
            return false;
    }
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Stopping early means trailing characters, as in "12x"; empty text and overflow come back as
    // errors, with value left unchanged.
    return error == std::errc() && stop == end;
}

int32_t StrToInt(std::string_view text)
{
    int64_t value = 0;
    if (!TryStrToInt64(text, value) || value < std::numeric_limits<int32_t>::min()
        || value > std::numeric_limits<int32_t>::max())
        throw EConvertError(Format("'%s' is not a valid integer value", {text}));
    return static_cast<int32_t>(value);
}

bool TryStrToFloat(std::string_view text, double& value)
{
    // As for integers: one sign at most.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // Only a second sign is refused here, since a point may follow the plus, as in "+.5".
        if (text.empty() || text.front() == '+' || text.front() == '-')
            return false;
    }
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    return error == std::errc() && stop == end;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    constexpr char32_t kReplacement = 0xFFFD;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half of a surrogate pair carries ten bits: D83D DE00 gives 10000 + F400 + 200 =
            // 1F600, all in hexadecimal.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form.
            c = kReplacement;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes hold 4, 6 and 6 bits: 20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace qz
