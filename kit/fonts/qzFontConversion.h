#pragma once

// Type 1 font programs as CFF: the same glyphs in a fraction of the bytes. A conversion is
// returned only when the CFF, read back, gives every glyph exactly the outline, hints and width
// of the Type 1 program and carries the same font values; otherwise the caller keeps the
// program, and the result says why.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TqzConvertedFont {
    std::string CFF;  // for /FontFile3 with /Subtype /Type1C
    std::string FontName;
    std::array<double, 4> FontBBox{};
    double ItalicAngle = 0;
    // Font descriptor flags as far as the program tells them: FixedPitch, Symbolic (a font with
    // its own encoding) or Nonsymbolic (the standard encoding), Italic, ForceBold.
    uint32_t Flags = 0;
};

struct TqzFontConversion {
    std::optional<TqzConvertedFont> Font;
    std::string Reason;  // when Font is empty
};

// program is a PDF font file's data: cleartextLength bytes of clear text, then encryptedLength
// bytes of eexec cipher text (/Length1 and /Length2).
TqzFontConversion ConvertType1ToCFF(std::string_view program, size_t cleartextLength, size_t encryptedLength);
