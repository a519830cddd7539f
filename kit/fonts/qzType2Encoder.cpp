/*
 * Turns a glyph outline into the bytes of a Type 2 charstring. The outline is passed over twice:
 * first to gather and declare the stems, then to write moves, lines, curves and hint masks in
 * order, each point as a delta from the one before. A small writer takes each operator with its
 * operands, picks the number forms and adds the width. Stems must be declared before a mask is
 * written, since a mask's bits count them in the order of declaration.
 */
#include "qzType2Encoder.h"

#include <algorithm>

namespace qz {

namespace {

// The format's stack limit. Runs of lines and curves stop at one operand less, which leaves room
// for the width.
constexpr size_t kMaxArgs = 48;
constexpr size_t kMaxStems = 96;

enum : int { opHstem = 1, opVstem = 3, opVmoveto = 4, opRlineto = 5, opHlineto = 6, opVlineto = 7,
             opRrcurveto = 8, opEndchar = 14, opHstemhm = 18, opHintmask = 19, opRmoveto = 21,
             opHmoveto = 22, opVstemhm = 23 };

class TType2Writer {
public:
    explicit TType2Writer(std::optional<TqzFixed> width) : width_(width) {}

    // Operators that clear the stack carry the width before their first operand, once.
    void Op(std::vector<TqzFixed> args, int op, bool clearsStack = true)
    {
        // The width goes in before the count is checked, so it takes one of the 48 places; the
        // reset keeps it from being written again.
        if (clearsStack && width_) {
            args.insert(args.begin(), *width_);
            width_.reset();
        }
        if (args.size() > kMaxArgs)
            throw EFontProgramError("a Type 2 operator would need more than 48 operands");
        for (TqzFixed v : args)
            number(v);
        out_.push_back(static_cast<char>(op));
    }

    void Raw(char byte) { out_.push_back(byte); }
    bool WidthPending() const { return width_.has_value(); }
    std::string Take() { return std::move(out_); }

private:
    std::optional<TqzFixed> width_;
    std::string out_;

    void number(TqzFixed value)
    {
        if (value % kFixedOne == 0) {
            int64_t v = value / kFixedOne;
            if (v >= -107 && v <= 107) {
                out_.push_back(static_cast<char>(v + 139));
                return;
            }
            // 500 gives 500 - 108 = 392, so the bytes are 1 + 247 = 248 and 392 - 256 = 136.
            if (v >= 108 && v <= 1131) {
                out_.push_back(static_cast<char>((v - 108) / 256 + 247));
                out_.push_back(static_cast<char>((v - 108) % 256));
                return;
            }
            if (v >= -1131 && v <= -108) {
                out_.push_back(static_cast<char>((-v - 108) / 256 + 251));
                out_.push_back(static_cast<char>((-v - 108) % 256));
                return;
            }
            if (v >= -32768 && v <= 32767) {
                out_.push_back(28);
                out_.push_back(static_cast<char>((v >> 8) & 0xFF));
                out_.push_back(static_cast<char>(v & 0xFF));
                return;
            }
        }
        // A 16.16 value: fractions, and integers beyond 16 bits up to 32767.
        if (value < INT32_MIN || value > INT32_MAX)
            throw EFontProgramError("the value " + FixedText(value) + " is beyond what a Type 2 charstring holds");
        // 255 leads four bytes, high byte first: one half is 0x00008000 and becomes 255, 0, 0,
        // 128, 0.
        auto u = static_cast<uint32_t>(static_cast<int32_t>(value));
        out_.push_back(static_cast<char>(255));
        for (int shift = 24; shift >= 0; shift -= 8)
            out_.push_back(static_cast<char>((u >> shift) & 0xFF));
    }
};

// The stems as Type 2 declares them: each edge relative to the previous stem's far edge.
std::vector<TqzFixed> stemArgs(const std::vector<TqzStem>& stems)
{
    // Stems at 10 with width 20 and at 50 with width 5 become 10 20 20 5: the second starts 20
    // past the first's far edge, 30.
    std::vector<TqzFixed> args;
    TqzFixed edge = 0;
    for (const TqzStem& s : stems) {
        args.push_back(s.Pos - edge);
        args.push_back(s.Width);
        edge = s.Pos + s.Width;
    }
    return args;
}

}  // namespace

std::string EncodeType2Charstring(const TqzGlyphOutline& outline, std::optional<TqzFixed> widthOperand)
{
    TType2Writer w(widthOperand);
    const auto& ops = outline.Ops;

    // Every stem the glyph uses is declared first; hint masks then choose among them.
    std::vector<TqzStem> all;
    size_t hintSets = 0;
    for (const TqzPathOp& op : ops)
        if (op.Type == TqzPathOp::Hints) {
            ++hintSets;
            all.insert(all.end(), op.Stems.begin(), op.Stems.end());
        }
    // unique drops only neighbouring duplicates, so the sort comes first; hs and vs inherit the
    // order, which the binary searches in hintmask need.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    if (all.size() > kMaxStems)
        throw EFontProgramError("the glyph has more stem hints than Type 2 allows");
    std::vector<TqzStem> hs, vs;
    for (const TqzStem& s : all)
        (s.Vertical ? vs : hs).push_back(s);
    // Masks can be left out when a single hint set stands first and lists exactly the stems
    // declared. A non-empty all also means that ops is not empty, so front is valid.
    const bool masks = !all.empty() && !(hintSets == 1 && ops.front().Type == TqzPathOp::Hints && ops.front().Stems == all);
    if (!hs.empty())
        w.Op(stemArgs(hs), masks ? opHstemhm : opHstem);
    if (!vs.empty())
        w.Op(stemArgs(vs), masks ? opVstemhm : opVstem);

    // A mask has one bit per stem, high bit first, horizontal stems before vertical ones. After
    // three horizontal stems the second vertical one has index 4, bit 0x08 of the first byte. The
    // width cannot be pending here, because masks implies that a stem operator was written.
    auto hintmask = [&](const std::vector<TqzStem>& active) {
        w.Op({}, opHintmask, false);
        std::string mask((all.size() + 7) / 8, '\0');
        for (const TqzStem& s : active) {
            size_t i = static_cast<size_t>(std::lower_bound(hs.begin(), hs.end(), s) - hs.begin());
            if (s.Vertical)
                i = hs.size() + static_cast<size_t>(std::lower_bound(vs.begin(), vs.end(), s) - vs.begin());
            mask[i / 8] = static_cast<char>(mask[i / 8] | (0x80 >> (i % 8)));
        }
        for (char byte : mask)
            w.Raw(byte);
    };
    // Until the first mask, none of the stems is in force.
    if (masks && ops.front().Type != TqzPathOp::Hints)
        hintmask({});

    TqzPoint at;
    for (size_t i = 0; i < ops.size();) {
        const TqzPathOp& op = ops[i];
        if (op.Type == TqzPathOp::Hints) {
            if (masks)
                hintmask(op.Stems);
            ++i;
        } else if (op.Type == TqzPathOp::Move) {
            TqzFixed dx = op.Points[0].X - at.X, dy = op.Points[0].Y - at.Y;
            if (dx == 0)
                w.Op({dy}, opVmoveto);
            else if (dy == 0)
                w.Op({dx}, opHmoveto);
            else
                w.Op({dx, dy}, opRmoveto);
            at = op.Points[0];
            ++i;
        } else if (op.Type == TqzPathOp::Line) {
            // A run of lines goes in one operator; a single straight one in its short form.
            std::vector<TqzFixed> args;
            // At most 23 lines, 46 operands, go in one operator; the outer loop carries on with
            // the rest.
            for (; i < ops.size() && ops[i].Type == TqzPathOp::Line && args.size() + 2 <= kMaxArgs - 1; ++i) {
                args.push_back(ops[i].Points[0].X - at.X);
                args.push_back(ops[i].Points[0].Y - at.Y);
                at = ops[i].Points[0];
            }
            if (args.size() == 2 && args[1] == 0)
                w.Op({args[0]}, opHlineto);
            else if (args.size() == 2 && args[0] == 0)
                w.Op({args[1]}, opVlineto);
            else
                w.Op(args, opRlineto);
        } else {
            std::vector<TqzFixed> args;
            // Seven curves of six operands fit. Control points move at as well, since each point
            // is relative to the one before it.
            for (; i < ops.size() && ops[i].Type == TqzPathOp::Curve && args.size() + 6 <= kMaxArgs - 1; ++i)
                for (const TqzPoint& p : ops[i].Points) {
                    args.push_back(p.X - at.X);
                    args.push_back(p.Y - at.Y);
                    at = p;
                }
            w.Op(args, opRrcurveto);
        }
    }
    // Four operands make endchar build an accented glyph from two others. Where no stem or path
    // operator came before, the width is still pending and endchar carries it.
    if (outline.Seac)
        w.Op({outline.Seac->Dx, outline.Seac->Dy, FixedOf(outline.Seac->Base), FixedOf(outline.Seac->Accent)}, opEndchar);
    else
        w.Op({}, opEndchar);
    return w.Take();
}

}  // namespace qz
