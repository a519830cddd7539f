/*
 * Turns a Type 1 program into CFF by running its charstrings into outlines and writing a new font
 * from those. The same outlines then serve as the reference the finished CFF is checked against.
 * An EFontProgramError at any step ends the conversion and becomes the result's Reason.
 */
#include "qzFontConversion.h"

#include "qzCffGlyphs.h"
#include "qzType1Charstrings.h"
#include "qzType1Font.h"

#include <vector>

namespace qz {

namespace {

bool isDefaultMatrix(const std::vector<TqzDecimal>& m)
{
    const TqzDecimal thousandth{1, -3};
    return m == std::vector<TqzDecimal>{thousandth, {}, {}, thousandth, {}, {}};
}

// The font's values as its CFF form carries them: the usual 0.001 matrix is left out.
TqzFontValues cffValues(const TqzType1Font& font)
{
    // A copy, so that font keeps its matrix; the writer and the check both take their values from
    // here and so agree on what is left out.
    TqzFontValues values = font.Values;
    if (auto it = values.Numbers.find("FontMatrix"); it != values.Numbers.end() && isDefaultMatrix(it->second))
        values.Numbers.erase(it);
    return values;
}

// Fills outlines for the caller as well as returning the CFF, since the check needs them
// afterwards.
std::string convert(const TqzType1Font& font, TqzOutlines& outlines)
{
    for (const auto& [name, charstring] : font.CharStrings) {
        try {
            outlines[name] = Normalized(RunType1Charstring(charstring, font.Subrs));
        } catch (const EFontProgramError& e) {
            // Adds the glyph's name, as the text ends up in Reason.
            throw EFontProgramError("glyph " + name + ": " + e.what());
        }
    }
    if (!outlines.count(".notdef"))
        throw EFontProgramError("the font has no .notdef glyph");
    std::vector<std::string> names;
    for (const auto& [name, charstring] : font.CharStrings)
        names.push_back(name);
    return WriteCffOfOutlines(cffValues(font), font.Encoding, names, outlines);
}

TqzConvertedFont facts(const TqzType1Font& font, std::string cff)
{
    TqzConvertedFont out;
    out.CFF = std::move(cff);
    out.FontName = font.Values.FontName;
    // A missing key or an array too short for i counts as 0, so absent entries set no flag.
    auto number = [&](const char* key, size_t i) {
        auto it = font.Values.Numbers.find(key);
        return it != font.Values.Numbers.end() && it->second.size() > i ? it->second[i].Value() : 0.0;
    };
    for (size_t i = 0; i < 4; ++i)
        out.FontBBox[i] = number("FontBBox", i);
    out.ItalicAngle = number("ItalicAngle", 0);
    if (number("isFixedPitch", 0) != 0)
        out.Flags |= 1u << 0;
    // A fixed-pitch italic font with the standard encoding gets 1 + 32 + 64 = 97.
    out.Flags |= font.Encoding.Standard ? 1u << 5 : 1u << 2;
    if (out.ItalicAngle != 0)
        out.Flags |= 1u << 6;
    if (number("ForceBold", 0) != 0)
        out.Flags |= 1u << 18;
    return out;
}

}  // namespace

}  // namespace qz

TqzFontConversion ConvertType1ToCFF(std::string_view program, size_t cleartextLength, size_t encryptedLength)
{
    TqzFontConversion result;
    try {
        qz::TqzType1Font font = qz::ReadType1Font(program, cleartextLength, encryptedLength);
        qz::TqzOutlines outlines;
        std::string cff = qz::convert(font, outlines);
        qz::CheckCffDraws(cff, qz::cffValues(font), font.Encoding, outlines);
        // Set last, so a failure in reading, converting or checking leaves Font empty.
        result.Font = qz::facts(font, std::move(cff));
    } catch (const EFontProgramError& e) {
        result.Reason = e.what();
    }
    return result;
}
