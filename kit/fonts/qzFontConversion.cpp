#include "qzFontConversion.h"

#include "qzCffReader.h"
#include "qzCffWriter.h"
#include "qzFontTables.h"
#include "qzType1Charstrings.h"
#include "qzType1Font.h"
#include "qzType2Charstrings.h"
#include "qzType2Encoder.h"

#include <algorithm>
#include <map>

namespace qz {

namespace {

using TOutlines = std::map<std::string, TqzGlyphOutline, std::less<>>;

const TqzGlyphOutline& partOf(const TOutlines& outlines, int code, std::string_view glyph)
{
    auto it = outlines.find(kStandardEncoding[static_cast<size_t>(code)]);
    if (kStandardEncoding[static_cast<size_t>(code)] == ".notdef" || it == outlines.end())
        throw EFontProgramError("glyph " + std::string(glyph) + " is built of character " + std::to_string(code)
                                + ", which the font does not have");
    return it->second;
}

// A seac glyph is compared as drawn.
TqzGlyphOutline drawn(const TqzGlyphOutline& glyph, const TOutlines& outlines, std::string_view name)
{
    if (!glyph.Seac)
        return glyph;
    TqzGlyphOutline out = Composed(glyph, partOf(outlines, glyph.Seac->Base, name), partOf(outlines, glyph.Seac->Accent, name));
    for (const auto& part : {glyph.Seac->Base, glyph.Seac->Accent})
        if (partOf(outlines, part, name).Seac)
            throw EFontProgramError("glyph " + std::string(name) + " is built of an accented glyph");
    return out;
}

bool isDefaultMatrix(const std::vector<TqzDecimal>& m)
{
    const TqzDecimal thousandth{1, -3};
    return m == std::vector<TqzDecimal>{thousandth, {}, {}, thousandth, {}, {}};
}

// defaultWidthX is the commonest width; nominalWidthX the middle of the others, so that their
// differences from it take few bytes.
std::pair<int64_t, int64_t> chooseWidths(const TOutlines& outlines)
{
    std::map<int64_t, size_t> counts;
    for (const auto& [name, glyph] : outlines)
        if (glyph.Width % kFixedOne == 0)
            ++counts[glyph.Width / kFixedOne];
    if (counts.empty())
        return {0, 0};
    auto common = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    std::vector<int64_t> others;
    for (const auto& [name, glyph] : outlines)
        if (glyph.Width != FixedOf(common->first))
            others.push_back(glyph.Width / kFixedOne);
    std::sort(others.begin(), others.end());
    int64_t nominal = others.empty() ? 0 : others[others.size() / 2];
    if (nominal < -32768 || nominal > 32767)
        nominal = 0;
    return {common->first, nominal};
}

void check(const std::string& cffData, const TqzType1Font& font, const TOutlines& outlines)
{
    TqzCffFont cff = ReadCff(cffData);
    TqzFontValues expected = font.Values;
    if (auto it = expected.Numbers.find("FontMatrix"); it != expected.Numbers.end() && isDefaultMatrix(it->second))
        expected.Numbers.erase(it);
    if (auto difference = DescribeDifference(expected, cff.Values); !difference.empty())
        throw EFontProgramError("the CFF's " + difference);

    if (cff.GlyphNames.size() != outlines.size())
        throw EFontProgramError("the CFF has " + std::to_string(cff.GlyphNames.size()) + " glyphs, not "
                                + std::to_string(outlines.size()));
    for (unsigned code = 0; code < 256; ++code) {
        auto has = [&](std::string_view name) { return outlines.count(name) ? name : std::string_view(".notdef"); };
        if (has(font.Encoding.NameOf(code)) != has(cff.Encoding.NameOf(code)))
            throw EFontProgramError("the CFF encodes code " + std::to_string(code) + " as "
                                    + std::string(cff.Encoding.NameOf(code)));
    }

    TqzType2Context context{&cff.GlobalSubrs, &cff.LocalSubrs, cff.DefaultWidthX, cff.NominalWidthX};
    TOutlines read;
    for (size_t gid = 0; gid < cff.GlyphNames.size(); ++gid) {
        if (!outlines.count(cff.GlyphNames[gid]) || read.count(cff.GlyphNames[gid]))
            throw EFontProgramError("the CFF's glyph " + cff.GlyphNames[gid] + " is not one of the font's");
        read[cff.GlyphNames[gid]] = Normalized(RunType2Charstring(cff.CharStrings[gid], context));
    }
    for (const auto& [name, glyph] : outlines) {
        auto difference = DescribeDifference(drawn(glyph, outlines, name), drawn(read.at(name), read, name));
        if (!difference.empty())
            throw EFontProgramError("glyph " + name + " differs in the CFF: " + difference);
    }
}

std::string convert(const TqzType1Font& font, TOutlines& outlines)
{
    for (const auto& [name, charstring] : font.CharStrings) {
        try {
            outlines[name] = Normalized(RunType1Charstring(charstring, font.Subrs));
        } catch (const EFontProgramError& e) {
            throw EFontProgramError("glyph " + name + ": " + e.what());
        }
    }
    if (!outlines.count(".notdef"))
        throw EFontProgramError("the font has no .notdef glyph");

    // .notdef, then the encoded glyphs by their first code (so that the encoding is one run of
    // codes), then the rest in the program's order.
    TqzCffProgram program;
    program.Values = font.Values;
    program.Encoding = font.Encoding;
    if (auto it = program.Values.Numbers.find("FontMatrix"); it != program.Values.Numbers.end() && isDefaultMatrix(it->second))
        program.Values.Numbers.erase(it);
    std::vector<std::string> order{".notdef"};
    if (!font.Encoding.Standard)
        for (unsigned code = 0; code < 256; ++code) {
            std::string name(font.Encoding.NameOf(code));
            if (outlines.count(name) && std::find(order.begin(), order.end(), name) == order.end())
                order.push_back(name);
        }
    for (const auto& [name, charstring] : font.CharStrings)
        if (std::find(order.begin(), order.end(), name) == order.end())
            order.push_back(name);

    auto [defaultWidth, nominalWidth] = chooseWidths(outlines);
    program.DefaultWidthX = defaultWidth;
    program.NominalWidthX = nominalWidth;
    for (const std::string& name : order) {
        const TqzGlyphOutline& glyph = outlines.at(name);
        drawn(glyph, outlines, name);  // both parts exist
        std::optional<TqzFixed> width;
        if (glyph.Width != FixedOf(defaultWidth))
            width = glyph.Width - FixedOf(nominalWidth);
        try {
            program.Glyphs.push_back({name, EncodeType2Charstring(glyph, width)});
        } catch (const EFontProgramError& e) {
            throw EFontProgramError("glyph " + name + ": " + e.what());
        }
    }
    return WriteCff(program);
}

TqzConvertedFont facts(const TqzType1Font& font, std::string cff)
{
    TqzConvertedFont out;
    out.CFF = std::move(cff);
    out.FontName = font.Values.FontName;
    auto number = [&](const char* key, size_t i) {
        auto it = font.Values.Numbers.find(key);
        return it != font.Values.Numbers.end() && it->second.size() > i ? it->second[i].Value() : 0.0;
    };
    for (size_t i = 0; i < 4; ++i)
        out.FontBBox[i] = number("FontBBox", i);
    out.ItalicAngle = number("ItalicAngle", 0);
    if (number("isFixedPitch", 0) != 0)
        out.Flags |= 1u << 0;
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
        qz::TOutlines outlines;
        std::string cff = qz::convert(font, outlines);
        qz::check(cff, font, outlines);
        result.Font = qz::facts(font, std::move(cff));
    } catch (const EFontProgramError& e) {
        result.Reason = e.what();
    }
    return result;
}
