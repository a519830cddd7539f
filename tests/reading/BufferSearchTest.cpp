// Searching a file's bytes forward and backward, in any letter case and for whole words.

#include "qzBufferSearch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// Position of text in buffer under options, with start = length and selection 0 when searching
// backward, start = 0 forward.
int64_t Find(const std::string& buffer, const std::string& text, TqzSearchOptions options)
{
    const auto length = static_cast<int64_t>(buffer.size());
    const int64_t start = options.Contains(sbDown) ? 0 : length;
    return SearchBuffer(buffer.data(), length, start, 0, text, options);
}

TEST(BufferSearch, FindsForwardBackwardInAnyCaseAndWholeWords)
{
    const std::string pdf = "xref\r\ntrailer<<>>\r\nstartxref\r\n123\r\n%%EOF\r\n";
    const int64_t at = static_cast<int64_t>(pdf.find("startxref"));
    const struct {
        std::string buffer, text;
        TqzSearchOptions options;
        int64_t found;
    } cases[] = {
        {pdf, "startxref", {sbWholeWord}, at},
        {"STARTXREF 9", "startxref", {}, 0},                   // case folded
        {"STARTXREF 9", "startxref", {sbMatchCase}, -1},
        {"startxref 1 startxrefs 2", "startxref", {}, 12},      // plain search finds the last
        {"startxref 1 startxrefs 2", "startxref", {sbWholeWord}, 0}, // whole words pass startxrefs
        {"startxref 1 startxref0", "startxref", {sbWholeWord}, 0},
        {"a startxref", "startxref", {sbWholeWord}, 2},          // a match at the very end
        {"abc abc", "abc", {sbDown}, 0},
        {"xabc abc", "abc", {sbDown, sbWholeWord}, 5},
        {"xabc abcd abc!", "abc", {sbDown, sbWholeWord}, 10},
        {"abc", "abcd", {}, -1},
        {"abc", "abcd", {sbDown}, -1},
        {"", "a", {}, -1},
        {"caf\xE9", "CAF\xC9", {}, 0},                          // upper-casing above 127
    };
    for (const auto& c : cases)
        EXPECT_EQ(Find(c.buffer, c.text, c.options), c.found) << c.buffer << " / " << c.text;
}

TEST(BufferSearch, StartsBeyondTheSelectionAndStaysInTheBuffer)
{
    const std::string buffer = "ab ab ab";
    const auto length = static_cast<int64_t>(buffer.size());
    // Forward from after a selection; backward from a start before the end.
    EXPECT_EQ(SearchBuffer(buffer.data(), length, 0, 2, "ab", {sbDown}), 3);
    EXPECT_EQ(SearchBuffer(buffer.data(), length, 3, 3, "ab", {sbDown}), 6);
    EXPECT_EQ(SearchBuffer(buffer.data(), length, 5, 0, "ab", {}), 3);
    EXPECT_EQ(SearchBuffer(buffer.data(), length, 4, 0, "ab", {}), 0);
    // First candidates outside the buffer find nothing.
    EXPECT_EQ(SearchBuffer(buffer.data(), length, 1, 0, "ab", {}), -1);
    EXPECT_EQ(SearchBuffer(buffer.data(), length, length, 1, "ab", {sbDown}), -1);
    EXPECT_EQ(SearchBuffer(buffer.data(), length, length + 5, 0, "ab", {}), -1);
    EXPECT_EQ(SearchBuffer(nullptr, 0, 0, 0, "ab", {}), -1);
}

}  // namespace
