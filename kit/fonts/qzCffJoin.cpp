#include "qzCffJoin.h"

#include <optional>

namespace qz {

namespace {

constexpr size_t kSubsetTagLength = 6;

bool isSubsetTag(std::string_view name)
{
    if (name.size() <= kSubsetTagLength || name[kSubsetTagLength] != '+')
        return false;
    for (size_t i = 0; i < kSubsetTagLength; ++i)
        if (name[i] < 'A' || name[i] > 'Z')
            return false;
    return true;
}

bool sameValues(const TqzFontValues& a, const TqzFontValues& b)
{
    return UntaggedFontName(a.FontName) == UntaggedFontName(b.FontName) && a.Numbers == b.Numbers
           && a.Strings == b.Strings;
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
    TqzFontEncoding joined = a;
    if (a.Standard)
        return joined;
    for (size_t code = 0; code < joined.Names.size(); ++code) {
        if (noGlyph(b.Names[code]))
            continue;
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
    for (size_t index = 0; index < FGroups.size(); ++index) {
        TGroup& group = FGroups[index];
        if (group.HasFontMatrix != font.HasFontMatrix || !sameValues(group.Values, font.Values))
            continue;
        std::optional<TqzFontEncoding> encoding = joinedEncoding(group.Encoding, font.Encoding);
        if (!encoding)
            continue;
        bool drawsSame = true;
        for (const auto& [name, outline] : outlines)
            if (const auto found = group.Outlines.find(name); found != group.Outlines.end())
                drawsSame = drawsSame && DescribeDifference(found->second, outline).empty();
        if (!drawsSame)
            continue;
        group.Encoding = std::move(*encoding);
        for (const std::string& name : font.GlyphNames)
            if (name != ".notdef" && !group.Outlines.count(name))
                group.GlyphNames.push_back(name);
        group.Outlines.merge(outlines);
        return index;
    }
    TGroup group{font.Values, font.HasFontMatrix, font.Encoding, std::move(outlines), {}};
    for (const std::string& name : font.GlyphNames)
        if (name != ".notdef")
            group.GlyphNames.push_back(name);
    FGroups.push_back(std::move(group));
    return FGroups.size() - 1;
}

std::string TqzCffJoiner::Write(size_t group, std::vector<std::string>& glyphNames) const
{
    const TGroup& joined = FGroups.at(group);
    if (!joined.Outlines.count(".notdef"))
        throw EFontProgramError("the font has no .notdef glyph");
    std::string cff = WriteCffOfOutlines(joined.Values, joined.Encoding, joined.GlyphNames, joined.Outlines);
    CheckCffDraws(cff, joined.Values, joined.Encoding, joined.Outlines);
    glyphNames = joined.GlyphNames;
    return cff;
}

}  // namespace qz
