/*
 * Serialises a TqzCffProgram into a bare CFF font. WriteCff builds the tables in memory, works out
 * where each will lie, then writes the DICTs with those offsets and joins everything in one fixed
 * order. One TStrings is shared by the whole run: tables take string identifiers from it as they
 * are built, so the String INDEX can be made only after the last of them.
 */
#include "qzCffWriter.h"

#include "qzCffDicts.h"
#include "qzFontTables.h"

#include <map>
#include <optional>

namespace qz {

namespace {

void put16(std::string& out, size_t v)
{
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}

// Lays out count, offset size, one more offset than items, then the items end to end. An empty
// INDEX is the two-byte count alone.
std::string index(const std::vector<std::string>& items)
{
    std::string out;
    if (items.size() > 0xFFFF)
        throw EFontProgramError("a CFF INDEX cannot hold " + std::to_string(items.size()) + " items");
    put16(out, items.size());
    if (items.empty())
        return out;
    // Ends as the last and largest offset, since offsets count from 1, and so picks their width:
    // 254 bytes of items give 255 and one-byte offsets, 255 bytes give 256 and two-byte ones.
    size_t total = 1;
    for (const auto& item : items)
        total += item.size();
    int offSize = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : total <= 0xFFFFFF ? 3 : 4;
    out.push_back(static_cast<char>(offSize));
    size_t offset = 1;
    auto putOffset = [&](size_t v) {
        for (int shift = 8 * (offSize - 1); shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    putOffset(offset);
    for (const auto& item : items) {
        offset += item.size();
        putOffset(offset);
    }
    for (const auto& item : items)
        out += item;
    return out;
}

// String identifiers: the standard ones, else the font's own strings in the order first used.
class TStrings {
public:
    // Standard strings keep their fixed numbers and take no room in the font. A string met before
    // gets its old number, as emplace leaves an existing entry alone, so the order of strings_
    // matches the numbers.
    unsigned Id(const std::string& s)
    {
        if (auto sid = StandardStringId(s))
            return *sid;
        auto [it, added] = ids_.emplace(s, static_cast<unsigned>(kCffStandardStringCount + strings_.size()));
        if (added) {
            if (it->second > 0xFFFF)
                throw EFontProgramError("the font has more strings than CFF can number");
            strings_.push_back(s);
        }
        return it->second;
    }
    const std::vector<std::string>& Strings() const { return strings_; }

private:
    std::map<std::string, unsigned> ids_;
    std::vector<std::string> strings_;
};

// A charset as ranges (format 1 or 2) when that is smaller than a plain list (format 0).
std::string charset(const std::vector<unsigned>& sids)
{
    std::string plain(1, '\0');
    // Starts at 1 because a charset leaves .notdef out.
    for (size_t i = 1; i < sids.size(); ++i)
        put16(plain, sids[i]);
    std::string best = plain;
    for (int format : {1, 2}) {
        const size_t maxLeft = format == 1 ? 0xFF : 0xFFFF;
        std::string ranged(1, static_cast<char>(format));
        for (size_t i = 1; i < sids.size();) {
            size_t n = 1;
            // A range may reach maxLeft + 1 glyphs, because the stored number is n - 1.
            while (i + n < sids.size() && sids[i + n] == sids[i] + n && n <= maxLeft)
                ++n;
            put16(ranged, sids[i]);
            if (format == 1)
                ranged.push_back(static_cast<char>(n - 1));
            else
                put16(ranged, n - 1);
            i += n;
        }
        // Four glyphs numbered 34 to 37 take 9 bytes as a list, 4 in format 1 and 5 in format 2.
        // On a tie the earlier form stays.
        if (ranged.size() < best.size())
            best = ranged;
    }
    return best;
}

// A custom encoding: the first glyphs, in glyph order, by one code each (as a list or as ranges
// of codes), and every other code as a supplement naming its glyph.
std::string encoding(const TqzFontEncoding& enc, const std::vector<TqzCffGlyph>& glyphs, TStrings& strings)
{
    // Glyph 0 is left out, so codes of .notdef are not written. Of two glyphs with one name, the
    // first is taken.
    std::map<std::string, size_t> gidOf;
    for (size_t gid = 1; gid < glyphs.size(); ++gid)
        gidOf.emplace(glyphs[gid].Name, gid);
    std::vector<int> primary(glyphs.size(), -1);
    std::vector<std::pair<unsigned, size_t>> codes;  // code, gid
    for (unsigned code = 0; code < 256; ++code) {
        auto it = gidOf.find(std::string(enc.NameOf(code)));
        if (it == gidOf.end())
            continue;
        codes.emplace_back(code, it->second);
    }
    size_t leading = 0;  // glyphs 1..leading each get their first code in the main table
    // Codes come in rising order, so a glyph with several gets its lowest here.
    for (auto [code, gid] : codes)
        if (primary[gid] < 0)
            primary[gid] = static_cast<int>(code);
    // The main table codes glyphs from 1 up without gaps, so it stops before the first glyph that
    // has no code. Its count is one byte, hence 255.
    while (leading + 1 < glyphs.size() && primary[leading + 1] >= 0 && leading < 255)
        ++leading;
    std::vector<std::pair<unsigned, unsigned>> supplements;
    // Takes the codes the main table cannot carry. With glyph 1, A, at 65 and 97, glyph 2 uncoded,
    // and glyph 3, C, at 67, leading is 1 and the supplements are 67 for C and 97 for A.
    for (auto [code, gid] : codes)
        if (gid > leading || primary[gid] != static_cast<int>(code))
            supplements.emplace_back(code, strings.Id(glyphs[gid].Name));
    if (supplements.size() > 0xFF)
        throw EFontProgramError("the encoding needs more supplements than CFF allows");

    std::string list(1, '\0');
    list.push_back(static_cast<char>(leading));
    for (size_t gid = 1; gid <= leading; ++gid)
        list.push_back(static_cast<char>(primary[gid]));
    std::string ranges(1, '\1');
    std::string body;
    size_t nRanges = 0;
    for (size_t gid = 1; gid <= leading;) {
        size_t n = 1;
        while (gid + n <= leading && primary[gid + n] == primary[gid] + static_cast<int>(n) && n <= 0xFF)
            ++n;
        body.push_back(static_cast<char>(primary[gid]));
        body.push_back(static_cast<char>(n - 1));
        ++nRanges;
        gid += n;
    }
    ranges.push_back(static_cast<char>(nRanges));
    ranges += body;
    // Codes 65, 66 and 67 take 5 bytes as a list and 4 as one range, so the range form is used.
    std::string out = nRanges <= 0xFF && ranges.size() < list.size() ? ranges : list;
    if (!supplements.empty()) {
        // The high bit of the format byte tells a reader that supplements follow the main table.
        out[0] = static_cast<char>(out[0] | 0x80);
        out.push_back(static_cast<char>(supplements.size()));
        for (auto [code, sid] : supplements) {
            out.push_back(static_cast<char>(code));
            put16(out, sid);
        }
    }
    return out;
}

void appendValues(std::string& dict, const TqzFontValues& values, bool privateDict, TStrings& strings)
{
    for (const TqzCffKey& key : kCffKeys) {
        if (key.Private != privateDict)
            continue;
        std::string name(key.Name);
        if (key.Type == TqzCffKey::String) {
            if (auto it = values.Strings.find(name); it != values.Strings.end()) {
                AppendDictNumber(dict, TqzDecimal::Of(strings.Id(it->second)));
                AppendDictOperator(dict, key.Op);
            }
            continue;
        }
        auto it = values.Numbers.find(name);
        if (it == values.Numbers.end())
            continue;
        const auto& numbers = it->second;
        if (key.Type == TqzCffKey::Number && numbers.size() != 1)
            throw EFontProgramError("/" + name + " holds " + std::to_string(numbers.size()) + " numbers where CFF has one");
        TqzDecimal previous;
        for (const TqzDecimal& n : numbers) {
            // Delta arrays are absolute in memory and differences in the file: after 10, the
            // values 30 and 60 go out as 20 and 30. The reader's readValues sums them again.
            AppendDictNumber(dict, key.Type == TqzCffKey::Delta ? Subtract(n, previous) : n);
            previous = n;
        }
        AppendDictOperator(dict, key.Op);
    }
}

// Every glyph under one font DICT: format 3, one range.
std::string oneFontDictSelect(size_t glyphs)
{
    // The length is given because the zero bytes would otherwise end the string early. After the
    // format and range count come first glyph 0 and font DICT 0; the glyph count then closes the
    // range.
    std::string select("\x03\x00\x01\x00\x00\x00", 6);
    put16(select, glyphs);
    return select;
}

// Size goes before offset, the order ReadCff expects. Both are fixed-width, so the entry's length
// does not depend on privateAt.
std::string privateEntry(size_t size, size_t at)
{
    std::string entry;
    AppendDictInt32(entry, static_cast<int32_t>(size));
    AppendDictInt32(entry, static_cast<int32_t>(at));
    AppendDictOperator(entry, kCffPrivate);
    return entry;
}

}  // namespace

std::string WriteCff(const TqzCffProgram& program)
{
    const auto& glyphs = program.Glyphs;
    if (glyphs.empty() || glyphs[0].Name != ".notdef")
        throw EFontProgramError("the font's first glyph is not .notdef");
    if (glyphs.size() > 0xFFFF)
        throw EFontProgramError("CFF cannot hold " + std::to_string(glyphs.size()) + " glyphs");
    const std::optional<TqzCidKeying>& cid = program.Values.Cid;

    TStrings strings;
    std::string top;
    if (cid) {  // ROS comes first in a CID-keyed font's Top DICT
        AppendDictNumber(top, TqzDecimal::Of(strings.Id(cid->Registry)));
        AppendDictNumber(top, TqzDecimal::Of(strings.Id(cid->Ordering)));
        AppendDictNumber(top, cid->Supplement);
        AppendDictOperator(top, kCffRos);
    }
    appendValues(top, program.Values, false, strings);
    std::vector<unsigned> ids;
    for (const auto& g : glyphs) {
        const std::optional<unsigned> glyphCid = cid ? CidOfGlyphName(g.Name) : std::nullopt;
        if (cid && !glyphCid)
            throw EFontProgramError("glyph " + g.Name + " of a CID-keyed font has no CID");
        // A CID-keyed font's charset holds CIDs in place of string identifiers, so its glyph names
        // do not enter the String INDEX.
        ids.push_back(cid ? *glyphCid : strings.Id(g.Name));
    }
    std::string charsetData = charset(ids);
    std::string encodingData =
        cid || program.Encoding.Standard ? std::string() : encoding(program.Encoding, glyphs, strings);
    std::string fontDict;
    if (cid) {
        AppendDictNumber(top, cid->CidCount);
        AppendDictOperator(top, kCffCidCount);
        if (!cid->FontDictName.empty()) {
            AppendDictNumber(fontDict, TqzDecimal::Of(strings.Id(cid->FontDictName)));
            AppendDictOperator(fontDict, kCffFontName);
        }
    }
    const std::string fontDictSelect = cid ? oneFontDictSelect(glyphs.size()) : std::string();

    std::string priv;
    appendValues(priv, program.Values, true, strings);
    // CFF assumes 0 when a width entry is missing, so a zero is left out.
    if (program.DefaultWidthX != 0) {
        AppendDictNumber(priv, TqzDecimal::Of(program.DefaultWidthX));
        AppendDictOperator(priv, kCffDefaultWidthX);
    }
    if (program.NominalWidthX != 0) {
        AppendDictNumber(priv, TqzDecimal::Of(program.NominalWidthX));
        AppendDictOperator(priv, kCffNominalWidthX);
    }

    std::vector<std::string> charstrings;
    for (const auto& g : glyphs)
        charstrings.push_back(g.Charstring);
    std::string charstringsIndex = index(charstrings);
    std::string header("\x01\x00\x04\x04", 4);
    std::string names = index({program.Values.FontName});
    // Every call to strings.Id must come before this line; a string first numbered later would be
    // missing from the INDEX.
    std::string stringIndex = index(strings.Strings());
    std::string globalSubrs = index({});
    // A CID-keyed font's Private DICT belongs to its font DICT, in the FDArray.
    auto fontDictIndex = [&](size_t privateAt) { return index({fontDict + privateEntry(priv.size(), privateAt)}); };

    // The offsets are 5-byte integers, so the DICTs' sizes do not depend on them.
    auto topDict = [&](size_t charsetAt, size_t encodingAt, size_t charstringsAt, size_t privateAt) {
        std::string dict = top;
        AppendDictInt32(dict, static_cast<int32_t>(charsetAt));
        AppendDictOperator(dict, kCffCharset);
        if (!encodingData.empty()) {
            AppendDictInt32(dict, static_cast<int32_t>(encodingAt));
            AppendDictOperator(dict, kCffEncoding);
        }
        AppendDictInt32(dict, static_cast<int32_t>(charstringsAt));
        AppendDictOperator(dict, kCffCharStrings);
        if (cid) {
            // The FDArray directly follows the CharStrings INDEX; this must agree with the order
            // in which the pieces are joined at the end.
            const size_t fontDictsAt = charstringsAt + charstringsIndex.size();
            AppendDictInt32(dict, static_cast<int32_t>(fontDictsAt));
            AppendDictOperator(dict, kCffFdArray);
            AppendDictInt32(dict, static_cast<int32_t>(encodingAt));
            AppendDictOperator(dict, kCffFdSelect);
        } else {
            dict += privateEntry(priv.size(), privateAt);
        }
        return index({dict});
    };
    // After the charset: the encoding, or a CID-keyed font's FDSelect, in the same place.
    const std::string& afterCharset = cid ? fontDictSelect : encodingData;
    // A trial Top DICT with zero offsets is built for its length alone. Each later position is the
    // one before plus the size of what lies between.
    size_t charsetAt = header.size() + names.size() + topDict(0, 0, 0, 0).size() + stringIndex.size() + globalSubrs.size();
    size_t encodingAt = charsetAt + charsetData.size();
    size_t charstringsAt = encodingAt + afterCharset.size();
    const std::string fontDicts = cid ? fontDictIndex(0) : std::string();
    size_t privateAt = charstringsAt + charstringsIndex.size() + fontDicts.size();
    // The Private DICT is last, so if its end fits in a signed 32-bit integer, the offsets before
    // it do too and the casts to int32_t keep their values.
    if (privateAt + priv.size() > INT32_MAX)
        throw EFontProgramError("the font is too large for CFF offsets");
    return header + names + topDict(charsetAt, encodingAt, charstringsAt, privateAt) + stringIndex + globalSubrs
         + charsetData + afterCharset + charstringsIndex + (cid ? fontDictIndex(privateAt) : std::string()) + priv;
}

}  // namespace qz
