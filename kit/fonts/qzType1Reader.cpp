/*
 * Reads a Type 1 font program in two passes over PostScript tokens, one for the clear text and one
 * for the decrypted eexec part. It is a scan for known keys, not an interpreter: each name token
 * is looked up, and the helper for that key consumes its value from the shared token stream. A
 * helper that meets something other than a definition rewinds, so the scanning loop sees those
 * tokens again. Both passes store into one font value, and charstrings stay encrypted until the
 * second pass is over, when the final lenIV is known.
 */
#include "qzType1Font.h"

#include "qzEexec.h"
#include "qzPSTokens.h"

#include <algorithm>
#include <set>

namespace qz {

namespace {

// Far more than any real font has; they bound what a damaged count may make us allocate.
constexpr size_t kMaxSubrs = 65536;
constexpr size_t kMaxGlyphs = 65535;

const std::set<std::string, std::less<>> kNumberKeys = {
    "FontMatrix", "FontBBox", "PaintType", "StrokeWidth", "ItalicAngle", "isFixedPitch",
    "UnderlinePosition", "UnderlineThickness", "UniqueID"};
const std::set<std::string, std::less<>> kStringKeys = {"version", "Notice", "Copyright", "FullName",
                                                       "FamilyName", "Weight"};
const std::set<std::string, std::less<>> kPrivateKeys = {
    "BlueValues", "OtherBlues", "FamilyBlues", "FamilyOtherBlues", "BlueScale", "BlueShift", "BlueFuzz",
    "StdHW", "StdVW", "StemSnapH", "StemSnapV", "ForceBold", "LanguageGroup", "ExpansionFactor"};

// Booleans become 1 and 0 so that flags such as isFixedPitch or ForceBold fit the same numeric map
// as the other values. Any other word or token type throws, which also rejects a nested array
// inside readNumbers.
TqzDecimal numberOf(const TqzPSToken& token, std::string_view key)
{
    if (token.Type == TqzPSToken::Number)
        return *TqzDecimal::Parse(token.Text);
    if (token.IsWord("true"))
        return TqzDecimal::Of(1);
    if (token.IsWord("false"))
        return TqzDecimal::Of(0);
    throw EFontProgramError("/" + std::string(key) + " holds " + token.Text + ", not a number");
}

// A number, a boolean, or an array of numbers in brackets or braces. A key followed by anything
// else is a use of the key in code (such as "dup /UniqueID known"), not its definition: it is
// passed over and nothing is returned.
std::optional<std::vector<TqzDecimal>> readNumbers(TqzPSTokens& tokens, std::string_view key)
{
    // The position is taken before the first token, so a key that is merely used in code gives
    // that token back to the caller's loop, which may need it as a key of its own.
    size_t at = tokens.Position();
    TqzPSToken token = tokens.Next();
    std::vector<TqzDecimal> numbers;
    if (token.Type != TqzPSToken::Open || (token.Text != "[" && token.Text != "{")) {
        if (token.Type != TqzPSToken::Number && !token.IsWord("true") && !token.IsWord("false")) {
            tokens.Rewind(at);
            return std::nullopt;
        }
        numbers.push_back(numberOf(token, key));
        return numbers;
    }
    // The closing mark must match the opening one. In "[1 2}" the brace is not taken as the end
    // but reaches numberOf, which throws. An empty array is valid and returns an empty vector,
    // which callers can tell from nullopt.
    std::string close = token.Text == "[" ? "]" : "}";
    for (;;) {
        token = tokens.Next();
        if (token.Type == TqzPSToken::Close && token.Text == close)
            return numbers;
        if (token.Type == TqzPSToken::End)
            throw EFontProgramError("the array of /" + std::string(key) + " is not closed");
        // The test comes before the push, so 64 numbers are accepted and a 65th throws.
        if (numbers.size() >= 64)
            throw EFontProgramError("the array of /" + std::string(key) + " is too long");
        numbers.push_back(numberOf(token, key));
    }
}

// "/Encoding StandardEncoding def", or an array filled by "dup code /name put" lines.
void readEncoding(TqzPSTokens& tokens, TqzFontEncoding& encoding)
{
    size_t start = tokens.Position();
    TqzPSToken token = tokens.Next();
    if (token.IsWord("StandardEncoding")) {
        encoding.Standard = true;
        return;
    }
    // The token is given back in either case: a name must be seen by the caller's loop, and the
    // number that opens an array definition is simply read again as the first token below.
    tokens.Rewind(start);
    if (token.Type != TqzPSToken::Number)
        return;  // a use of the key in code, not its definition
    // A custom array replaces whatever an earlier /Encoding left, so stale names are cleared
    // before the entries are read.
    encoding.Standard = false;
    encoding.Names.fill("");
    int depth = 0;
    // Holds the three tokens before the current one. For "dup 65 /A put", when put arrives the
    // window is dup, 65, A, and Names[65] becomes "A". A put in a filling loop such as "{1 index
    // exch /.notdef put}" is ignored, because its window does not start with dup.
    std::vector<TqzPSToken> last;
    for (;;) {
        token = tokens.Next();
        if (token.Type == TqzPSToken::End)
            throw EFontProgramError("the encoding is not ended by def");
        if (token.Type == TqzPSToken::Open && token.Text == "{")
            ++depth;
        else if (token.Type == TqzPSToken::Close && token.Text == "}")
            --depth;
        // Only a def or readonly outside braces ends the array; one inside a procedure body
        // belongs to that procedure. When readonly ends it, the def that follows is skipped by the
        // caller as a plain word.
        if (depth == 0 && (token.IsWord("def") || token.IsWord("readonly")))
            return;
        if (token.IsWord("put") && last.size() >= 3 && last[last.size() - 3].IsWord("dup")
            && last[last.size() - 2].Type == TqzPSToken::Number && last.back().Type == TqzPSToken::Name) {
            auto code = TqzDecimal::Parse(last[last.size() - 2].Text)->Integer();
            if (!code || *code < 0 || *code > 255)
                throw EFontProgramError("the encoding names code " + last[last.size() - 2].Text);
            encoding.Names[static_cast<size_t>(*code)] = last.back().Text;
        }
        last.push_back(std::move(token));
        if (last.size() > 3)
            last.erase(last.begin());
    }
}

void readCleartext(std::string_view text, TqzType1Font& font)
{
    TqzPSTokens tokens(text);
    bool sawEexec = false;
    for (TqzPSToken token = tokens.Next(); token.Type != TqzPSToken::End; token = tokens.Next()) {
        if (token.IsWord("eexec")) {
            sawEexec = true;
            break;
        }
        if (token.Type != TqzPSToken::Name)
            continue;
        // The key refers into the loop's token, so the branches must read values into other
        // tokens; overwriting this one would change the key before it is used in the maps below.
        const std::string& key = token.Text;
        if (key == "FontName") {
            TqzPSToken name = tokens.Next();
            if (name.Type != TqzPSToken::Name)
                throw EFontProgramError("/FontName is not a name");
            font.Values.FontName = name.Text;
        } else if (key == "FontType") {
            // Every number of the result is checked only when there is a definition: a missing
            // /FontType, or one merely mentioned in code, is accepted, while a value other than a
            // single 1 throws.
            auto type = readNumbers(tokens, key);
            if (type && (type->size() != 1 || (*type)[0] != TqzDecimal::Of(1)))
                throw EFontProgramError("the program is not of FontType 1");
        } else if (key == "Encoding") {
            readEncoding(tokens, font.Encoding);
        } else if (kNumberKeys.count(key)) {
            if (auto numbers = readNumbers(tokens, key))
                font.Values.Numbers[key] = std::move(*numbers);
        } else if (kStringKeys.count(key)) {
            TqzPSToken value = tokens.Next();
            if (value.Type == TqzPSToken::String)
                font.Values.Strings[key] = value.Text;
        }
    }
    if (!sawEexec)
        throw EFontProgramError("the clear text does not end in eexec");
    if (font.Values.FontName.empty())
        throw EFontProgramError("the program has no /FontName");
}

// The word after a byte count that introduces binary data (RD or -| in most fonts).
std::string_view binaryAfter(TqzPSTokens& tokens, const TqzPSToken& count, std::string_view what)
{
    auto n = TqzDecimal::Parse(count.Text);
    auto length = n ? n->Integer() : std::nullopt;
    if (count.Type != TqzPSToken::Number || !length || *length < 0)
        throw EFontProgramError(std::string(what) + " has no byte count");
    TqzPSToken word = tokens.Next();
    if (word.Type != TqzPSToken::Word)
        throw EFontProgramError(std::string(what) + " has no binary data");
    return tokens.TakeBinary(static_cast<size_t>(*length));
}

// The limit is inclusive, and a negative, fractional or non-numeric count throws before the caller
// allocates anything from it.
size_t countOf(TqzPSTokens& tokens, std::string_view what, size_t limit)
{
    TqzPSToken token = tokens.Next();
    auto n = token.Type == TqzPSToken::Number ? TqzDecimal::Parse(token.Text)->Integer() : std::nullopt;
    if (!n || *n < 0 || static_cast<uint64_t>(*n) > limit)
        throw EFontProgramError(std::string(what) + " has a count of " + token.Text);
    return static_cast<size_t>(*n);
}

void readSubrs(TqzPSTokens& tokens, std::vector<std::string>& subrs)
{
    size_t count = countOf(tokens, "/Subrs", kMaxSubrs);
    // Every slot starts empty, so an index with no entry stays empty and ReadType1Font leaves it
    // undecrypted. Entries may come in any order, and a repeated index overwrites the earlier one.
    subrs.assign(count, std::string());
    for (;;) {
        size_t at = tokens.Position();
        TqzPSToken token = tokens.Next();
        if (token.IsWord("dup")) {
            TqzPSToken index = tokens.Next();
            if (index.Type != TqzPSToken::Number) {
                tokens.Rewind(at);  // "dup /CharStrings ...": the entries are over
                return;
            }
            auto i = index.Type == TqzPSToken::Number ? TqzDecimal::Parse(index.Text)->Integer() : std::nullopt;
            if (!i || *i < 0 || static_cast<uint64_t>(*i) >= count)
                throw EFontProgramError("a subroutine has the index " + index.Text + " outside /Subrs");
            subrs[static_cast<size_t>(*i)] = std::string(binaryAfter(tokens, tokens.Next(), "a subroutine"));
        } else if (token.Type == TqzPSToken::Word || token.Type == TqzPSToken::Number) {
            // array, NP, noaccess put, ND ... between the entries.
            continue;
        } else {
            // A name, a bracket or the end of the text finishes the entries. It is given back so
            // that the loop in ReadType1Font can act on it, for instance when it is the next
            // private key.
            tokens.Rewind(at);
            return;
        }
    }
}

void readCharStrings(TqzPSTokens& tokens, TqzType1Font& font)
{
    // The declared count is only checked, not used to size or stop the loop; the entries
    // themselves decide how many glyphs are read.
    countOf(tokens, "/CharStrings", kMaxGlyphs);
    std::set<std::string, std::less<>> seen;
    for (;;) {
        TqzPSToken token = tokens.Next();
        if (token.Type == TqzPSToken::End || token.IsWord("end"))
            return;
        if (token.Type != TqzPSToken::Name)
            continue;
        // The bytes must be taken by count. Tokenising them would turn cipher bytes into false
        // names, brackets or an early end.
        std::string_view data = binaryAfter(tokens, tokens.Next(), "a glyph program");
        if (!seen.insert(token.Text).second)
            continue;  // as PostScript would, the later definition replaces the earlier
        if (font.CharStrings.size() >= kMaxGlyphs)
            throw EFontProgramError("the program has more glyphs than a CFF font can hold");
        font.CharStrings.emplace_back(token.Text, std::string(data));
    }
}

}  // namespace

TqzType1Font ReadType1Font(std::string_view program, size_t cleartextLength, size_t encryptedLength)
{
    // Subtracting after the first test avoids the wraparound that adding two large lengths could
    // cause. With 100 bytes and a clear part of 60, an encrypted length of 50 exceeds the
    // remaining 40 and throws.
    if (cleartextLength > program.size() || encryptedLength > program.size() - cleartextLength)
        throw EFontProgramError("the lengths of the program's parts exceed its " + std::to_string(program.size())
                                + " bytes");
    TqzType1Font font;
    readCleartext(program.substr(0, cleartextLength), font);
    std::string plain = DecryptEexec(program.substr(cleartextLength, encryptedLength));

    TqzPSTokens tokens(plain);
    // Used when the font does not define lenIV. A value from -1 to 255 replaces it and is handed
    // to DecryptCharstring.
    int lenIV = 4;
    // Subroutines and hint values count only once /Private has been met, so the same names earlier
    // in the decrypted text are not taken as definitions.
    bool sawPrivate = false;
    bool sawCharStrings = false;
    for (TqzPSToken token = tokens.Next(); token.Type != TqzPSToken::End; token = tokens.Next()) {
        if (token.Type != TqzPSToken::Name)
            continue;
        const std::string& key = token.Text;
        if (key == "Private") {
            sawPrivate = true;
        } else if (key == "lenIV") {
            auto v = readNumbers(tokens, key);
            if (!v)
                continue;
            auto n = v->size() == 1 ? (*v)[0].Integer() : std::nullopt;
            if (!n || *n < -1 || *n > 255)
                throw EFontProgramError("/lenIV is not a small integer");
            lenIV = static_cast<int>(*n);
        } else if (key == "Subrs" && sawPrivate) {
            readSubrs(tokens, font.Subrs);
        } else if (key == "CharStrings") {
            readCharStrings(tokens, font);
            sawCharStrings = true;
            break;
        } else if (kPrivateKeys.count(key) && sawPrivate) {
            if (auto numbers = readNumbers(tokens, key))
                font.Values.Numbers[key] = std::move(*numbers);
        }
    }
    if (!sawCharStrings)
        throw EFontProgramError("the private part has no /CharStrings");
    // lenIV may follow the charstrings it applies to; they are decrypted once all is read.
    for (auto& subr : font.Subrs)
        if (!subr.empty())
            subr = DecryptCharstring(subr, lenIV);
    for (auto& [name, charstring] : font.CharStrings)
        charstring = DecryptCharstring(charstring, lenIV);
    return font;
}

}  // namespace qz
