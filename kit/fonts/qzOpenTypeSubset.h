#pragma once

// A TrueType or OpenType program cut down to the glyphs a document draws, by HarfBuzz's
// subsetter. Glyph IDs and the cmap stay as they were, so that every code a page shows reaches
// the glyph it reached before (a program reached by glyph ID alone loses its cmap and glyph
// names, which no reader of it looks at); the other glyphs are left empty. The subset is returned only when,
// read back, it draws every kept glyph exactly as the program did.

#include <set>
#include <string>
#include <string_view>

namespace qz {

// How a document reaches a program's glyphs: through its cmap (a simple font), or by glyph ID
// alone (a composite font's CIDFontType2), which needs neither the cmap nor glyph names.
enum class TqzGlyphAccess { ThroughCmap, ByGlyphId };

// program with the glyphs (by ID) of keep, .notdef, and the components of kept composite glyphs.
// Throws EFontProgramError for a program it cannot subset exactly; the caller then keeps the
// program whole.
std::string SubsetOpenType(std::string_view program, const std::set<unsigned>& keep, TqzGlyphAccess access);

}  // namespace qz
