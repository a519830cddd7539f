/*
 * Parses the bytes of a bare CFF font into a TqzCffFont that owns its strings. ReadCff walks the
 * header and the four INDEXes behind it, decodes the Top DICT, and follows that DICT's offsets to
 * the charstrings, charset, encoding and Private DICT. The order matters: the charstring count
 * sets the charset's length, and the encoding maps codes to the names the charset gave. Offsets
 * taken from a DICT pass through offsetValue, and malformed data ends in an EFontProgramError.
 */
#include "qzCffReader.h"

#include "qzCffDicts.h"
#include "qzFontTables.h"

#include <map>

namespace qz {

namespace {

using TDict = std::map<int, std::vector<TqzDecimal>>;

[[noreturn]] void fail(const std::string& why)
{
    throw EFontProgramError("CFF: " + why);
}

// Big-endian reader that keeps at_ <= data_.size(). The constructor sets this up and Card
// preserves it; otherwise the subtraction in Card's bounds test would wrap to a huge size and let
// the read through.
class TCursor {
public:
    TCursor(std::string_view data, size_t at) : data_(data), at_(at)
    {
        if (at > data.size())
            fail("an offset points past the end");
    }
    // High byte first, so 0x01 0x2C gives 300. n must not exceed 4, or leading bytes are shifted
    // out of the result.
    uint32_t Card(size_t n)
    {
        if (data_.size() - at_ < n)
            fail("data runs past the end");
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = (v << 8) | static_cast<uint8_t>(data_[at_++]);
        return v;
    }
    size_t At() const { return at_; }

private:
    std::string_view data_;
    size_t at_;
};

// Moves at to the byte after the INDEX, so that INDEXes lying back to back can be read by repeated
// calls. The items are views into data and live only as long as it does.
std::vector<std::string_view> readIndex(std::string_view data, size_t& at)
{
    TCursor c(data, at);
    size_t count = c.Card(2);
    std::vector<std::string_view> items;
    // An empty INDEX is the two-byte count alone; reading on would eat into what follows.
    if (count == 0) {
        at = c.At();
        return items;
    }
    size_t offSize = c.Card(1);
    if (offSize < 1 || offSize > 4)
        fail("an INDEX has an offset size of " + std::to_string(offSize));
    // Tested before the reserve, so a false count is refused up front. There is one more offset
    // than items, the last marking the end.
    if ((count + 1) * offSize > data.size() - c.At())
        fail("an INDEX's offsets run past the end");
    std::vector<size_t> offsets;
    offsets.reserve(count + 1);
    for (size_t i = 0; i <= count; ++i)
        offsets.push_back(c.Card(offSize));
    // Offsets count from the byte before the item data. For an INDEX at 0 with two items and
    // one-byte offsets 1, 3, 6, the data starts at 6 and base is 5: the items are bytes 6-7 and
    // 8-10, and at ends as 11.
    size_t base = c.At() - 1;
    if (offsets[0] != 1)
        fail("an INDEX's first offset is not 1");
    for (size_t i = 0; i < count; ++i) {
        // Rising order keeps the length below from wrapping. Equal offsets are allowed and give an
        // empty item.
        if (offsets[i + 1] < offsets[i] || offsets[i + 1] > data.size() - base)
            fail("an INDEX's offsets are out of order or past the end");
        items.push_back(data.substr(base + offsets[i], offsets[i + 1] - offsets[i]));
    }
    at = base + offsets[count];
    return items;
}

// Stacks operands until an operator takes them all as its entry. A repeated operator keeps its
// later operands, and operands with no operator after them are dropped.
TDict readDict(std::string_view d)
{
    TDict dict;
    std::vector<TqzDecimal> operands;
    size_t i = 0;
    auto byte = [&]() -> uint8_t {
        if (i >= d.size())
            fail("a DICT's operand is cut off");
        return static_cast<uint8_t>(d[i++]);
    };
    while (i < d.size()) {
        uint8_t b = byte();
        if (b <= 21) {
            // Byte 12 starts a two-byte operator, kept as 1200 plus the second byte: 12 7 becomes
            // 1207, the FontMatrix key tested further on.
            int op = b == 12 ? 1200 + byte() : b;
            dict[op] = std::move(operands);
            operands.clear();
            continue;
        }
        if (operands.size() >= 48)
            fail("a DICT has too many operands");
        if (b == 28) {
            auto v = static_cast<int16_t>((byte() << 8) | byte());
            operands.push_back(TqzDecimal::Of(v));
        } else if (b == 29) {
            uint32_t u = 0;
            for (int k = 0; k < 4; ++k)
                u = (u << 8) | byte();
            operands.push_back(TqzDecimal::Of(static_cast<int32_t>(u)));
        } else if (b == 30) {
            std::string text;
            // A real is packed two nibbles a byte up to an 0xf nibble in either half: 0x0A 0x5F
            // reads as 0.5. The size test after each byte bounds the text when no end comes.
            for (bool end = false; !end;) {
                uint8_t pair = byte();
                for (int nibble : {pair >> 4, pair & 0xF}) {
                    if (nibble <= 9)
                        text.push_back(static_cast<char>('0' + nibble));
                    else if (nibble == 0xa)
                        text.push_back('.');
                    else if (nibble == 0xb)
                        text.push_back('E');
                    else if (nibble == 0xc)
                        text += "E-";
                    else if (nibble == 0xe)
                        text.push_back('-');
                    else if (nibble == 0xf) {
                        end = true;
                        break;
                    } else
                        fail("a real has a reserved nibble");
                }
                if (text.size() > 64)
                    fail("a real is too long");
            }
            auto v = TqzDecimal::Parse(text);
            if (!v)
                fail("a real is malformed: " + text);
            operands.push_back(*v);
        } else if (b >= 32 && b <= 246) {
            operands.push_back(TqzDecimal::Of(b - 139));
        } else if (b >= 247 && b <= 250) {
            // Covers 108 to 1131: 247 0 is 108, and 250 255 is 768 + 255 + 108. The next branch
            // mirrors it for -108 to -1131.
            operands.push_back(TqzDecimal::Of((b - 247) * 256 + byte() + 108));
        } else if (b >= 251 && b <= 254) {
            operands.push_back(TqzDecimal::Of(-(b - 251) * 256 - byte() - 108));
        } else {
            fail("a DICT holds the reserved byte " + std::to_string(b));
        }
    }
    return dict;
}

// Serves for sizes as well as positions. A value equal to data.size() passes; a TCursor placed
// there fails at its first read.
size_t offsetValue(const TDict& dict, int op, size_t operand, std::string_view data)
{
    auto it = dict.find(op);
    if (it == dict.end() || it->second.size() <= operand)
        fail("an offset entry is missing or short");
    auto v = it->second[operand].Integer();
    if (!v || *v < 0 || static_cast<uint64_t>(*v) > data.size())
        fail("an offset is outside the font");
    return static_cast<size_t>(*v);
}

// Numbers from kCffStandardStringCount up index the font's own String INDEX, so
// kCffStandardStringCount itself is strings[0].
std::string stringOf(const TqzDecimal& sid, const std::vector<std::string_view>& strings)
{
    auto v = sid.Integer();
    if (!v || *v < 0)
        fail("a string identifier is not one");
    if (static_cast<uint64_t>(*v) < kCffStandardStringCount)
        return std::string(kCffStandardStrings[static_cast<size_t>(*v)]);
    size_t i = static_cast<size_t>(*v) - kCffStandardStringCount;
    if (i >= strings.size())
        fail("string identifier " + std::to_string(*v) + " is not in the String INDEX");
    return std::string(strings[i]);
}

// Copies the kCffKeys entries of one kind of DICT, chosen by privateDict. Keys the DICT lacks stay
// absent and get no default here.
void readValues(const TDict& dict, bool privateDict, const std::vector<std::string_view>& strings, TqzFontValues& values)
{
    for (const TqzCffKey& key : kCffKeys) {
        if (key.Private != privateDict)
            continue;
        auto it = dict.find(key.Op);
        if (it == dict.end())
            continue;
        std::string name(key.Name);
        if (key.Type == TqzCffKey::String) {
            if (it->second.size() != 1)
                fail("/" + name + " is not one string identifier");
            values.Strings[name] = stringOf(it->second[0], strings);
            continue;
        }
        std::vector<TqzDecimal> numbers = it->second;
        // Delta arrays store differences, so they are summed in place: 10, 20, 30 becomes 10, 30,
        // 60. The loop must run upwards, as each step adds to the sum just made.
        if (key.Type == TqzCffKey::Delta)
            for (size_t i = 1; i < numbers.size(); ++i)
                numbers[i] = Add(numbers[i - 1], numbers[i]);
        values.Numbers[name] = std::move(numbers);
    }
}

// Glyph names, or in a CID-keyed font the names of the glyphs' CIDs.
std::vector<std::string> readCharset(std::string_view data, const TDict& top, size_t glyphs,
                                     const std::vector<std::string_view>& strings, bool cidKeyed)
{
    auto nameOf = [&](uint32_t id) {
        return cidKeyed ? CidGlyphName(id) : stringOf(TqzDecimal::Of(id), strings);
    };
    std::vector<std::string> names;
    // Glyph 0 is .notdef by rule and is not stored, so the charset's data starts at glyph 1.
    names.push_back(".notdef");
    if (!top.count(kCffCharset))
        fail("the predefined charsets are not supported");
    size_t at = offsetValue(top, kCffCharset, 0, data);
    // Offsets 0, 1 and 2 stand for predefined charsets, and a missing entry means 0.
    if (at <= 2)
        fail("the predefined charsets are not supported");
    TCursor c(data, at);
    uint32_t format = c.Card(1);
    while (names.size() < glyphs) {
        if (format == 0) {
            names.push_back(nameOf(c.Card(2)));
        } else if (format == 1 || format == 2) {
            uint32_t first = c.Card(2);
            uint32_t left = c.Card(format == 1 ? 1 : 2);
            // left counts the glyphs after the first, so first 34 with left 2 names 34, 35 and 36.
            // A range that runs over is cut at the glyph count.
            for (uint32_t k = 0; k <= left && names.size() < glyphs; ++k)
                names.push_back(nameOf(first + k));
        } else {
            fail("charset format " + std::to_string(format) + " is unknown");
        }
    }
    return names;
}

TqzFontEncoding readEncoding(std::string_view data, const TDict& top, const std::vector<std::string>& glyphNames,
                             const std::vector<std::string_view>& strings)
{
    TqzFontEncoding enc;
    size_t at = top.count(kCffEncoding) ? offsetValue(top, kCffEncoding, 0, data) : 0;
    // Offset 0, also the meaning of a missing entry, is the Standard encoding.
    if (at == 0)
        return enc;
    if (at == 1)
        fail("the predefined expert encoding is not supported");
    enc.Standard = false;
    enc.Names.fill("");
    TCursor c(data, at);
    uint32_t format = c.Card(1);
    size_t gid = 1;
    auto assign = [&](uint32_t code) {
        // Codes for glyphs past the last one are read but ignored; gid still moves on.
        if (gid < glyphNames.size())
            enc.Names[code] = glyphNames[gid];
        ++gid;
    };
    if ((format & 0x7F) == 0) {
        for (uint32_t n = c.Card(1); n > 0; --n)
            assign(c.Card(1));
    } else if ((format & 0x7F) == 1) {
        for (uint32_t n = c.Card(1); n > 0; --n) {
            uint32_t first = c.Card(1);
            uint32_t left = c.Card(1);
            for (uint32_t k = 0; k <= left && first + k < 256; ++k)
                assign(first + k);
        }
    } else {
        fail("encoding format " + std::to_string(format & 0x7F) + " is unknown");
    }
    // The high bit of the format says supplements follow, each giving a code and its glyph's
    // string identifier. They are applied last and replace what the main table gave the same code.
    if (format & 0x80)
        for (uint32_t n = c.Card(1); n > 0; --n) {
            uint32_t code = c.Card(1);
            enc.Names[code] = stringOf(TqzDecimal::Of(c.Card(2)), strings);
        }
    return enc;
}

// The keying of a CID-keyed font, and its one font DICT, which holds the Private DICT.
TqzCidKeying readCidKeying(std::string_view data, const TDict& top, const std::vector<std::string_view>& strings,
                           TDict& fontDict)
{
    // Throws std::out_of_range when the entry is missing, so the caller must test for kCffRos
    // first, as ReadCff does.
    const std::vector<TqzDecimal>& ros = top.at(kCffRos);
    if (ros.size() != 3)
        fail("the ROS entry does not hold three values");
    TqzCidKeying keying{stringOf(ros[0], strings), stringOf(ros[1], strings), ros[2],
                        TqzDecimal::Of(kCffDefaultCidCount), {}};
    if (const auto count = top.find(kCffCidCount); count != top.end()) {
        if (count->second.size() != 1)
            fail("the CIDCount entry is not one number");
        keying.CidCount = count->second[0];
    }
    size_t fdArrayAt = offsetValue(top, kCffFdArray, 0, data);
    const auto fontDicts = readIndex(data, fdArrayAt);
    if (fontDicts.size() != 1)
        fail("CID-keyed fonts of " + std::to_string(fontDicts.size()) + " font DICTs are not supported");
    offsetValue(top, kCffFdSelect, 0, data);  // one font DICT serves every glyph
    fontDict = readDict(fontDicts[0]);
    if (fontDict.count(1207))
        fail("a font DICT's own FontMatrix is not supported");
    if (const auto name = fontDict.find(kCffFontName); name != fontDict.end()) {
        if (name->second.size() != 1)
            fail("a font DICT's FontName is not one string identifier");
        keying.FontDictName = stringOf(name->second[0], strings);
    }
    return keying;
}

// A missing width is 0, the CFF default.
TqzFixed widthValue(const TDict& dict, int op)
{
    auto it = dict.find(op);
    if (it == dict.end())
        return 0;
    auto v = it->second.size() == 1 ? it->second[0].Integer() : std::nullopt;
    if (!v || *v < -32768 || *v > 32767)
        fail("a width in the Private DICT is not a small integer");
    return FixedOf(*v);
}

// The views point into the caller's bytes; copying lets the font outlive them.
std::vector<std::string> copies(const std::vector<std::string_view>& views)
{
    return std::vector<std::string>(views.begin(), views.end());
}

}  // namespace

TqzCffFont ReadCff(std::string_view data)
{
    TCursor header(data, 0);
    uint32_t major = header.Card(1);
    header.Card(1);
    uint32_t headerSize = header.Card(1);
    if (major != 1 || headerSize < 4)
        fail("the header is not of CFF version 1");
    size_t at = headerSize;
    if (at > data.size())
        fail("the header runs past the end");
    // These four INDEXes are found by position alone: each starts where the last ended, with at
    // carried along, so the order of the calls is fixed.
    auto names = readIndex(data, at);
    auto tops = readIndex(data, at);
    auto strings = readIndex(data, at);
    auto globalSubrs = readIndex(data, at);
    if (names.empty() || tops.empty())
        fail("the font set is empty");

    TqzCffFont font;
    font.Values.FontName = std::string(names[0]);
    TDict top = readDict(tops[0]);
    // A missing CharstringType means 2, so only an entry that says otherwise is refused.
    if (top.count(kCffCharstringType) && top[kCffCharstringType] != std::vector<TqzDecimal>{TqzDecimal::Of(2)})
        fail("the charstrings are not of Type 2");
    readValues(top, false, strings, font.Values);
    font.HasFontMatrix = top.count(1207) != 0;

    size_t charstringsAt = offsetValue(top, kCffCharStrings, 0, data);
    font.CharStrings = copies(readIndex(data, charstringsAt));
    if (font.CharStrings.empty())
        fail("the font has no glyphs");
    TDict fontDict;
    if (top.count(kCffRos))
        font.Values.Cid = readCidKeying(data, top, strings, fontDict);
    font.GlyphNames = readCharset(data, top, font.CharStrings.size(), strings, font.Values.Cid.has_value());
    if (!font.Values.Cid)
        font.Encoding = readEncoding(data, top, font.GlyphNames, strings);
    font.GlobalSubrs = copies(globalSubrs);

    // A CID-keyed font keeps its Private entry in the font DICT. The entry holds the size first,
    // then the offset.
    const TDict& privateOwner = font.Values.Cid ? fontDict : top;
    size_t privateSize = offsetValue(privateOwner, kCffPrivate, 0, data);
    size_t privateAt = offsetValue(privateOwner, kCffPrivate, 1, data);
    if (privateSize > data.size() - privateAt)
        fail("the Private DICT runs past the end");
    TDict priv = readDict(data.substr(privateAt, privateSize));
    readValues(priv, true, strings, font.Values);
    font.DefaultWidthX = widthValue(priv, kCffDefaultWidthX);
    font.NominalWidthX = widthValue(priv, kCffNominalWidthX);
    if (priv.count(kCffSubrs)) {
        // The Subrs offset counts from the start of the Private DICT. Both terms are within
        // data.size(), but their sum may not be, hence the second test.
        size_t subrsAt = privateAt + offsetValue(priv, kCffSubrs, 0, data);
        if (subrsAt > data.size())
            fail("the local subroutines are past the end");
        font.LocalSubrs = copies(readIndex(data, subrsAt));
    }
    return font;
}

}  // namespace qz
