// Font programs from outside: a Type 1 program, split where its clear text ends, through the
// conversion to CFF (which also reads its own CFF back), and the same bytes read as a CFF font
// with every charstring run, then cut down to its first glyphs; then read as a TrueType or
// OpenType program, its codes looked up in its cmap and the program cut down to their glyphs.

#include "Exception.h"
#include "qzCffReader.h"
#include "qzCffSubset.h"
#include "qzFontConversion.h"
#include "qzOpenTypeGlyphs.h"
#include "qzOpenTypeSubset.h"
#include "qzType2Charstrings.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    // The clear text ends after "eexec" and the line end that follows it.
    const size_t eexec = data.find("eexec");
    const size_t cleartext = eexec == std::string_view::npos ? data.size() : std::min(data.size(), eexec + 6);
    ConvertType1ToCFF(data, cleartext, data.size() - cleartext);
    try {
        const qz::TqzCffFont font = qz::ReadCff(data);
        const qz::TqzType2Context context{&font.GlobalSubrs, &font.LocalSubrs, font.DefaultWidthX,
                                          font.NominalWidthX};
        for (const std::string& charstring : font.CharStrings) {
            try {
                qz::RunType2Charstring(charstring, context);
            } catch (const Exception&) {
                // One glyph refused; the next may still run.
            }
        }
        std::set<std::string, std::less<>> firstGlyphs(font.GlyphNames.begin(),
                                                      font.GlyphNames.begin() + std::min<size_t>(font.GlyphNames.size(), 4));
        qz::SubsetCff(font, firstGlyphs);
    } catch (const Exception&) {
        // Refused with a reason: what the fuzzer looks for is a crash, a hang or a leak.
    }
    try {
        const qz::TqzShownCodes codes{{'A', ""}, {0xE9, ""}, {'b', "uni0062"}};
        const qz::TqzTrueTypeAddressing winAnsi{false, nullptr, false, "/WinAnsiEncoding"};
        const qz::TqzTrueTypeAddressing symbolic{false, nullptr, true, ""};
        std::set<unsigned> glyphs{1, 2, 3};
        for (const auto& addressing : {winAnsi, symbolic})
            if (const auto reached = qz::GlyphsReached(data, codes, addressing, ""))
                glyphs.insert(reached->begin(), reached->end());
        for (const auto access : {qz::TqzGlyphAccess::ThroughCmap, qz::TqzGlyphAccess::ByGlyphId})
            qz::SubsetOpenType(data, glyphs, access);
    } catch (const Exception&) {
        // As above.
    }
    return 0;
}
