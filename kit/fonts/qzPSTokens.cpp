/*
 * Cuts PostScript text into tokens, one a call, with the cursor pos_ as the only state that
 * changes. Next skips space and comments, chooses the token kind from the first one or two
 * characters, and hands strings to readers that start past the opening bracket and stop past the
 * closing one. TakeBinary reads from the same cursor, so it must directly follow the Next that
 * returned the word before the data. Text that runs out between tokens gives an End token; inside
 * a string or binary data it throws.
 */
#include "qzPSTokens.h"

#include "qzFontValues.h"

namespace qz {

namespace {

bool isSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\0';
}

bool isDelimiter(char ch)
{
    return ch == '(' || ch == ')' || ch == '<' || ch == '>' || ch == '[' || ch == ']' || ch == '{' || ch == '}'
        || ch == '/' || ch == '%';
}

}  // namespace

void TqzPSTokens::skipSpaceAndComments()
{
    while (pos_ < text_.size()) {
        if (isSpace(text_[pos_])) {
            ++pos_;
        } else if (text_[pos_] == '%') {
            // Stops at the line end without taking it; the next turn skips that as space.
            while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r')
                ++pos_;
        } else {
            break;
        }
    }
}

std::string TqzPSTokens::literalString()
{
    std::string out;
    // Next has already taken the opening parenthesis. Balanced inner ones stay in the text:
    // (a(b)c) gives a(b)c.
    int depth = 1;
    while (pos_ < text_.size()) {
        char ch = text_[pos_++];
        if (ch == '(') {
            ++depth;
        } else if (ch == ')') {
            if (--depth == 0)
                return out;
        } else if (ch == '\\' && pos_ < text_.size()) {
            // Each escape continues the while loop, so the push at its foot never sees an escaped
            // character.
            char e = text_[pos_++];
            switch (e) {
            case 'n': out.push_back('\n'); continue;
            case 'r': out.push_back('\r'); continue;
            case 't': out.push_back('\t'); continue;
            case 'b': out.push_back('\b'); continue;
            case 'f': out.push_back('\f'); continue;
            // A backslash before a line end joins the lines and adds nothing; CR LF counts as one
            // line end.
            case '\r':
                if (pos_ < text_.size() && text_[pos_] == '\n')
                    ++pos_;
                continue;
            case '\n': continue;
            default:
                if (e >= '0' && e <= '7') {
                    // Up to three octal digits, cut to a byte: \101 gives 65, and \777 is 511,
                    // which becomes 255.
                    int v = e - '0';
                    for (int i = 0; i < 2 && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '7'; ++i)
                        v = v * 8 + (text_[pos_++] - '0');
                    out.push_back(static_cast<char>(v & 0xFF));
                } else {
                    out.push_back(e);
                }
                continue;
            }
        }
        out.push_back(ch);
    }
    throw EFontProgramError("a string is not closed");
}

std::string TqzPSTokens::hexString()
{
    std::string out;
    // The first digit of a pair while it waits for its second, or -1.
    int high = -1;
    while (pos_ < text_.size()) {
        char ch = text_[pos_++];
        if (ch == '>') {
            // A missing last digit counts as 0, so <ABC> gives the bytes AB C0.
            if (high >= 0)
                out.push_back(static_cast<char>(high * 16));
            return out;
        }
        int v = (ch >= '0' && ch <= '9') ? ch - '0'
            : (ch >= 'a' && ch <= 'f')   ? ch - 'a' + 10
            : (ch >= 'A' && ch <= 'F')   ? ch - 'A' + 10
                                         : -1;
        if (v < 0) {
            if (isSpace(ch))
                continue;
            throw EFontProgramError("a hexadecimal string holds a byte that is not a digit");
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    throw EFontProgramError("a hexadecimal string is not closed");
}

TqzPSToken TqzPSTokens::Next()
{
    skipSpaceAndComments();
    TqzPSToken token;
    if (pos_ >= text_.size())
        return token;
    char ch = text_[pos_];
    if (ch == '(') {
        ++pos_;
        token.Type = TqzPSToken::String;
        token.Text = literalString();
        return token;
    }
    if (ch == '<' && pos_ + 1 < text_.size() && text_[pos_ + 1] != '<') {
        ++pos_;
        token.Type = TqzPSToken::String;
        token.Text = hexString();
        return token;
    }
    if (ch == '[' || ch == ']' || ch == '{' || ch == '}' || ch == '<' || ch == '>' || ch == ')') {
        // Doubled angle brackets make one token; a lone closing bracket is a Close token here, not
        // an error.
        size_t n = (ch == '<' || ch == '>') && pos_ + 1 < text_.size() && text_[pos_ + 1] == ch ? 2 : 1;
        token.Type = (ch == '[' || ch == '{' || ch == '<') ? TqzPSToken::Open : TqzPSToken::Close;
        token.Text = std::string(text_.substr(pos_, n));
        pos_ += n;
        return token;
    }
    bool literal = ch == '/';
    if (literal)
        ++pos_;
    // A slash inside the run starts a new token, so /a/b is two names, and a slash on its own is a
    // name with empty text.
    size_t start = pos_;
    while (pos_ < text_.size() && !isSpace(text_[pos_]) && !isDelimiter(text_[pos_]))
        ++pos_;
    token.Text = std::string(text_.substr(start, pos_ - start));
    if (literal)
        token.Type = TqzPSToken::Name;
    else if (TqzDecimal::Parse(token.Text))
        token.Type = TqzPSToken::Number;
    else
        token.Type = TqzPSToken::Word;
    return token;
}

std::string_view TqzPSTokens::TakeBinary(size_t count)
{
    // Exactly one space separates the word from the data, which may begin with a space byte.
    if (pos_ >= text_.size())
        throw EFontProgramError("binary data is missing at the end of the program");
    ++pos_;
    // Subtracting avoids the overflow that pos_ + count could have with a huge count.
    if (count > text_.size() - pos_)
        throw EFontProgramError("binary data of " + std::to_string(count) + " bytes runs past the end of the program");
    // A view into the program text, valid only as long as that text is.
    std::string_view data = text_.substr(pos_, count);
    pos_ += count;
    return data;
}

}  // namespace qz
