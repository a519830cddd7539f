#pragma once

// Which glyphs of each embedded font program the document draws: the text of every content
// stream, shown in simple fonts read through each font dictionary's /Encoding, or in composite
// TrueType fonts whose codes are CIDs. A program is listed only when all its uses are known; one
// that is not keeps every glyph.

#include "qzContentWalk.h"
#include "qzFontValues.h"

#include <optional>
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
// /Encoding gives it ("" where that leaves the choice to the program's own encoding, or for a
// TrueType font to the base encoding); a composite font's codes are CIDs, without names.
using TqzShownCodes = std::set<std::pair<unsigned, std::string>>;

// How the codes shown with a TrueType program reach its glyphs.
struct TqzTrueTypeAddressing {
    // A composite font with an identity /Encoding: codes are CIDs, and CIDs are glyph IDs through
    // CidToGidMap's 2-byte entries (nullptr: the same number).
    bool ByCid = false;
    const TqzPDFStreamObject* CidToGidMap = nullptr;
    // A simple font: the descriptor's symbolic flag, and the /Encoding's base encoding ("" for
    // none). The shown codes carry the names its /Differences give.
    bool Symbolic = false;
    std::string BaseEncoding;

    bool operator==(const TqzTrueTypeAddressing&) const = default;
};

struct TqzProgramUse {
    TqzShownCodes Codes;
    // Set for the program of a /TrueType font or of a composite font's /CIDFontType2 descendant.
    std::optional<TqzTrueTypeAddressing> TrueType;
    // The program of a composite font's /CIDFontType0 descendant, under an identity /Encoding:
    // the codes are the CIDs of a CID-keyed CFF program's glyphs.
    bool CidKeyed = false;
};

// By the font program's stream (/FontFile, /FontFile2, /FontFile3).
using TqzGlyphUses = std::unordered_map<const TqzPDFStreamObject*, TqzProgramUse>;

// The programs whose uses are all known, with the codes they show. Not listed: programs of
// fonts named by interactive forms (form is the catalog's /AcroForm, or nullptr), of Type 3
// fonts and composite fonts other than those with an identity /Encoding, reached from
// content that could not be walked, named by a font dictionary no walked text uses, or by fonts
// that reach its glyphs in different ways.
TqzGlyphUses FindGlyphUses(const TqzPDFObjectStore& store, const std::vector<TqzPDFIndirectObject*>& pages,
                           const TqzPDFObject* form, const TContentWalkLimits& limits = {});

// The glyph names a program with builtIn as its own encoding must keep to draw codes: each
// code's name in either encoding, since viewers differ in which one a symbolic font follows.
std::set<std::string, std::less<>> GlyphsShown(const TqzShownCodes& codes, const TqzFontEncoding& builtIn);

}  // namespace qz
