#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Numbers to and from text, always with "." as the decimal separator whatever the locale.
namespace qz {

std::string IntToStr(int64_t value);
// Optional sign and decimal digits, nothing else; false when the text is not such a number
// or it does not fit.
bool TryStrToInt64(std::string_view text, int64_t& value);
// Raise EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view text);
// The whole text must be a decimal real number such as "-1.5", ".5" or "2e3".
bool TryStrToFloat(std::string_view text, double& value);

// Bytes saved as the change in size they make, in megabytes of 10^6 bytes with one decimal and
// its sign: 11,200,000 saved is "-11.2 MB", 300,000 grown (saved -300,000) is "+0.3 MB".
std::string SavedMegabytesText(int64_t saved);

std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace qz
