/*
 * Builds JSON text for one object at a time, as a growing string rather than a tree. The typed Add
 * methods turn their value into JSON and pass it to AddRaw, which escapes the key and appends the
 * pair to members_. That string holds the comma-separated members without enclosing braces, so
 * Append can join two objects as plain text. Strings go through JsonString, which replaces invalid
 * UTF-8 instead of failing.
 */
#include "JsonText.h"

#include <cmath>
#include <cstdio>

namespace qz::cli {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at the start of bytes, or 0 when it does not start with
// one (overlong forms, surrogates and code points past U+10FFFF are not valid).
size_t utf8SequenceLength(std::string_view bytes)
{
    const auto byte = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    size_t length;
    // These bounds apply to the second byte alone, where the lead byte can narrow them: E0 80 80
    // is refused as overlong because 80 is below A0. Later bytes take the full range 80 to BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size test must come first: it keeps byte(1) from reading past the end of a truncated
    // sequence.
    if (bytes.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

}  // namespace

std::string JsonString(std::string_view bytes)
{
    std::string json = "\"";
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            const size_t length = utf8SequenceLength(bytes.substr(i));
            json += length == 0 ? kReplacementCharacter : bytes.substr(i, length);
            // A bad byte is skipped alone, so what follows is examined afresh: C3 followed by "("
            // gives the replacement character, then "(".
            i += length == 0 ? 1 : length;
            continue;
        }
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c == '\n') {
            json += "\\n";
        } else if (c == '\t') {
            json += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            json += escaped;
        } else {
            json += static_cast<char>(c);
        }
        ++i;
    }
    return json + "\"";
}

// The json argument is inserted unchecked, so it must already be one valid value. A repeated key
// is not detected; both members stay.
TJsonObject& TJsonObject::AddRaw(std::string_view key, std::string_view json)
{
    if (!members_.empty())
        members_ += ", ";
    members_ += JsonString(key);
    members_ += ": ";
    members_ += json;
    return *this;
}

TJsonObject& TJsonObject::Add(std::string_view key, std::string_view text)
{
    return AddRaw(key, JsonString(text));
}

TJsonObject& TJsonObject::Add(std::string_view key, int64_t number)
{
    return AddRaw(key, std::to_string(number));
}

TJsonObject& TJsonObject::Add(std::string_view key, double number)
{
    // JSON has no infinities or NaN.
    if (!std::isfinite(number))
        return AddNull(key);
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", number);
    return AddRaw(key, text);
}

TJsonObject& TJsonObject::Add(std::string_view key, bool value)
{
    return AddRaw(key, value ? "true" : "false");
}

TJsonObject& TJsonObject::Add(std::string_view key, const std::vector<std::string>& texts)
{
    std::string json = "[";
    for (const std::string& text : texts)
        json += (json.size() > 1 ? ", " : "") + JsonString(text);
    return AddRaw(key, json + "]");
}

TJsonObject& TJsonObject::Add(std::string_view key, const TJsonObject& object)
{
    return AddRaw(key, object.Text());
}

TJsonObject& TJsonObject::Append(const TJsonObject& other)
{
    // A separator is due only when both sides have members, or a stray comma would remain.
    if (!members_.empty() && !other.members_.empty())
        members_ += ", ";
    members_ += other.members_;
    return *this;
}

TJsonObject& TJsonObject::AddNull(std::string_view key)
{
    return AddRaw(key, "null");
}

}  // namespace qz::cli
