/*
 * Turns the charstrings of a CFF font into outlines by glyph name, writes such outlines out as a
 * new CFF program, and proves a program by reading it back. Writing settles the glyph order first,
 * then the two width defaults, and only then encodes each charstring, since its width is stored
 * relative to those defaults. Checking runs the finished program through the same interpretation
 * and normalisation as the source outlines, so that both sides can be compared glyph by glyph.
 * Failures are raised as EFontProgramError with the glyph or code concerned.
 */
#include "qzCffGlyphs.h"

#include "qzCffReader.h"
#include "qzCffWriter.h"
#include "qzFontTables.h"
#include "qzType2Charstrings.h"
#include "qzType2Encoder.h"

#include <algorithm>
#include <optional>

namespace qz {

namespace {

const TqzGlyphOutline& partOf(const TqzOutlines& outlines, int code, std::string_view glyph)
{
    // A code the standard encoding leaves unassigned maps to .notdef, which most likely is in
    // outlines; without the separate test it would be drawn as a part.
    auto it = outlines.find(kStandardEncoding[static_cast<size_t>(code)]);
    if (kStandardEncoding[static_cast<size_t>(code)] == ".notdef" || it == outlines.end())
        throw EFontProgramError("glyph " + std::string(glyph) + " is built of character " + std::to_string(code)
                                + ", which the font does not have");
    return it->second;
}

// defaultWidthX is the commonest width; nominalWidthX the middle of the others, so that their
// differences from it take few bytes.
std::pair<int64_t, int64_t> chooseWidths(const TqzOutlines& outlines)
{
    // Only whole-unit widths can become the default. The map is ordered and max_element keeps the
    // first maximum, so the narrowest width wins a tie.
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
    // With widths 500, 500, 600, 620 and 700 the default is 500, the others are 600, 620 and 700,
    // and the nominal is 620, leaving differences of -20, 0 and 80.
    int64_t nominal = others.empty() ? 0 : others[others.size() / 2];
    if (nominal < -32768 || nominal > 32767)
        nominal = 0;
    return {common->first, nominal};
}

}  // namespace

TqzOutlines OutlinesOf(const TqzCffFont& font)
{
    const TqzType2Context context{&font.GlobalSubrs, &font.LocalSubrs, font.DefaultWidthX, font.NominalWidthX};
    TqzOutlines outlines;
    for (size_t gid = 0; gid < font.GlyphNames.size(); ++gid)
        outlines[font.GlyphNames[gid]] = Normalized(RunType2Charstring(font.CharStrings[gid], context));
    return outlines;
}

TqzGlyphOutline DrawnGlyph(const TqzGlyphOutline& glyph, const TqzOutlines& outlines, std::string_view name)
{
    if (!glyph.Seac)
        return glyph;
    // The parts are looked up before they are tested for being accented themselves, so a missing
    // part is the error reported first.
    TqzGlyphOutline out = Composed(glyph, partOf(outlines, glyph.Seac->Base, name), partOf(outlines, glyph.Seac->Accent, name));
    for (const auto& part : {glyph.Seac->Base, glyph.Seac->Accent})
        if (partOf(outlines, part, name).Seac)
            throw EFontProgramError("glyph " + std::string(name) + " is built of an accented glyph");
    return out;
}

std::string WriteCffOfOutlines(const TqzFontValues& values, const TqzFontEncoding& encoding,
                               const std::vector<std::string>& names, const TqzOutlines& outlines)
{
    TqzCffProgram program;
    program.Values = values;
    program.Encoding = encoding;
    // The writer needs .notdef as glyph 0, so it heads the list whether or not names holds it.
    // Every name that enters the list, .notdef included, must have an outline, or the lookup below
    // throws.
    std::vector<std::string> order{".notdef"};
    if (!encoding.Standard)
        for (unsigned code = 0; code < 256; ++code) {
            std::string name(encoding.NameOf(code));
            // Names without an outline are dropped, and a glyph encoded at several codes keeps the
            // place of its first code.
            if (outlines.count(name) && std::find(order.begin(), order.end(), name) == order.end())
                order.push_back(name);
        }
    for (const std::string& name : names)
        if (std::find(order.begin(), order.end(), name) == order.end())
            order.push_back(name);
    // A CID-keyed font's charset runs in CID order, which ranges write compactly.
    if (values.Cid)
        std::sort(order.begin() + 1, order.end(), [](const std::string& a, const std::string& b) {
            // The sort starts after .notdef so that it stays glyph 0; a name that yields no CID
            // sorts as 0.
            return CidOfGlyphName(a).value_or(0) < CidOfGlyphName(b).value_or(0);
        });

    auto [defaultWidth, nominalWidth] = chooseWidths(outlines);
    program.DefaultWidthX = defaultWidth;
    program.NominalWidthX = nominalWidth;
    for (const std::string& name : order) {
        const TqzGlyphOutline& glyph = outlines.at(name);
        DrawnGlyph(glyph, outlines, name);  // both parts exist
        // An empty width stands for the default. With default 500 and nominal 620, a width of 500
        // is left out and one of 600 is written as -20.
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

void CheckCffDraws(const std::string& cffData, const TqzFontValues& values, const TqzFontEncoding& encoding,
                   const TqzOutlines& outlines)
{
    TqzCffFont cff = ReadCff(cffData);
    if (auto difference = DescribeDifference(values, cff.Values); !difference.empty())
        throw EFontProgramError("the CFF's " + difference);

    // Equal counts, together with the test below that each glyph is known and occurs once, make
    // the two sets of names equal, so read.at(name) finds every glyph.
    if (cff.GlyphNames.size() != outlines.size())
        throw EFontProgramError("the CFF has " + std::to_string(cff.GlyphNames.size()) + " glyphs, not "
                                + std::to_string(outlines.size()));
    for (unsigned code = 0; code < 256; ++code) {
        // A name without an outline counts as .notdef on both sides, because the writer leaves
        // such glyphs out.
        auto has = [&](std::string_view name) { return outlines.count(name) ? name : std::string_view(".notdef"); };
        if (has(encoding.NameOf(code)) != has(cff.Encoding.NameOf(code)))
            throw EFontProgramError("the CFF encodes code " + std::to_string(code) + " as "
                                    + std::string(cff.Encoding.NameOf(code)));
    }

    TqzType2Context context{&cff.GlobalSubrs, &cff.LocalSubrs, cff.DefaultWidthX, cff.NominalWidthX};
    TqzOutlines read;
    for (size_t gid = 0; gid < cff.GlyphNames.size(); ++gid) {
        if (!outlines.count(cff.GlyphNames[gid]) || read.count(cff.GlyphNames[gid]))
            throw EFontProgramError("the CFF's glyph " + cff.GlyphNames[gid] + " is not one of the font's");
        read[cff.GlyphNames[gid]] = Normalized(RunType2Charstring(cff.CharStrings[gid], context));
    }
    // This needs its own loop after read is filled: composing an accented glyph looks up parts
    // that may come later in the program.
    for (const auto& [name, glyph] : outlines) {
        auto difference = DescribeDifference(DrawnGlyph(glyph, outlines, name), DrawnGlyph(read.at(name), read, name));
        if (!difference.empty())
            throw EFontProgramError("glyph " + name + " differs in the CFF: " + difference);
    }
}

}  // namespace qz
