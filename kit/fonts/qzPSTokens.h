#pragma once

// The PostScript tokens of a Type 1 program's dictionaries. The reader does not run PostScript:
// it recognises the fixed shapes in which fonts state their values, and this splits the text
// into the pieces those shapes are made of.

#include <cstddef>
#include <string>
#include <string_view>

namespace qz {

struct TqzPSToken {
    enum Kind { End, Name, Word, Number, String, Open, Close };
    Kind Type = End;
    std::string Text;  // name without its slash, word, number text, decoded string, bracket

    bool IsWord(std::string_view word) const { return Type == Word && Text == word; }
};

class TqzPSTokens {
public:
    explicit TqzPSTokens(std::string_view text) : text_(text) {}

    TqzPSToken Next();
    // count raw bytes after the single space that follows a binary-data word (RD, -|).
    std::string_view TakeBinary(size_t count);
    size_t Position() const { return pos_; }
    void Rewind(size_t position) { pos_ = position; }

private:
    std::string_view text_;
    size_t pos_ = 0;

    void skipSpaceAndComments();
    std::string literalString();
    std::string hexString();
};

}  // namespace qz
