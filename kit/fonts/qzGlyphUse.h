#pragma once

// Which glyphs of each embedded font program the document draws: the text of every content
// stream, shown in simple fonts, read through each font dictionary's /Encoding. A program is
// listed only when all its uses are known; one that is not keeps every glyph.

#include "qzContentWalk.h"
#include "qzFontValues.h"

#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TqzPDFIndirectObject;
class TqzPDFObjectStore;
class TqzPDFStreamObject;

namespace qz {

// The character codes shown with a program, each with the glyph name that the showing font's
// /Encoding gives it ("" where that leaves the choice to the program's own encoding).
using TqzShownCodes = std::set<std::pair<unsigned, std::string>>;

// By the font program's stream (/FontFile, /FontFile3).
using TqzGlyphUses = std::unordered_map<const TqzPDFStreamObject*, TqzShownCodes>;

// The programs whose uses are all known, with the codes they show. Not listed: programs of
// fonts named by interactive forms (form is the catalog's /AcroForm, or nullptr), of composite
// or Type 3 fonts, reached from content that could not be walked, or named by a font dictionary
// no walked text uses.
TqzGlyphUses FindGlyphUses(const TqzPDFObjectStore& store, const std::vector<TqzPDFIndirectObject*>& pages,
                           const TqzPDFObject* form, const TContentWalkLimits& limits = {});

// The glyph names a program with builtIn as its own encoding must keep to draw codes: each
// code's name in either encoding, since viewers differ in which one a symbolic font follows.
std::set<std::string, std::less<>> GlyphsShown(const TqzShownCodes& codes, const TqzFontEncoding& builtIn);

}  // namespace qz
