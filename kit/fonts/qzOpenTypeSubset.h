#pragma once

// A TrueType or OpenType program cut down to the glyphs a document draws, by HarfBuzz's
// subsetter. Glyph IDs and the cmap stay as they were, so that every code a page shows reaches
// the glyph it reached before; the other glyphs are left empty. The subset is returned only when,
// read back, it draws every kept glyph exactly as the program did.

#include <set>
#include <string>
#include <string_view>

namespace qz {

// program with the glyphs (by ID) of keep, .notdef, and the components of kept composite glyphs.
// Throws EFontProgramError for a program it cannot subset exactly; the caller then keeps the
// program whole.
std::string SubsetOpenType(std::string_view program, const std::set<unsigned>& keep);

}  // namespace qz
