/*
 * Parses JSON by recursive descent: ParseJson makes a Reader, whose Document reads one value and
 * accepts nothing but whitespace after it. Value picks the kind from the first character and calls
 * itself for members and items, while String and Hex4 decode quoted text. They all share one
 * offset, at_, which only moves forward, and Fail puts it in the exception that ends the parse.
 * Lookups in the finished tree answer with a shared null value for what is absent.
 */
#include "JsonReader.h"

#include "NumberText.h"

#include <cstdint>
#include <stdexcept>

namespace qz::test {

namespace {

// Both lookups return this by reference, so it must outlive their callers' use. Its own lookups
// lead back to it, so v["a"]["b"] is null even when "a" is absent.
const JsonValue kNull;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    JsonValue Document() {
        JsonValue value = Value(0);
        SkipSpace();
        if (at_ != text_.size()) Fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(at_));
    }

    void SkipSpace() {
        while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos) ++at_;
    }

    // Leaves at_ on the character it returns, so callers can decide by it first and consume it
    // afterwards.
    char Peek() {
        SkipSpace();
        if (at_ >= text_.size()) Fail("unexpected end");
        return text_[at_];
    }

    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected '") + c + "'");
        ++at_;
    }

    // Moves at_ only on a match, so the next word can be tried from the same place. Near the end
    // substr gives a shorter piece, which compares unequal.
    bool Literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    JsonValue Value(int depth) {
        // Bounds the recursion, and so the stack. The outermost value has depth 0, so 200 nested
        // arrays may still hold a number, at depth 200; a value inside one array more fails.
        if (depth > 200) Fail("nesting too deep");
        JsonValue value;
        const char c = Peek();
        if (c == '{') {
            value.Type = JsonValue::Kind::Object;
            ++at_;
            // An empty object is settled here because the loop wants a name each time round, which
            // also makes {"a":1,} an error.
            if (Peek() == '}') {
                ++at_;
                return value;
            }
            for (;;) {
                if (Peek() != '"') Fail("expected a member name");
                std::string key = String();
                Expect(':');
                // A repeated name keeps its last value.
                value.Members[key] = Value(depth + 1);
                if (Peek() == ',') {
                    ++at_;
                    continue;
                }
                Expect('}');
                return value;
            }
        }
        if (c == '[') {
            value.Type = JsonValue::Kind::Array;
            ++at_;
            if (Peek() == ']') {
                ++at_;
                return value;
            }
            for (;;) {
                value.Items.push_back(Value(depth + 1));
                if (Peek() == ',') {
                    ++at_;
                    continue;
                }
                Expect(']');
                return value;
            }
        }
        if (c == '"') {
            value.Type = JsonValue::Kind::String;
            value.Text = String();
            return value;
        }
        // A new JsonValue is already Null with Boolean false, so this branch sets nothing and the
        // one for false sets only the kind.
        if (Literal("null")) return value;
        if (Literal("true")) {
            value.Type = JsonValue::Kind::Boolean;
            value.Boolean = true;
            return value;
        }
        if (Literal("false")) {
            value.Type = JsonValue::Kind::Boolean;
            return value;
        }
        const size_t start = at_;
        while (at_ < text_.size() && std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos)
            ++at_;
        if (at_ == start) Fail("unexpected character");
        value.Type = JsonValue::Kind::Number;
        value.Text = std::string(text_.substr(start, at_ - start));
        return value;
    }

    uint32_t Hex4() {
        if (at_ + 4 > text_.size()) Fail("short \\u escape");
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            code <<= 4;
            if (h >= '0' && h <= '9') code |= static_cast<uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') code |= static_cast<uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') code |= static_cast<uint32_t>(h - 'A' + 10);
            else Fail("bad \\u escape");
        }
        return code;
    }

    std::string String() {
        Expect('"');
        std::string out;
        for (;;) {
            // Reads text_ directly, not through Peek, which would drop the spaces that belong to
            // the string.
            if (at_ >= text_.size()) Fail("unterminated string");
            const char c = text_[at_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) Fail("unterminated escape");
            const char e = text_[at_++];
            switch (e) {
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    // A run of escapes at once, so that surrogate pairs meet.
                    std::u16string units(1, static_cast<char16_t>(Hex4()));
                    while (text_.substr(at_, 2) == "\\u") {
                        at_ += 2;
                        units += static_cast<char16_t>(Hex4());
                    }
                    out += qz::Utf16ToUtf8(units);
                    break;
                }
                default: out += e; break;  // '"', '\\' and '/'
            }
        }
    }

    // A view of the caller's text, which must last as long as the Reader; the values hold their
    // own copies.
    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

// Uses find because the map's own [] would insert and cannot be called on a const map. A value
// that is no object has no members and gives null too.
const JsonValue& JsonValue::operator[](const std::string& key) const {
    const auto it = Members.find(key);
    return it == Members.end() ? kNull : it->second;
}

const JsonValue& JsonValue::operator[](size_t index) const {
    return index < Items.size() ? Items[index] : kNull;
}

JsonValue ParseJson(std::string_view text) {
    return Reader(text).Document();
}

}  // namespace qz::test
