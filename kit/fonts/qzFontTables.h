#pragma once

// The names every CFF font may refer to by number without storing them (its standard strings),
// and the standard encoding that Type 1 and CFF fonts share.

#include <array>
#include <optional>
#include <string_view>

namespace qz {

// Standard string identifiers 0 to 390; identifiers from 391 on index a font's own strings.
inline constexpr size_t kCffStandardStringCount = 391;
extern const std::array<std::string_view, kCffStandardStringCount> kCffStandardStrings;

// Glyph name by character code; ".notdef" where the encoding has none.
extern const std::array<std::string_view, 256> kStandardEncoding;

// The standard string identifier of name, if it is one.
std::optional<unsigned> StandardStringId(std::string_view name);

}  // namespace qz
