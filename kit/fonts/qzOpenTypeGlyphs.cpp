#include "qzOpenTypeGlyphs.h"

#include "CodePage.h"
#include "qzFontValues.h"
#include "qzHarfBuzz.h"

#include <charconv>
#include <cstdint>

namespace qz {

namespace {

constexpr hb_tag_t kCmapTable = HB_TAG('c', 'm', 'a', 'p');

// The cmap subtables viewers look simple fonts' codes up in: (platform, encoding).
constexpr std::pair<unsigned, unsigned> kWindowsSymbol{3, 0};
constexpr std::pair<unsigned, unsigned> kWindowsUnicode{3, 1};
constexpr std::pair<unsigned, unsigned> kMacRoman{1, 0};
// Symbolic fonts' (3,0) subtables commonly hold code c at 0xF000 + c.
constexpr unsigned kSymbolArea = 0xF000;
constexpr char16_t kNoCharacter = 0xFFFD;

// Big-endian numbers of a table; a read past its end throws.
class TTableBytes {
public:
    explicit TTableBytes(std::string_view bytes) : FBytes(bytes) {}

    uint32_t U8(size_t at) const { return Read(at, 1); }
    uint32_t U16(size_t at) const { return Read(at, 2); }
    uint32_t U32(size_t at) const { return Read(at, 4); }

private:
    uint32_t Read(size_t at, size_t width) const
    {
        if (at > FBytes.size() || FBytes.size() - at < width)
            throw EFontProgramError("a cmap subtable ends early");
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value = value << 8 | static_cast<unsigned char>(FBytes[at + i]);
        return value;
    }

    std::string_view FBytes;
};

// The cmap table, with lookups in the subtable formats that map single codes.
class TCmap {
public:
    explicit TCmap(std::string_view table) : FTable(table)
    {
        if (table.empty())
            return;
        const uint32_t count = FTable.U16(2);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t record = 4 + 8 * size_t{i};
            FSubtables.push_back({FTable.U16(record), FTable.U16(record + 2), FTable.U32(record + 4)});
        }
    }

    bool Has(std::pair<unsigned, unsigned> subtable) const { return OffsetOf(subtable).has_value(); }

    // The glyph ID that code has in the subtable; 0 where it has none or there is no such subtable.
    unsigned Glyph(std::pair<unsigned, unsigned> subtable, uint32_t code) const
    {
        const std::optional<size_t> at = OffsetOf(subtable);
        if (!at)
            return 0;
        switch (FTable.U16(*at)) {
        case 0:
            return code < 256 ? FTable.U8(*at + 6 + code) : 0;
        case 4:
            return SegmentGlyph(*at, code);
        case 6: {
            const uint32_t first = FTable.U16(*at + 6);
            const uint32_t count = FTable.U16(*at + 8);
            return code >= first && code - first < count ? FTable.U16(*at + 10 + 2 * (code - first)) : 0;
        }
        case 12: {
            const uint32_t groups = FTable.U32(*at + 12);
            for (uint32_t i = 0; i < groups; ++i) {
                const size_t group = *at + 16 + 12 * size_t{i};
                const uint32_t start = FTable.U32(group);
                if (code >= start && code <= FTable.U32(group + 4))
                    return FTable.U32(group + 8) + (code - start);
            }
            return 0;
        }
        default:
            throw EFontProgramError("a cmap subtable has a format this reader does not follow");
        }
    }

private:
    struct TSubtable {
        uint32_t Platform, Encoding, Offset;
    };

    std::optional<size_t> OffsetOf(std::pair<unsigned, unsigned> subtable) const
    {
        for (const TSubtable& each : FSubtables)
            if (each.Platform == subtable.first && each.Encoding == subtable.second)
                return each.Offset;
        return std::nullopt;
    }

    // Format 4: segments of codes, each mapped by a delta or through the glyph ID array.
    unsigned SegmentGlyph(size_t at, uint32_t code) const
    {
        const size_t segments = FTable.U16(at + 6) / 2;
        const size_t ends = at + 14, starts = ends + 2 * segments + 2;
        const size_t deltas = starts + 2 * segments, rangeOffsets = deltas + 2 * segments;
        for (size_t i = 0; i < segments; ++i) {
            if (code > FTable.U16(ends + 2 * i))
                continue;
            const uint32_t start = FTable.U16(starts + 2 * i);
            if (code < start)
                return 0;
            const uint32_t delta = FTable.U16(deltas + 2 * i);
            const uint32_t rangeOffset = FTable.U16(rangeOffsets + 2 * i);
            if (rangeOffset == 0)
                return (code + delta) & 0xFFFF;
            const uint32_t glyph = FTable.U16(rangeOffsets + 2 * i + rangeOffset + 2 * (code - start));
            return glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
        }
        return 0;
    }

    TTableBytes FTable;
    std::vector<TSubtable> FSubtables;
};

// The character a glyph name stands for, where it says so itself: "uniXXXX", "uXXXX" to
// "uXXXXXX", and the letters, whose names are themselves.
std::optional<unsigned> unicodeOfName(std::string_view name)
{
    // Upper-case hexadecimal digits, of a character outside the surrogates.
    auto hex = [](std::string_view digits) -> std::optional<unsigned> {
        constexpr unsigned kFirstSurrogate = 0xD800, kLastSurrogate = 0xDFFF;
        unsigned value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (error != std::errc() || end != digits.data() + digits.size()
            || digits.find_first_of("abcdef") != std::string_view::npos
            || (value >= kFirstSurrogate && value <= kLastSurrogate))
            return std::nullopt;
        return value;
    };
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return static_cast<unsigned char>(name[0]);
    if (name.size() == 7 && name.substr(0, 3) == "uni")
        return hex(name.substr(3));
    if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u')
        return hex(name.substr(1));
    return std::nullopt;
}

// The character a code stands for in a simple font's base encoding, where it is known.
std::optional<unsigned> unicodeOfCode(unsigned code, std::string_view baseEncoding)
{
    constexpr unsigned kFirstPrintable = 0x20;
    if (baseEncoding != "/WinAnsiEncoding" || code < kFirstPrintable)
        return std::nullopt;
    const char16_t character = Cp1252ToWide(std::string(1, static_cast<char>(code))).front();
    return character != kNoCharacter ? std::optional<unsigned>(character) : std::nullopt;
}

}  // namespace

std::optional<std::set<unsigned>> GlyphsReached(std::string_view program, const TqzShownCodes& codes,
                                                const TqzTrueTypeAddressing& addressing,
                                                std::string_view cidToGidMap)
{
    const THbFace face = FaceOf(program);
    const unsigned glyphCount = hb_face_get_glyph_count(face.get());
    const THbBlob cmapTable(hb_face_reference_table(face.get(), kCmapTable));
    const TCmap cmap(BytesOf(cmapTable.get()));
    const THbFont font(hb_font_create(face.get()));

    std::set<unsigned> glyphs;
    // Adds a glyph that exists; answers whether it did.
    auto reaches = [&](unsigned glyph) {
        if (glyph == 0 || glyph >= glyphCount)
            return false;
        glyphs.insert(glyph);
        return true;
    };
    constexpr unsigned kAscii = 0x80;
    const TTableBytes map(cidToGidMap);
    for (const auto& [code, name] : codes) {
        if (addressing.ByCid) {
            // A CID past the map's end has glyph 0.
            reaches(addressing.CidToGidMap == nullptr ? code
                    : 2 * size_t{code} + 2 <= cidToGidMap.size() ? map.U16(2 * size_t{code}) : 0);
            continue;
        }
        // Every subtable a viewer may try, for the union of what they would draw.
        bool byCode = reaches(cmap.Glyph(kWindowsSymbol, code));
        byCode = reaches(cmap.Glyph(kWindowsSymbol, kSymbolArea + code)) || byCode;
        byCode = reaches(cmap.Glyph(kMacRoman, code)) || byCode;
        if (addressing.Symbolic)
            byCode = reaches(cmap.Glyph(kWindowsUnicode, code)) || byCode;
        const std::optional<unsigned> unicode =
            name.empty() ? unicodeOfCode(code, addressing.BaseEncoding) : unicodeOfName(name);
        const bool byUnicode = unicode && reaches(cmap.Glyph(kWindowsUnicode, *unicode));
        hb_codepoint_t named = 0;
        const bool byName = !name.empty()
                            && hb_font_get_glyph_from_name(font.get(), name.data(), static_cast<int>(name.size()), &named)
                            && reaches(named);
        bool certain = false;
        if (addressing.Symbolic)
            certain = (byCode || byUnicode || byName) && (name.empty() || byUnicode || byName);
        else if (cmap.Has(kWindowsUnicode))
            certain = byUnicode;
        else  // the Macintosh subtable by code agrees with Unicode only in ASCII
            certain = (code < kAscii && byCode) || byName;
        if (!certain)
            return std::nullopt;
    }
    return glyphs;
}

}  // namespace qz
