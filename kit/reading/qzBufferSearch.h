#pragma once

// Searching the bytes of a file being read, forward or backward, as the parser looks for
// keywords such as startxref.

#include "qzEnumSet.h"

#include <cstdint>
#include <string_view>

enum TqzSearchOption : uint8_t { sbDown, sbMatchCase, sbWholeWord };
using TqzSearchOptions = qz::EnumSet<TqzSearchOption, uint8_t>;

// Finds text in buffer[0..length) and returns its position, or -1.
// With sbDown the search runs forward from start + selLength; without it, backward from
// start - len(text) (pass start = length for the last occurrence). Without sbMatchCase letters
// compare in upper case; with sbWholeWord candidates are word starts followed by a delimiter.
int64_t SearchBuffer(const char* buffer, int64_t length, int64_t start, int64_t selLength,
                     std::string_view text, TqzSearchOptions options);
