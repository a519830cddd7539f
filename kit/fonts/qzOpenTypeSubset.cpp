#include "qzOpenTypeSubset.h"

#include "qzFontValues.h"
#include "qzHarfBuzz.h"

#include <hb-subset.h>

#include <vector>

namespace qz {

namespace {

using THbInput = std::unique_ptr<hb_subset_input_t, THbDestroy<hb_subset_input_t, hb_subset_input_destroy>>;
using THbDrawFuncs = std::unique_ptr<hb_draw_funcs_t, THbDestroy<hb_draw_funcs_t, hb_draw_funcs_destroy>>;

// Positioning and substitution are of no use to text a page has already laid out.
constexpr hb_tag_t kLayoutTables[] = {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'),
                                      HB_TAG('G', 'D', 'E', 'F'), HB_TAG('B', 'A', 'S', 'E'),
                                      HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H')};
// Viewers look codes up in cmap subtables the subsetter would not write (the symbol and Macintosh
// ones), so the table is kept as it is.
constexpr hb_tag_t kCmap = HB_TAG('c', 'm', 'a', 'p');
constexpr hb_tag_t kGlyphNames = HB_TAG('p', 'o', 's', 't');

// A glyph's outline as drawn: each step's kind, then its points.
using TOutline = std::vector<float>;

enum TStep { kMoveTo = 1, kLineTo, kQuadraticTo, kCubicTo, kClose };

void record(void* data, std::initializer_list<float> step)
{
    auto& outline = *static_cast<TOutline*>(data);
    outline.insert(outline.end(), step);
}

hb_draw_funcs_t* outlineRecorder()
{
    hb_draw_funcs_t* funcs = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(
        funcs, [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) { record(data, {kMoveTo, x, y}); },
        nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(
        funcs, [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) { record(data, {kLineTo, x, y}); },
        nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(
        funcs,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
            record(data, {kQuadraticTo, cx, cy, x, y});
        },
        nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(
        funcs,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
           float y, void*) { record(data, {kCubicTo, c1x, c1y, c2x, c2y, x, y}); },
        nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(
        funcs, [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) { record(data, {kClose}); }, nullptr,
        nullptr);
    hb_draw_funcs_make_immutable(funcs);
    return funcs;
}

TOutline outlineOf(hb_font_t* font, hb_draw_funcs_t* recorder, unsigned glyph)
{
    TOutline outline;
    hb_font_get_glyph_shape(font, glyph, recorder, &outline);
    outline.push_back(static_cast<float>(hb_font_get_glyph_h_advance(font, glyph)));
    return outline;
}

// Throws unless subset has the glyphs of the original, keeps their IDs, and draws each of
// kept as the original does, advance included.
void checkDrawsTheSame(hb_face_t* original, std::string_view subset, const std::set<unsigned>& kept)
{
    const THbFace face = FaceOf(subset);
    if (hb_face_get_glyph_count(face.get()) != hb_face_get_glyph_count(original))
        throw EFontProgramError("the subset does not keep the glyph IDs");
    const THbFont before(hb_font_create(original));
    const THbFont after(hb_font_create(face.get()));
    const THbDrawFuncs recorder(outlineRecorder());
    for (const unsigned glyph : kept)
        if (outlineOf(before.get(), recorder.get(), glyph) != outlineOf(after.get(), recorder.get(), glyph))
            throw EFontProgramError("a glyph of the subset is not drawn as in the font");
}

}  // namespace

std::string SubsetOpenType(std::string_view program, const std::set<unsigned>& keep, TqzGlyphAccess access)
{
    const THbFace face = FaceOf(program);
    const unsigned glyphCount = hb_face_get_glyph_count(face.get());
    if (glyphCount == 0)
        throw EFontProgramError("the font program has no glyphs");
    const THbInput input(hb_subset_input_create_or_fail());
    if (!input)
        throw EFontProgramError("out of memory for the subset");

    std::set<unsigned> kept{0};
    for (const unsigned glyph : keep)
        if (glyph < glyphCount)
            kept.insert(glyph);
    // The last glyph holds the glyph count, so that every glyph the kept cmap names still exists.
    kept.insert(glyphCount - 1);
    hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
    for (const unsigned glyph : kept)
        hb_set_add(glyphs, glyph);
    // Viewers draw .notdef for codes without a glyph, so it keeps its outline too.
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_GLYPH_NAMES
                                               | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    if (access == TqzGlyphAccess::ByGlyphId) {
        hb_set_add(dropped, kCmap);
        hb_set_add(dropped, kGlyphNames);
    } else {
        hb_set_add(hb_subset_input_set(input.get(), HB_SUBSET_SETS_NO_SUBSET_TABLE_TAG), kCmap);
    }
    for (const hb_tag_t table : kLayoutTables)
        hb_set_add(dropped, table);

    const THbFace subsetFace(hb_subset_or_fail(face.get(), input.get()));
    if (!subsetFace)
        throw EFontProgramError("the font program could not be subset");
    const THbBlob blob(hb_face_reference_blob(subsetFace.get()));
    std::string subset(BytesOf(blob.get()));
    checkDrawsTheSame(face.get(), subset, kept);
    return subset;
}

}  // namespace qz
