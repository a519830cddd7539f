/*
 * Does exact decimal arithmetic on font numbers and finds the first mismatch between two sets of
 * font values. Of and Parse pass what they read through normalized, which gives equal values one
 * form; Add and Subtract bring both operands to a common exponent with scaled and normalize the
 * sum. That single form is what lets DescribeDifference compare members directly. The rest turns
 * CIDs into glyph names and back and looks up character codes in an encoding.
 */
#include "qzFontValues.h"

#include "qzFontTables.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qz {

namespace {

// The largest 18-digit number. The sum of two such values still fits in int64_t, and so does ten
// times any value that scaled lets through.
constexpr int64_t kMaxDigits = 999'999'999'999'999'999;

TqzDecimal normalized(int64_t digits, int exponent)
{
    // Zero is divisible by 10 forever, so it must leave before the loop; it takes the default
    // form, 0 with exponent 0.
    if (digits == 0)
        return {};
    // Each zero dropped from the digits raises the exponent: 1200 with exponent 0 becomes 12 with
    // exponent 2.
    while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    return {digits, exponent};
}

// digits * 10^by, or empty on overflow.
std::optional<int64_t> scaled(int64_t digits, int by)
{
    for (int i = 0; i < by; ++i) {
        // The test comes before the multiplication, so the product never passes 18 digits and
        // signed overflow cannot happen.
        if (digits > kMaxDigits / 10 || digits < -kMaxDigits / 10)
            return std::nullopt;
        digits *= 10;
    }
    return digits;
}

}  // namespace

TqzDecimal TqzDecimal::Of(int64_t integer)
{
    return normalized(integer, 0);
}

std::optional<TqzDecimal> TqzDecimal::Parse(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // Radix numbers (base#digits) are integers in bases 2 to 36.
    if (auto hash = text.find('#'); hash != std::string_view::npos) {
        int base = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + hash, base);
        // The base must fill everything before the '#', and at least one digit must follow it. For
        // 8#777 the base is 8 and the value 511.
        if (ec != std::errc() || p != text.data() + hash || base < 2 || base > 36 || hash + 1 >= text.size())
            return std::nullopt;
        // Reading into an unsigned type makes from_chars refuse a minus sign after the '#'.
        uint64_t value = 0;
        auto [q, ec2] = std::from_chars(text.data() + hash + 1, text.data() + text.size(), value, base);
        if (ec2 != std::errc() || q != text.data() + text.size() || value > static_cast<uint64_t>(kMaxDigits))
            return std::nullopt;
        return normalized(static_cast<int64_t>(value), 0);
    }
    size_t i = 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    int64_t digits = 0;
    int exponent = 0;
    int count = 0;
    bool any = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        char ch = text[i];
        if (ch >= '0' && ch <= '9') {
            any = true;
            // Leading zeros do not count towards the 18 digits, but after the point they still
            // move the exponent: 0.04379 ends as 4379 with exponent -5.
            if (digits == 0 && ch == '0') {
                if (point)
                    --exponent;
                continue;
            }
            if (++count > 18)
                return std::nullopt;
            digits = digits * 10 + (ch - '0');
            if (point)
                --exponent;
        } else if (ch == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return std::nullopt;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E')
            return std::nullopt;
        // from_chars accepts a minus sign but not a plus, so the plus is skipped by hand.
        ++i;
        if (i < text.size() && text[i] == '+')
            ++i;
        int e = 0;
        auto [p, ec] = std::from_chars(text.data() + i, text.data() + text.size(), e);
        if (ec != std::errc() || p != text.data() + text.size() || e < -1000 || e > 1000)
            return std::nullopt;
        exponent += e;
    }
    if (digits == 0)
        return TqzDecimal{};
    return normalized(negative ? -digits : digits, exponent);
}

std::optional<int64_t> TqzDecimal::Integer() const
{
    // Digits has no trailing zero, so a negative exponent means there is a real fraction.
    if (Exponent < 0)
        return std::nullopt;
    return scaled(Digits, Exponent);
}

double TqzDecimal::Value() const
{
    return static_cast<double>(Digits) * std::pow(10.0, Exponent);
}

std::string TqzDecimal::Text() const
{
    std::string text = std::to_string(Digits);
    if (Exponent != 0)
        text += "e" + std::to_string(Exponent);
    return text;
}

TqzDecimal Add(const TqzDecimal& a, const TqzDecimal& b)
{
    // Zero has exponent 0, and aligning a large value such as 5e300 to it would overflow in
    // scaled, so a zero operand returns the other one unchanged.
    if (a.Digits == 0)
        return b;
    if (b.Digits == 0)
        return a;
    // The smaller exponent lets both operands stay whole: 1.5 + 20 is 15 and 200 at exponent -1,
    // giving 215e-1.
    int exponent = std::min(a.Exponent, b.Exponent);
    auto x = scaled(a.Digits, a.Exponent - exponent);
    auto y = scaled(b.Digits, b.Exponent - exponent);
    // The limit is compared with a difference rather than with the sum, for each sign of y.
    if (!x || !y || (*y > 0 && *x > kMaxDigits - *y) || (*y < 0 && *x < -kMaxDigits - *y))
        throw EFontProgramError("a font value has too many digits");
    return normalized(*x + *y, exponent);
}

TqzDecimal Subtract(const TqzDecimal& a, const TqzDecimal& b)
{
    return Add(a, TqzDecimal{-b.Digits, b.Exponent});
}

std::string FixedText(TqzFixed value)
{
    // Whole values print without decimals, others with the six that std::to_string gives: 98304
    // prints as 1.500000.
    if (value % kFixedOne == 0)
        return std::to_string(value / kFixedOne);
    return std::to_string(static_cast<double>(value) / kFixedOne);
}

namespace {

std::string numbersText(const std::vector<TqzDecimal>& numbers)
{
    std::string text = "[";
    for (size_t i = 0; i < numbers.size(); ++i)
        text += (i ? " " : "") + numbers[i].Text();
    return text + "]";
}

// Goes through expected first, for missing or changed keys, then through actual for keys that
// expected lacks. The maps are ordered, so the same inputs give the same message.
template <class Map, class Show>
std::string mapDifference(const char* what, const Map& expected, const Map& actual, Show show)
{
    for (const auto& [key, value] : expected) {
        auto it = actual.find(key);
        if (it == actual.end())
            return std::string(what) + " " + key + " is missing";
        if (it->second != value)
            return std::string(what) + " " + key + " is " + show(it->second) + ", not " + show(value);
    }
    for (const auto& [key, value] : actual)
        if (!expected.count(key))
            return std::string(what) + " " + key + " was added";
    return {};
}

}  // namespace

std::string CidGlyphName(unsigned cid)
{
    return cid == 0 ? ".notdef" : "cid" + std::to_string(cid);
}

std::optional<unsigned> CidOfGlyphName(std::string_view name)
{
    if (name == ".notdef")
        return 0;
    unsigned cid = 0;
    // The size is tested before name[3] is read. A leading zero is refused so that each CID has
    // one name: cid007 is no name, and CID 0 is only .notdef.
    if (!name.starts_with("cid") || name.size() == 3 || name[3] == '0')
        return std::nullopt;
    const auto [end, error] = std::from_chars(name.data() + 3, name.data() + name.size(), cid);
    if (error != std::errc() || end != name.data() + name.size() || cid > 0xFFFF)
        return std::nullopt;
    return cid;
}

std::string DescribeDifference(const TqzFontValues& expected, const TqzFontValues& actual)
{
    // Every member that equality compares is looked at here, so an empty answer means the two are
    // equal.
    if (expected.FontName != actual.FontName)
        return "FontName is " + actual.FontName + ", not " + expected.FontName;
    if (expected.Cid != actual.Cid)
        return "CID keying differs";
    auto numbers = mapDifference("value", expected.Numbers, actual.Numbers, numbersText);
    if (!numbers.empty())
        return numbers;
    return mapDifference("string", expected.Strings, actual.Strings, [](const std::string& s) { return "(" + s + ")"; });
}

std::string_view TqzFontEncoding::NameOf(unsigned code) const
{
    // Codes may be larger than a byte, and both tables end at 255.
    if (code > 255)
        return ".notdef";
    if (Standard)
        return kStandardEncoding[code];
    // The view points into Names, so it holds only while this encoding lives and its table is
    // unchanged.
    return Names[code].empty() ? std::string_view(".notdef") : std::string_view(Names[code]);
}

}  // namespace qz
