#pragma once

// A small reader of JSON text, enough for what the oracle tools print (qpdf --json): values
// keep numbers as they were written, and strings decoded to UTF-8.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qz::test {

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind Type = Kind::Null;
    bool Boolean = false;
    std::string Text;  // a number as written, or a string's characters
    std::vector<JsonValue> Items;
    std::map<std::string, JsonValue> Members;

    bool IsNull() const { return Type == Kind::Null; }
    bool IsString() const { return Type == Kind::String; }
    bool IsNumber() const { return Type == Kind::Number; }
    bool IsArray() const { return Type == Kind::Array; }
    bool IsObject() const { return Type == Kind::Object; }
    // The member or item, or a null value where there is none.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](size_t index) const;
    bool Has(const std::string& key) const { return Members.count(key) != 0; }
};

// Raises std::runtime_error, naming the offset, for text that is not one JSON value.
JsonValue ParseJson(std::string_view text);

}  // namespace qz::test
