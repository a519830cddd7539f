#pragma once

// The values a font program carries outside its glyphs, in a form that both the Type 1 reader
// and the CFF reader fill, so that a converted font can be checked value for value against its
// source. Numbers are kept as exact decimals: a font's "0.04379" must come back as 0.04379, not
// as the nearest double.

#include "Exception.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A font program that cannot be read or converted; the message says why.
class EFontProgramError : public Exception {
public:
    using Exception::Exception;
};

namespace qz {

// Digits * 10^Exponent, with no trailing zero in Digits (zero is 0 * 10^0), so that equal values
// compare equal.
struct TqzDecimal {
    int64_t Digits = 0;
    int Exponent = 0;

    static TqzDecimal Of(int64_t integer);
    // PostScript number syntax: 12, -3.5, .25, 1e-3, 8#777. Empty when text is not a number or
    // needs more than 18 digits.
    static std::optional<TqzDecimal> Parse(std::string_view text);

    bool IsInteger() const { return Exponent >= 0; }
    // The integer value, when it is one and fits.
    std::optional<int64_t> Integer() const;
    double Value() const;
    std::string Text() const;

    friend bool operator==(const TqzDecimal&, const TqzDecimal&) = default;
};

// a - b, exactly; throws EFontProgramError when the result needs more than 18 digits.
TqzDecimal Subtract(const TqzDecimal& a, const TqzDecimal& b);
TqzDecimal Add(const TqzDecimal& a, const TqzDecimal& b);

// Charstring arithmetic is on 16.16 fixed-point values: both charstring formats count in whole
// font units except for the results of division, which the CFF form can carry as 16.16.
using TqzFixed = int64_t;
inline constexpr TqzFixed kFixedOne = 65536;
inline TqzFixed FixedOf(int64_t integer) { return integer * kFixedOne; }
std::string FixedText(TqzFixed value);

// Font-level values by their Type 1 key (FontMatrix, FontBBox, ItalicAngle, BlueValues,
// ForceBold as 0 or 1 ...), and the strings of FontInfo (version, Notice, FullName ...).
// Structural entries (Subrs, CharStrings, Encoding, lenIV) are not values.
// What makes a CFF font CID-keyed: the character collection its glyphs are numbered in, and
// the name of its one font DICT. Such a font's glyphs go by the names CidGlyphName gives.
struct TqzCidKeying {
    std::string Registry;
    std::string Ordering;
    TqzDecimal Supplement;
    TqzDecimal CidCount;
    std::string FontDictName;

    friend bool operator==(const TqzCidKeying&, const TqzCidKeying&) = default;
};

// "cid42" for CID 42, and ".notdef" for CID 0; the CID of such a name.
std::string CidGlyphName(unsigned cid);
std::optional<unsigned> CidOfGlyphName(std::string_view name);

struct TqzFontValues {
    std::string FontName;
    std::map<std::string, std::vector<TqzDecimal>> Numbers;
    std::map<std::string, std::string> Strings;
    std::optional<TqzCidKeying> Cid;  // only for CID-keyed CFF fonts

    friend bool operator==(const TqzFontValues&, const TqzFontValues&) = default;
};

// The first difference between two sets of values, or empty when they are the same.
std::string DescribeDifference(const TqzFontValues& expected, const TqzFontValues& actual);

// How a font maps character codes to glyph names: the standard encoding, or its own table.
struct TqzFontEncoding {
    bool Standard = true;
    std::array<std::string, 256> Names;  // when not Standard; "" or ".notdef" for none

    std::string_view NameOf(unsigned code) const;
};

}  // namespace qz
