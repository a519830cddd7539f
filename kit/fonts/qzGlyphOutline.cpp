/*
 * Brings glyph outlines to a comparable form, draws accented glyphs out of their two parts, and
 * words the first difference between two outlines. Composed normalizes both parts itself, while
 * DescribeDifference compares step by step and expects its callers to have called Normalized
 * first. Coordinates stay in 16.16 fixed point throughout and become text only in messages.
 */
#include "qzGlyphOutline.h"

#include <algorithm>

namespace qz {

// Moves and hints are held back in move and hints until a line or curve needs them; a later one
// replaces the one waiting. Whatever still waits at the end draws nothing and is dropped.
TqzGlyphOutline Normalized(const TqzGlyphOutline& outline)
{
    TqzGlyphOutline out;
    out.Width = outline.Width;
    out.Seac = outline.Seac;
    std::optional<TqzPathOp> move;
    std::optional<std::vector<TqzStem>> hints;
    std::vector<TqzStem> inForce;
    for (const TqzPathOp& op : outline.Ops) {
        if (op.Type == TqzPathOp::Move) {
            move = op;
            continue;
        }
        if (op.Type == TqzPathOp::Hints) {
            std::vector<TqzStem> stems = op.Stems;
            // std::unique removes only neighbouring repeats, so the stems are sorted first;
            // sorting also makes the order in which a font declares them irrelevant.
            std::sort(stems.begin(), stems.end());
            stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
            hints = std::move(stems);
            continue;
        }
        // Compared with the last set written out, not the last one seen: going from A to B and
        // back to A with no segment between adds nothing.
        if (hints && *hints != inForce) {
            inForce = *hints;
            TqzPathOp h;
            h.Type = TqzPathOp::Hints;
            h.Stems = inForce;
            out.Ops.push_back(std::move(h));
        }
        hints.reset();
        if (move) {
            out.Ops.push_back(*move);
            move.reset();
        }
        out.Ops.push_back(op);
    }
    return out;
}

TqzGlyphOutline Composed(const TqzGlyphOutline& composite, const TqzGlyphOutline& base, const TqzGlyphOutline& accent)
{
    TqzGlyphOutline out;
    out.Width = composite.Width;
    for (const TqzPathOp& op : Normalized(base).Ops)
        if (op.Type != TqzPathOp::Hints)
            out.Ops.push_back(op);
    // Without a Seac the offset is zero and the accent is drawn where it stands.
    const TqzSeac seac = composite.Seac.value_or(TqzSeac{});
    for (TqzPathOp op : Normalized(accent).Ops) {
        if (op.Type == TqzPathOp::Hints)
            continue;
        for (TqzPoint& p : op.Points) {
            p.X += seac.Dx;
            p.Y += seac.Dy;
        }
        // The offset was added to all three points, but a move or line uses only the first. The
        // other two go back to zero because equality compares them as well.
        if (op.Type != TqzPathOp::Curve)
            op.Points[1] = op.Points[2] = TqzPoint{};
        out.Ops.push_back(op);
    }
    return out;
}

namespace {

std::string pointText(const TqzPoint& p)
{
    return "(" + FixedText(p.X) + "," + FixedText(p.Y) + ")";
}

std::string opText(const TqzPathOp& op)
{
    switch (op.Type) {
    case TqzPathOp::Move: return "move to " + pointText(op.Points[0]);
    case TqzPathOp::Line: return "line to " + pointText(op.Points[0]);
    case TqzPathOp::Curve:
        return "curve to " + pointText(op.Points[0]) + pointText(op.Points[1]) + pointText(op.Points[2]);
    default: {
        std::string text = "hints";
        for (const TqzStem& s : op.Stems)
            text += std::string(s.Vertical ? " v" : " h") + FixedText(s.Pos) + "/" + FixedText(s.Width);
        return text;
    }
    }
}

}  // namespace

std::string DescribeDifference(const TqzGlyphOutline& expected, const TqzGlyphOutline& actual)
{
    if (expected.Width != actual.Width)
        return "the width is " + FixedText(actual.Width) + ", not " + FixedText(expected.Width);
    if (expected.Seac != actual.Seac)
        return "the accented glyph's parts differ";
    // The shared steps are compared first, so a step missing in the middle is reported where the
    // paths part; the counts matter only when one path begins with the whole of the other.
    size_t n = std::min(expected.Ops.size(), actual.Ops.size());
    for (size_t i = 0; i < n; ++i)
        if (!(expected.Ops[i] == actual.Ops[i]))
            return "step " + std::to_string(i) + " is " + opText(actual.Ops[i]) + ", not " + opText(expected.Ops[i]);
    if (expected.Ops.size() != actual.Ops.size())
        return "the path has " + std::to_string(actual.Ops.size()) + " steps, not "
             + std::to_string(expected.Ops.size());
    return {};
}

}  // namespace qz
