/*
 * Cuts a font down to the wanted glyphs by running its charstrings to outlines, picking the kept
 * ones, and writing a new program from them. The result is checked against the same values,
 * encoding and outlines before it is returned.
 */
#include "qzCffSubset.h"

#include "qzCffGlyphs.h"
#include "qzFontTables.h"

namespace qz {

TqzCffSubset SubsetCff(const TqzCffFont& font, const std::set<std::string, std::less<>>& keep)
{
    // Charstrings are run to their outlines, which the subset writes without subroutines.
    const TqzOutlines all = OutlinesOf(font);
    if (!all.count(".notdef"))
        throw EFontProgramError("the font has no .notdef glyph");

    TqzOutlines kept;
    auto add = [&](std::string_view name) {
        if (const auto found = all.find(name); found != all.end())
            kept.insert(*found);
    };
    add(".notdef");
    for (const std::string& name : keep) {
        add(name);
        // An accented glyph is drawn from two others, named by their codes in the standard
        // encoding; without them it could not be drawn.
        if (const auto found = all.find(name); found != all.end() && found->second.Seac) {
            add(kStandardEncoding[static_cast<size_t>(found->second.Seac->Base)]);
            add(kStandardEncoding[static_cast<size_t>(found->second.Seac->Accent)]);
        }
    }
    // Codes of dropped glyphs are cleared in a copy, so the encoding names no glyph the subset
    // lacks.
    TqzFontEncoding encoding = font.Encoding;
    if (!encoding.Standard)
        for (std::string& name : encoding.Names)
            if (!kept.count(name))
                name.clear();

    TqzCffSubset subset;
    for (const std::string& name : font.GlyphNames)
        if (name != ".notdef" && kept.count(name))
            subset.GlyphNames.push_back(name);
    subset.CFF = WriteCffOfOutlines(font.Values, encoding, subset.GlyphNames, kept);
    CheckCffDraws(subset.CFF, font.Values, encoding, kept);
    return subset;
}

}  // namespace qz
