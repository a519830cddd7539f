/*
 * Builds the message texts that exceptions carry. Format fills a pattern, PrintableText makes
 * arbitrary bytes showable, and Exception puts file name, place and message together in that
 * order. The parts are stored separately and the text is rebuilt whenever one is added, so the
 * order in which the setters are called does not matter.
 */
#include "Exception.h"

namespace qz {

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args)
{
    std::string result;
    result.reserve(pattern.size() + 16);
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // A percent sign at the very end has no conversion letter and is copied.
        if (c != '%' || i + 1 == pattern.size()) {
            result += c;
            continue;
        }
        const char conversion = pattern[i + 1];
        if (conversion == '%') {
            result += '%';
            ++i;
        } else if ((conversion == 's' || conversion == 'd') && next != args.end()) {
            // Arguments arrive as text, so s and d act alike. The inserted text is not scanned
            // again, and a % inside it stays as it is.
            result += *next++;
            ++i;
        } else {
            // An unknown conversion, or one with no argument left, stays in the result as written;
            // its letter is copied on the next round.
            result += c;
        }
    }
    return result;
}

std::string PrintableText(std::string_view bytes)
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= ' ' && byte <= '~') {
            text += c;
        } else {
            // A line feed becomes \x0a. A backslash in the input is itself printable and is not
            // doubled.
            text += "\\x";
            text += kHexDigits[byte >> 4];
            text += kHexDigits[byte & 15];
        }
    }
    return text;
}

std::string QuotedName(std::string_view name)
{
    return '"' + PrintableText(name) + '"';
}

}  // namespace qz

void Exception::SetFileName(std::string_view fileName)
{
    // The first non-empty name stays, so code further out that catches and rethrows cannot replace
    // the one set closest to the error.
    if (fileName_.empty()) {
        fileName_ = fileName;
        ComposeText();
    }
}

void Exception::SetPlace(std::string_view place)
{
    if (place_.empty()) {
        place_ = place;
        ComposeText();
    }
}

void Exception::ComposeText()
{
    text_.clear();
    if (!fileName_.empty())
        text_ += qz::QuotedName(fileName_) + ": ";
    if (!place_.empty())
        text_ += place_ + ": ";
    // message_ is kept raw and escaped here. A name already quoted inside it passes unchanged,
    // since its escapes are printable characters.
    text_ += qz::PrintableText(message_);
}

EListError::EListError(int64_t index)
    : Exception(qz::Format("List index out of bounds (%d)", {std::to_string(index)}))
{
}

EOutOfMemory::EOutOfMemory(std::string_view activity)
    : Exception(qz::Format("Out of memory while %s", {activity}))
{
}

EFOpenError::EFOpenError(std::string_view fileName, std::string_view reason)
    : EStreamError(qz::Format("Cannot open file %s. %s", {qz::QuotedName(fileName), reason}))
{
}

EFCreateError::EFCreateError(std::string_view fileName, std::string_view reason)
    : EStreamError(qz::Format("Cannot create file %s. %s", {qz::QuotedName(fileName), reason}))
{
}
