#pragma once

// Bare CFF programs written from glyph outlines, and checked against them when read back: what
// both a conversion and a subset do to make a program that draws exactly the glyphs it had.

#include "qzCffReader.h"
#include "qzFontValues.h"
#include "qzGlyphOutline.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Normalised outlines by glyph name.
using TqzOutlines = std::map<std::string, TqzGlyphOutline, std::less<>>;

// Every glyph of font run to its normalised outline, subroutines expanded.
TqzOutlines OutlinesOf(const TqzCffFont& font);

// The glyph as it draws: an accented (seac) glyph composed of its two parts, both named through
// the standard encoding. Throws EFontProgramError when a part is missing or accented itself.
TqzGlyphOutline DrawnGlyph(const TqzGlyphOutline& glyph, const TqzOutlines& outlines, std::string_view name);

// A CFF program of the glyphs of outlines: .notdef, then the glyphs encoding names (by first
// code, so that the encoding is one run of codes), then the rest in the order of names; a
// CID-keyed font's (values.Cid) in CID order.
std::string WriteCffOfOutlines(const TqzFontValues& values, const TqzFontEncoding& encoding,
                               const std::vector<std::string>& names, const TqzOutlines& outlines);

// Throws EFontProgramError unless cff reads back with values, with encoding as far as outlines
// hold its glyphs, and with exactly the glyphs of outlines, each drawing the same.
void CheckCffDraws(const std::string& cff, const TqzFontValues& values, const TqzFontEncoding& encoding,
                   const TqzOutlines& outlines);

}  // namespace qz
