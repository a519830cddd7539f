#pragma once

// The CFF DICT entries that carry a font's values, named by their Type 1 keys, and the encoding
// of DICT numbers, shared by the CFF writer and reader so that both speak the same table.

#include "qzFontValues.h"

#include <optional>
#include <string>
#include <string_view>

namespace qz {

struct TqzCffKey {
    std::string_view Name;
    int Op;  // 1200 + n for the escaped operator 12 n
    enum Kind { Number, Array, Delta, String } Type;
    bool Private;
};

inline constexpr TqzCffKey kCffKeys[] = {
    {"version", 0, TqzCffKey::String, false},
    {"Notice", 1, TqzCffKey::String, false},
    {"Copyright", 1200, TqzCffKey::String, false},
    {"FullName", 2, TqzCffKey::String, false},
    {"FamilyName", 3, TqzCffKey::String, false},
    {"Weight", 4, TqzCffKey::String, false},
    {"isFixedPitch", 1201, TqzCffKey::Number, false},
    {"ItalicAngle", 1202, TqzCffKey::Number, false},
    {"UnderlinePosition", 1203, TqzCffKey::Number, false},
    {"UnderlineThickness", 1204, TqzCffKey::Number, false},
    {"PaintType", 1205, TqzCffKey::Number, false},
    {"FontMatrix", 1207, TqzCffKey::Array, false},
    {"UniqueID", 13, TqzCffKey::Number, false},
    {"FontBBox", 5, TqzCffKey::Array, false},
    {"StrokeWidth", 1208, TqzCffKey::Number, false},
    {"BlueValues", 6, TqzCffKey::Delta, true},
    {"OtherBlues", 7, TqzCffKey::Delta, true},
    {"FamilyBlues", 8, TqzCffKey::Delta, true},
    {"FamilyOtherBlues", 9, TqzCffKey::Delta, true},
    {"StdHW", 10, TqzCffKey::Number, true},
    {"StdVW", 11, TqzCffKey::Number, true},
    {"BlueScale", 1209, TqzCffKey::Number, true},
    {"BlueShift", 1210, TqzCffKey::Number, true},
    {"BlueFuzz", 1211, TqzCffKey::Number, true},
    {"StemSnapH", 1212, TqzCffKey::Delta, true},
    {"StemSnapV", 1213, TqzCffKey::Delta, true},
    {"ForceBold", 1214, TqzCffKey::Number, true},
    {"LanguageGroup", 1217, TqzCffKey::Number, true},
    {"ExpansionFactor", 1218, TqzCffKey::Number, true},
};

// Structural operators.
inline constexpr int kCffCharset = 15;
inline constexpr int kCffEncoding = 16;
inline constexpr int kCffCharStrings = 17;
inline constexpr int kCffPrivate = 18;
inline constexpr int kCffSubrs = 19;
inline constexpr int kCffDefaultWidthX = 20;
inline constexpr int kCffNominalWidthX = 21;
inline constexpr int kCffCharstringType = 1206;
// Those of CID-keyed fonts.
inline constexpr int kCffRos = 1230;
inline constexpr int kCffCidCount = 1234;
inline constexpr int kCffFdArray = 1236;
inline constexpr int kCffFdSelect = 1237;
inline constexpr int kCffFontName = 1238;
inline constexpr int64_t kCffDefaultCidCount = 8720;

const TqzCffKey* CffKeyNamed(std::string_view name);

// A DICT operand: an integer when the value is one that fits, else a real in decimal nibbles,
// which carry the digits exactly.
void AppendDictNumber(std::string& out, const TqzDecimal& value);
// A 5-byte integer operand, for offsets written before their values are known.
void AppendDictInt32(std::string& out, int32_t value);
void AppendDictOperator(std::string& out, int op);

}  // namespace qz
