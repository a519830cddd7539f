#pragma once

// JSON text for the reports scripts read: one object per line.
//
// File names and messages are bytes, not necessarily UTF-8. Valid UTF-8 is written as it is;
// every byte that is not part of a valid UTF-8 sequence becomes U+FFFD, so that each line stays
// valid JSON. Control characters, '"' and '\' are escaped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::cli {

// bytes as a quoted JSON string.
std::string JsonString(std::string_view bytes);

// One JSON object, built member by member in the order added.
class TJsonObject {
public:
    TJsonObject& Add(std::string_view key, std::string_view text);
    TJsonObject& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
    TJsonObject& Add(std::string_view key, int64_t number);
    TJsonObject& Add(std::string_view key, double number);
    TJsonObject& Add(std::string_view key, bool value);
    TJsonObject& Add(std::string_view key, const std::vector<std::string>& texts);  // an array
    TJsonObject& Add(std::string_view key, const TJsonObject& object);
    // A member that may be absent is written as null.
    template <typename Value>
    TJsonObject& Add(std::string_view key, const std::optional<Value>& value)
    {
        return value ? Add(key, *value) : AddNull(key);
    }
    TJsonObject& AddNull(std::string_view key);
    // The members of other, after those already here.
    TJsonObject& Append(const TJsonObject& other);

    std::string Text() const { return "{" + members_ + "}"; }

private:
    TJsonObject& AddRaw(std::string_view key, std::string_view json);

    std::string members_;
};

}  // namespace qz::cli
