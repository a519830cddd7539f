#pragma once

#include <string>
#include <string_view>

// The 8-bit code page of PDF text that is not UTF-16: Windows-1252.
namespace qz {

std::u16string Cp1252ToWide(std::string_view bytes);
// Characters outside the code page become "?".
std::string WideToCp1252(std::u16string_view text);

unsigned char UpperCaseCp1252(unsigned char byte);
std::string UpperCaseCp1252(std::string_view bytes);

}  // namespace qz
