/*
 * Walks candidate positions one way through the buffer and returns the first that matches. The
 * direction sets the two ends, the step and how the next word start is found; the comparison is
 * the same both ways. For whole words, a failed candidate leads on to the next word start instead
 * of the next byte.
 */
#include "qzBufferSearch.h"

#include "CodePage.h"

#include <array>

namespace {

// ASCII letters and digits only: an underscore or an accented letter ends a word.
bool IsWordByte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

int64_t SearchBuffer(const char* buffer, int64_t length, int64_t start, int64_t selLength,
                     std::string_view text, TqzSearchOptions options)
{
    if (buffer == nullptr || length <= 0)
        return -1;
    const auto textLength = static_cast<int64_t>(text.size());
    const bool down = options.Contains(sbDown);
    const bool wholeWord = options.Contains(sbWholeWord);

    // Candidates run from first towards last, inclusive.
    int64_t first = 0;
    int64_t last = 0;
    // For 9 bytes of text in a buffer of 20, searching down from 0 tries 0 to 11, and searching up
    // from 20 tries 11 to 0.
    if (down) {
        first = start + selLength;
        last = length - textLength;
    } else {
        first = start - textLength;
        last = 0;
    }
    if (first < 0 || first > length)
        return -1;
    if (down ? last < first : first < last)
        return -1;
    const int64_t step = down ? 1 : -1;
    const auto inRange = [&](int64_t pos) { return down ? pos <= last : pos >= last; };

    // Text and buffer go through the same table; with sbMatchCase it maps each byte to itself.
    std::array<unsigned char, 256> fold{};
    for (size_t c = 0; c < fold.size(); ++c) {
        const auto byte = static_cast<unsigned char>(c);
        fold[c] = options.Contains(sbMatchCase) ? byte : qz::UpperCaseCp1252(byte);
    }
    const auto byteAt = [&](int64_t pos) { return static_cast<unsigned char>(buffer[pos]); };
    // Positions outside the buffer count as delimiters.
    const auto isWordAt = [&](int64_t pos) { return pos >= 0 && pos < length && IsWordByte(byteAt(pos)); };
    const auto matchesAt = [&](int64_t pos) {
        // A backward search whose start lies past length begins where the text would overrun the
        // buffer; such positions just fail.
        if (pos < 0 || pos + textLength > length)
            return false;
        for (int64_t i = 0; i < textLength; ++i) {
            if (fold[byteAt(pos + i)] != fold[static_cast<unsigned char>(text[static_cast<size_t>(i)])])
                return false;
        }
        return true;
    };
    // The nearest word start at or beyond pos in the search direction, or -1.
    const auto wordStartFrom = [&](int64_t pos) -> int64_t {
        // Looking for two bytes in "ab cd", going down from 1 skips the rest of ab and the space
        // and gives 3.
        if (down) {
            if (isWordAt(pos) && isWordAt(pos - 1)) {
                while (inRange(pos) && isWordAt(pos))
                    ++pos;
            }
            while (inRange(pos) && !isWordAt(pos))
                ++pos;
            return inRange(pos) ? pos : -1;
        }
        while (inRange(pos) && !isWordAt(pos))
            --pos;
        if (!inRange(pos))
            return -1;
        // Backs up to the word's first byte: in the same buffer, 4 gives 3.
        while (pos > last && isWordAt(pos - 1))
            --pos;
        return pos;
    };

    for (int64_t pos = first; inRange(pos); pos += step) {
        if (wholeWord && pos != first) {
            pos = wordStartFrom(pos);
            if (pos < 0)
                break;
        }
        if (matchesAt(pos) && (!wholeWord || !isWordAt(pos + textLength)))
            return pos;
    }
    return -1;
}
