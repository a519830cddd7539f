#pragma once

// A glyph as both charstring formats describe it, in absolute font units: its advance width, its
// path, and the stem hints in force along the path. A Type 1 glyph and its CFF conversion are
// the same glyph exactly when their normalised outlines are equal.

#include "qzFontValues.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace qz {

struct TqzPoint {
    TqzFixed X = 0;
    TqzFixed Y = 0;
    friend bool operator==(const TqzPoint&, const TqzPoint&) = default;
};

// A horizontal stem spans Pos to Pos + Width in y, a vertical one in x. Both formats mark an edge
// hint with a width of -20 or -21, which is kept as it is.
struct TqzStem {
    bool Vertical = false;
    TqzFixed Pos = 0;
    TqzFixed Width = 0;
    friend auto operator<=>(const TqzStem&, const TqzStem&) = default;
};

struct TqzPathOp {
    enum Kind { Move, Line, Curve, Hints };
    Kind Type = Move;
    std::array<TqzPoint, 3> Points{};  // Move and Line use the first
    std::vector<TqzStem> Stems;        // Hints: the stems in force from here on
    friend bool operator==(const TqzPathOp&, const TqzPathOp&) = default;
};

// A glyph drawn as an accent over a base glyph, both named by their standard encoding code;
// the accent is drawn moved by (Dx, Dy).
struct TqzSeac {
    TqzFixed Dx = 0;
    TqzFixed Dy = 0;
    int Base = 0;
    int Accent = 0;
    friend bool operator==(const TqzSeac&, const TqzSeac&) = default;
};

// A charstring's current point and the relative moves both charstring formats make from it; each
// move answers the absolute points of what it draws.
struct TqzPen {
    TqzPoint Current;

    TqzPoint By(TqzFixed dx, TqzFixed dy)
    {
        Current.X += dx;
        Current.Y += dy;
        return Current;
    }

    std::array<TqzPoint, 3> CurveBy(TqzFixed dx1, TqzFixed dy1, TqzFixed dx2, TqzFixed dy2, TqzFixed dx3,
                                    TqzFixed dy3)
    {
        const TqzPoint first = By(dx1, dy1);
        const TqzPoint second = By(dx2, dy2);
        return {first, second, By(dx3, dy3)};
    }
};

struct TqzGlyphOutline {
    TqzFixed Width = 0;
    std::vector<TqzPathOp> Ops;
    std::optional<TqzSeac> Seac;
};

// The outline as it draws: a move only where a segment follows it (its last one of a run), and
// a set of hints (sorted, without repeats) only where it differs from the one in force, placed
// before the move that starts the segment. No hints are in force at the start.
TqzGlyphOutline Normalized(const TqzGlyphOutline& outline);

// A seac glyph drawn out: base's path, then accent's moved by the glyph's offset, with the
// composite's width. Both parts are normalised; their hints do not take part.
TqzGlyphOutline Composed(const TqzGlyphOutline& composite, const TqzGlyphOutline& base, const TqzGlyphOutline& accent);

// The first difference between two normalised outlines, or empty when they are the same.
std::string DescribeDifference(const TqzGlyphOutline& expected, const TqzGlyphOutline& actual);

}  // namespace qz
