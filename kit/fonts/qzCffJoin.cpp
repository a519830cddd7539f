/*
 * Gathers CFF fonts, such as subsets of one font, into groups that can share a single program. Add
 * runs a font's glyphs to outlines and puts them into the first group whose name, drawing values,
 * keying, encoding and shared glyphs all agree, or opens a new group. Groups are only appended
 * there, so the index it returns keeps naming the same group while more fonts are added. Write
 * then turns one group into a CFF program and checks that it draws what was gathered.
 */
#include "qzCffJoin.h"

#include "qzCffDicts.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>

namespace qz {

namespace {

constexpr size_t kSubsetTagLength = 6;

// Six capitals and a plus sign: \"ABCDEF+Serif\" is tagged, \"ABCDE1+Serif\" is not. The size test
// comes first so that the seventh character exists.
bool isSubsetTag(std::string_view name)
{
    if (name.size() <= kSubsetTagLength || name[kSubsetTagLength] != '+')
        return false;
    for (size_t i = 0; i < kSubsetTagLength; ++i)
        if (name[i] < 'A' || name[i] > 'Z')
            return false;
    return true;
}

// The values that change how glyphs are drawn or hinted: the font matrix and box, painting, and
// the Private dictionary, with defaults filled in and alignment zones in one order. FontInfo
// (notices, versions) and UniqueID, which releases of one font change, do not draw anything.
TqzCffJoiner::TDrawingValues drawingValues(const TqzFontValues& values)
{
    // Filled in so that a font leaving a key out equals one that states its default, here 39625
    // with exponent -6 for 0.039625 and 6 with exponent -2 for 0.06.
    static const TqzCffJoiner::TDrawingValues kDefaults = {
        {"PaintType", {TqzDecimal::Of(0)}},  {"StrokeWidth", {TqzDecimal::Of(0)}},
        {"BlueScale", {{39625, -6}}},        {"BlueShift", {TqzDecimal::Of(7)}},
        {"BlueFuzz", {TqzDecimal::Of(1)}},   {"ForceBold", {TqzDecimal::Of(0)}},
        {"LanguageGroup", {TqzDecimal::Of(0)}}, {"ExpansionFactor", {{6, -2}}},
    };
    TqzCffJoiner::TDrawingValues drawing = kDefaults;
    for (const TqzCffKey& key : kCffKeys)
        if (key.Private || key.Name == "FontMatrix" || key.Name == "FontBBox" || key.Name == "PaintType"
            || key.Name == "StrokeWidth")
            if (const auto found = values.Numbers.find(std::string(key.Name)); found != values.Numbers.end())
                drawing[found->first] = found->second;
    // Zones are pairs; hinting takes them as a set, but for the first pair of BlueValues and
    // FamilyBlues, which is the baseline's.
    for (const auto& [key, fixed] : {std::pair{"BlueValues", 1}, {"FamilyBlues", 1}, {"OtherBlues", 0},
                                     {"FamilyOtherBlues", 0}}) {
        // An odd number of values does not split into pairs, so such an array is compared in the
        // order it has.
        const auto found = drawing.find(key);
        if (found == drawing.end() || found->second.size() % 2 != 0)
            continue;
        std::vector<std::array<TqzDecimal, 2>> zones;
        for (size_t i = 0; i < found->second.size(); i += 2)
            zones.push_back({found->second[i], found->second[i + 1]});
        const auto lower = [](const auto& a, const auto& b) {
            return std::pair(a[0].Value(), a[1].Value()) < std::pair(b[0].Value(), b[1].Value());
        };
        // The minimum keeps the start within an empty array. BlueValues -10 0 700 710 500 510
        // become -10 0 500 510 700 710, the first pair staying in front.
        std::sort(zones.begin() + std::min<ptrdiff_t>(fixed, std::ssize(zones)), zones.end(), lower);
        found->second.clear();
        for (const auto& zone : zones)
            found->second.insert(found->second.end(), zone.begin(), zone.end());
    }
    return drawing;
}

// CID-keyed fonts join when their glyphs are numbered in one character collection; a subset
// may count only the CIDs up to its last.
bool sameKeying(const std::optional<TqzCidKeying>& a, const std::optional<TqzCidKeying>& b)
{
    // A CID-keyed font never joins one keyed by name; two fonts without CIDs pass.
    if (!a || !b)
        return !a && !b;
    return a->Registry == b->Registry && a->Ordering == b->Ordering && a->Supplement == b->Supplement
           && UntaggedFontName(a->FontDictName) == UntaggedFontName(b->FontDictName);
}

bool noGlyph(std::string_view name)
{
    return name.empty() || name == ".notdef";
}

// The encoding of both, or nothing when a code names a different glyph in each.
std::optional<TqzFontEncoding> joinedEncoding(const TqzFontEncoding& a, const TqzFontEncoding& b)
{
    if (a.Standard != b.Standard)
        return std::nullopt;
    // Merging into a copy leaves the group's encoding as it was when a later code conflicts.
    TqzFontEncoding joined = a;
    if (a.Standard)
        return joined;
    for (size_t code = 0; code < joined.Names.size(); ++code) {
        if (noGlyph(b.Names[code]))
            continue;
        // If one font has A at code 65 and the other nothing, the result has A; if the other has B
        // there, the fonts cannot share an encoding.
        if (!noGlyph(a.Names[code]) && a.Names[code] != b.Names[code])
            return std::nullopt;
        joined.Names[code] = b.Names[code];
    }
    return joined;
}

}  // namespace

std::string_view UntaggedFontName(std::string_view name)
{
    return isSubsetTag(name) ? name.substr(kSubsetTagLength + 1) : name;
}

size_t TqzCffJoiner::Add(const TqzCffFont& font)
{
    TqzOutlines outlines = OutlinesOf(font);
    TDrawingValues drawing = drawingValues(font.Values);
    for (size_t index = 0; index < FGroups.size(); ++index) {
        TGroup& group = FGroups[index];
        if (group.HasFontMatrix != font.HasFontMatrix || group.Drawing != drawing
            || UntaggedFontName(group.Values.FontName) != UntaggedFontName(font.Values.FontName)
            || !sameKeying(group.Values.Cid, font.Values.Cid))
            continue;
        std::optional<TqzFontEncoding> encoding = joinedEncoding(group.Encoding, font.Encoding);
        if (!encoding)
            continue;
        // Only glyphs present in both are compared, so subsets with no glyph in common do not
        // conflict here. A shared .notdef must match too.
        bool drawsSame = true;
        for (const auto& [name, outline] : outlines)
            if (const auto found = group.Outlines.find(name); found != group.Outlines.end())
                drawsSame = drawsSame && DescribeDifference(found->second, outline).empty();
        if (!drawsSame)
            continue;
        // The group changes only from here on, once every test has passed, so a refusal leaves it
        // intact. Its other values, such as notices, stay those of its first font.
        group.Encoding = std::move(*encoding);
        // sameKeying has ensured that both fonts have a Cid when the group does. Counts of 500 and
        // 800 give 800.
        if (group.Values.Cid && font.Values.Cid->CidCount.Value() > group.Values.Cid->CidCount.Value())
            group.Values.Cid->CidCount = font.Values.Cid->CidCount;
        // New names must be collected before the merge, after which every one of them would
        // already be found in the group.
        for (const std::string& name : font.GlyphNames)
            if (name != ".notdef" && !group.Outlines.count(name))
                group.GlyphNames.push_back(name);
        // Moves over only the names the group lacks; its own outlines stay.
        group.Outlines.merge(outlines);
        return index;
    }
    TGroup group{font.Values, std::move(drawing), font.HasFontMatrix, font.Encoding, std::move(outlines), {}};
    for (const std::string& name : font.GlyphNames)
        if (name != ".notdef")
            group.GlyphNames.push_back(name);
    FGroups.push_back(std::move(group));
    return FGroups.size() - 1;
}

std::string TqzCffJoiner::Write(size_t group, std::vector<std::string>& glyphNames) const
{
    const TGroup& joined = FGroups.at(group);
    // Tested here because the writer looks up .notdef unconditionally and would otherwise fail
    // with a plain out_of_range.
    if (!joined.Outlines.count(".notdef"))
        throw EFontProgramError("the font has no .notdef glyph");
    std::string cff = WriteCffOfOutlines(joined.Values, joined.Encoding, joined.GlyphNames, joined.Outlines);
    CheckCffDraws(cff, joined.Values, joined.Encoding, joined.Outlines);
    // Set only after the check has passed, so a failure leaves the caller's list alone. It omits
    // .notdef and is in order of joining, which can differ from the glyph order in the program.
    glyphNames = joined.GlyphNames;
    return cff;
}

}  // namespace qz
