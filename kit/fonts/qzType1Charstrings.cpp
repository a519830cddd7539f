/*
 * Interprets a Type 1 charstring and records what it draws as path operations, an advance width
 * and, for an accented composite, its two character codes and the accent's offset. The loop in run
 * pushes numbers on one operand stack and dispatches operators; those with operands call need,
 * which places base_ for arg. Path operators move pen_ and append through emit, which also writes
 * out stem hints that changed since the last path operation. Subroutines recurse on the same
 * stack, pen and glyph. Input that breaks a rule throws EFontProgramError, so no partial glyph is
 * returned.
 */
#include "qzType1Charstrings.h"

#include <cstdlib>
#include <deque>

namespace qz {

namespace {

// The format's own limits, with room for fonts that exceed them a little; they bound the work
// a hostile program can cause.
constexpr size_t kMaxOperands = 48;
// The glyph's own program is depth 0, so 16 subroutines may be open below it.
constexpr size_t kMaxCallDepth = 16;
// Counted over the whole glyph, numbers included. The depth limit alone would not bound the work,
// since subroutines that each call others several times multiply.
constexpr size_t kMaxSteps = 200000;
constexpr size_t kFlexPoints = 7;

// A quotient in 16.16 units rounded half away from zero, as FreeType's Type 1 interpreter
// divides: the converted program carries this exact value, so rasterisers reading FreeType's
// way draw the same outline from both programs, and others differ by under 1/65536 unit.
TqzFixed DividedFixed(TqzFixed a, TqzFixed b)
{
    // The sign is set aside because integer division truncates toward zero; adding half the
    // divisor then rounds both signs alike. 2 / 3 is 43690.67 units and gives 43691, and -2 / 3
    // gives -43691. The caller rules out a zero b and operands whose product would overflow.
    bool negative = (a < 0) != (b < 0);
    TqzFixed magnitude = (std::abs(a) * kFixedOne + std::abs(b) / 2) / std::abs(b);
    return negative ? -magnitude : magnitude;
}

// The state of one glyph program's run. A machine serves once: Run moves the glyph out, and ended_
// stays set.
class TType1Machine {
public:
    TType1Machine(const std::vector<std::string>& subrs) : subrs_(subrs) {}

    TqzGlyphOutline Run(std::string_view charstring)
    {
        run(charstring, 0);
        if (!ended_)
            throw EFontProgramError("the glyph program has no endchar");
        return std::move(glyph_);
    }

private:
    // Borrowed, so the caller's list must outlive the machine.
    const std::vector<std::string>& subrs_;
    TqzGlyphOutline glyph_;
    std::vector<TqzFixed> stack_;
    // Kept in the order pop hands them back, front first.
    std::deque<TqzFixed> results_;  // what an other subroutine leaves for pop
    TqzPen pen_;
    // Set by hsbw or sbw; stem positions and the accent offset of seac are measured from it.
    TqzPoint sidebearing_;
    std::vector<TqzStem> hints_;
    // Set while hints_ differs from the last Hints operation written to the glyph.
    bool hintsChanged_ = false;
    // While set, moves only shift pen_ and draw nothing.
    bool flexing_ = false;
    std::vector<TqzPoint> flex_;
    bool closed_ = false;
    // Stays set after the first move; closed_ is what tells whether a new one is due.
    bool moved_ = false;
    bool ended_ = false;
    size_t steps_ = 0;

    [[noreturn]] static void fail(const std::string& why) { throw EFontProgramError(why); }

    size_t base_ = 0;  // where the current operator's operands begin

    // Operators take the operands on top of the stack.
    TqzFixed arg(size_t i) const { return stack_[base_ + i]; }

    // Points base_ at the topmost n operands, so arg(0) is the deepest of them. Extra operands
    // below are tolerated. A later push or pop does not adjust base_, so read the arguments before
    // changing the stack.
    void need(size_t n, const char* op)
    {
        if (stack_.size() < n)
            fail(std::string(op) + " has too few operands");
        base_ = stack_.size() - n;
    }

    // Far outside any glyph; checked so that sums of hostile values cannot overflow.
    void checkRange(const TqzPoint& p)
    {
        // 2^40 in 16.16 units is 2^24, about 16.7 million font units.
        constexpr TqzFixed limit = TqzFixed(1) << 40;
        if (p.X > limit || p.X < -limit || p.Y > limit || p.Y < -limit)
            fail("the path leaves any sensible range");
    }

    void emit(TqzPathOp::Kind kind, std::array<TqzPoint, 3> points = {})
    {
        // Hints go in ahead of the path operation they apply to, as the whole current set and not
        // as a change to it. An hstem, a vstem and a move give one Hints with two stems, then the
        // Move. Stems with no path operation after them are not recorded.
        if (hintsChanged_) {
            TqzPathOp h;
            h.Type = TqzPathOp::Hints;
            h.Stems = hints_;
            glyph_.Ops.push_back(std::move(h));
            hintsChanged_ = false;
        }
        // Only a move starts a new contour, so a line here would lengthen the one just closed.
        if (kind != TqzPathOp::Move && closed_)
            fail("the path goes on after closepath without a move");
        if (kind != TqzPathOp::Move && !moved_)
            fail("the path begins without a move");
        if (kind == TqzPathOp::Move)
            moved_ = true;
        for (const TqzPoint& p : points)
            checkRange(p);
        TqzPathOp op;
        op.Type = kind;
        op.Points = points;
        glyph_.Ops.push_back(std::move(op));
    }

    void moveBy(TqzFixed dx, TqzFixed dy)
    {
        pen_.By(dx, dy);
        // Checked here as well as in emit, because a move inside a flex never gets that far.
        checkRange(pen_.Current);
        if (flexing_)
            return;  // the points of a flex are taken by other subroutine 2
        closed_ = false;
        emit(TqzPathOp::Move, {pen_.Current});
    }

    void lineBy(TqzFixed dx, TqzFixed dy) { emit(TqzPathOp::Line, {pen_.By(dx, dy)}); }

    void curveBy(TqzFixed dx1, TqzFixed dy1, TqzFixed dx2, TqzFixed dy2, TqzFixed dx3, TqzFixed dy3)
    {
        emit(TqzPathOp::Curve, pen_.CurveBy(dx1, dy1, dx2, dy2, dx3, dy3));
    }

    void stem(bool vertical, TqzFixed pos, TqzFixed width)
    {
        // With the sidebearing at 50, a vstem at 20 of width 80 is stored at 70, still 80 wide.
        hints_.push_back(TqzStem{vertical, pos + (vertical ? sidebearing_.X : sidebearing_.Y), width});
        hintsChanged_ = true;
    }

    void otherSubr()
    {
        // The stack holds the arguments, then their count, then the subroutine's number on top.
        need(2, "callothersubr");
        TqzFixed number = stack_.back();
        TqzFixed count = stack_[stack_.size() - 2];
        stack_.resize(stack_.size() - 2);
        // The sign is tested before the cast, which would turn a negative count into a huge one.
        if (count < 0 || count % kFixedOne != 0 || static_cast<size_t>(count / kFixedOne) > stack_.size())
            fail("callothersubr has a wrong argument count");
        size_t n = static_cast<size_t>(count / kFixedOne);
        // In the order they were pushed: args[0] is the deepest.
        std::vector<TqzFixed> args(stack_.end() - static_cast<ptrdiff_t>(n), stack_.end());
        stack_.resize(stack_.size() - n);
        // Results that nobody popped must not be taken for those of this call.
        results_.clear();
        // A flex is subroutine 1, then seven moves each followed by subroutine 2, then subroutine
        // 0 with three arguments.
        if (number == FixedOf(1) && n == 0) {
            flexing_ = true;
            flex_.clear();
        } else if (number == FixedOf(2) && n == 0) {
            if (!flexing_ || flex_.size() >= kFlexPoints)
                fail("a flex point is out of place");
            // The move just before has already brought the pen to this point.
            flex_.push_back(pen_.Current);
        } else if (number == FixedOf(0) && n == 3) {
            if (!flexing_ || flex_.size() != kFlexPoints)
                fail("a flex ends without its seven points");
            flexing_ = false;
            // The first point is the reference point; the others make two curves.
            pen_.Current = flex_[0];
            closed_ = false;
            moved_ = true;
            emit(TqzPathOp::Curve, {flex_[1], flex_[2], flex_[3]});
            emit(TqzPathOp::Curve, {flex_[4], flex_[5], flex_[6]});
            pen_.Current = flex_[6];
            // The end point, x before y, so that two pops and setcurrentpoint put the pen there.
            // args[0], the flex height, is not needed: the flex is kept as curves at every size.
            results_ = {args[1], args[2]};
        } else if (number == FixedOf(3) && n == 1) {
            // Hint replacement: the stems that follow make the new set.
            hints_.clear();
            // Set even if no stem follows, so that an emptied set is recorded too.
            hintsChanged_ = true;
            // The argument is a subroutine number; handing it back lets the usual pop and callsubr
            // run the subroutine that declares the new stems.
            results_ = {args[0]};
        } else {
            fail("other subroutine " + FixedText(number) + " is not supported");
        }
    }

    void seac()
    {
        // The operands are asb, adx, ady and the codes of base and accent. With a sidebearing of
        // 30, asb 40 and adx 200, the accent moves right by 30 + 200 - 40 = 190.
        need(5, "seac");
        for (const TqzPathOp& op : glyph_.Ops)
            if (op.Type != TqzPathOp::Hints)
                fail("seac follows a path");
        if (!hints_.empty())
            fail("seac follows stem hints");
        auto code = [](TqzFixed v) {
            if (v < 0 || v > FixedOf(255) || v % kFixedOne != 0)
                fail("seac names a character code outside 0 to 255");
            return static_cast<int>(v / kFixedOne);
        };
        // adx is measured from the composite's sidebearing point, and the accent's own path
        // already includes its sidebearing asb: the accent moves by sbx + adx - asb. (Type 2's
        // adx moves the accent's path as it is, so it takes this whole offset.)
        glyph_.Seac = TqzSeac{sidebearing_.X + arg(1) - arg(0), arg(2), code(arg(3)), code(arg(4))};
        glyph_.Ops.clear();
        // The composite is complete without an endchar.
        ended_ = true;
    }

    // Runs one program, the glyph's own or a subroutine's. Once ended_ is set, the loops of all
    // open levels stop, so an endchar inside a subroutine ends the glyph.
    void run(std::string_view code, size_t depth)
    {
        if (depth > kMaxCallDepth)
            fail("subroutines nest deeper than " + std::to_string(kMaxCallDepth));
        size_t i = 0;
        while (i < code.size() && !ended_) {
            if (++steps_ > kMaxSteps)
                fail("the glyph program runs too long");
            auto v = static_cast<uint8_t>(code[i++]);
            if (v >= 32) {
                int64_t value = 0;
                // One byte covers -107 to 107 (139 is 0). Two bytes cover 108 to 1131 and their
                // negatives: 247 0 is 108, 254 255 is -1131.
                if (v <= 246) {
                    value = v - 139;
                } else if (v <= 254) {
                    if (i >= code.size())
                        fail("a number is cut off");
                    auto w = static_cast<uint8_t>(code[i++]);
                    value = v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108;
                } else {
                    if (code.size() - i < 4)
                        fail("a number is cut off");
                    uint32_t u = 0;
                    for (int k = 0; k < 4; ++k)
                        u = (u << 8) | static_cast<uint8_t>(code[i++]);
                    // Going through int32_t restores the sign: FF FF FF 9C is -100. These four
                    // bytes are a whole number, unlike Type 2's 16.16 value after the same prefix;
                    // fractions come from div.
                    value = static_cast<int32_t>(u);
                }
                if (stack_.size() >= kMaxOperands)
                    fail("the operand stack overflows");
                stack_.push_back(FixedOf(value));
                continue;
            }
            int op = v;
            if (v == 12) {
                if (i >= code.size())
                    fail("an operator is cut off");
                // Escaped operators are numbered from 1200, clear of the one-byte ones below 32:
                // 12 6 becomes 1206.
                op = 1200 + static_cast<uint8_t>(code[i++]);
            }
            // Most operators empty the stack. Those that leave operands for a later operator set
            // this to false.
            bool clear = true;
            switch (op) {
            case 13:  // hsbw
                need(2, "hsbw");
                // Places the pen without a path operation; the first move is relative to this
                // point.
                sidebearing_ = pen_.Current = TqzPoint{arg(0), 0};
                glyph_.Width = arg(1);
                break;
            case 1207:  // sbw
                need(4, "sbw");
                // Only the horizontal advance is stored, so a vertical one would be lost.
                if (arg(3) != 0)
                    fail("the glyph has a vertical advance");
                sidebearing_ = pen_.Current = TqzPoint{arg(0), arg(1)};
                glyph_.Width = arg(2);
                break;
            case 1:
                need(2, "hstem");
                stem(false, arg(0), arg(1));
                break;
            case 3:
                need(2, "vstem");
                stem(true, arg(0), arg(1));
                break;
            case 1202:  // hstem3
            case 1201:  // vstem3
                need(6, "stem3");
                // Three pairs of position and width, each stored as an ordinary stem.
                for (size_t k = 0; k < 6; k += 2)
                    stem(op == 1201, arg(k), arg(k + 1));
                break;
            case 21:
                need(2, "rmoveto");
                moveBy(arg(0), arg(1));
                break;
            case 22:
                need(1, "hmoveto");
                moveBy(arg(0), 0);
                break;
            case 4:
                need(1, "vmoveto");
                moveBy(0, arg(0));
                break;
            case 5:
                need(2, "rlineto");
                lineBy(arg(0), arg(1));
                break;
            case 6:
                need(1, "hlineto");
                lineBy(arg(0), 0);
                break;
            case 7:
                need(1, "vlineto");
                lineBy(0, arg(0));
                break;
            case 8:
                need(6, "rrcurveto");
                curveBy(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5));
                break;
            case 30:
                // The curve starts vertically and ends horizontally, so two of its six deltas are
                // zero and left out; hvcurveto is the reverse.
                need(4, "vhcurveto");
                curveBy(0, arg(0), arg(1), arg(2), arg(3), 0);
                break;
            case 31:
                need(4, "hvcurveto");
                curveBy(arg(0), 0, arg(1), arg(2), 0, arg(3));
                break;
            case 9:  // closepath: both formats close a contour where the next starts
                // The pen stays at the last point, from which the next move is measured.
                closed_ = true;
                break;
            case 14:
                ended_ = true;
                break;
            case 1200:  // dotsection: a hint to old rasterisers, no part of the outline
                break;
            case 1206:
                seac();
                break;
            case 1212: {  // div
                need(2, "div");
                TqzFixed a = stack_[stack_.size() - 2];
                TqzFixed b = stack_.back();
                if (b == 0)
                    fail("div by zero");
                // 2^46 times the 2^16 of DividedFixed is 2^62, which with half the divisor added
                // still fits in 64 signed bits. The limit amounts to 2^30 font units.
                constexpr TqzFixed limit = TqzFixed(1) << 46;
                if (a > limit || a < -limit || b > limit || b < -limit)
                    fail("div has operands too large to divide exactly");
                // Just the two operands go: 10 3 2 div leaves 10 and 1.5.
                stack_.resize(stack_.size() - 2);
                stack_.push_back(DividedFixed(a, b));
                clear = false;
                break;
            }
            case 10: {  // callsubr
                need(1, "callsubr");
                TqzFixed n = stack_.back();
                // The number is removed first, so that the subroutine finds the caller's operands
                // on top; what it leaves there is the caller's in turn.
                stack_.pop_back();
                if (n < 0 || n % kFixedOne != 0 || static_cast<size_t>(n / kFixedOne) >= subrs_.size())
                    fail("callsubr calls subroutine " + FixedText(n) + ", which does not exist");
                run(subrs_[static_cast<size_t>(n / kFixedOne)], depth + 1);
                clear = false;
                break;
            }
            case 11:  // return
                // At depth 0 this ends the run without ended_, which Run then reports as a missing
                // endchar.
                return;
            case 1216:
                otherSubr();
                clear = false;
                break;
            case 1217:  // pop
                if (results_.empty())
                    fail("pop finds no result of an other subroutine");
                if (stack_.size() >= kMaxOperands)
                    fail("the operand stack overflows");
                stack_.push_back(results_.front());
                results_.pop_front();
                clear = false;
                break;
            case 1233:  // setcurrentpoint
                need(2, "setcurrentpoint");
                // An absolute position, set without a path operation; emit is not involved, so the
                // range is checked here.
                pen_.Current = TqzPoint{arg(0), arg(1)};
                checkRange(pen_.Current);
                break;
            default:
                fail("operator " + std::to_string(op >= 1200 ? op - 1200 : op) + (op >= 1200 ? " (escaped)" : "")
                     + " is not a Type 1 operator");
            }
            if (clear)
                stack_.clear();
        }
        // A return leaves from inside the loop, so getting here means that the subroutine's bytes
        // ran out or the glyph ended.
        if (depth > 0 && !ended_)
            fail("a subroutine does not return");
    }
};

}  // namespace

TqzGlyphOutline RunType1Charstring(std::string_view charstring, const std::vector<std::string>& subrs)
{
    // A new machine for each glyph, so that no operands, hints or pen position carry over from the
    // one before.
    return TType1Machine(subrs).Run(charstring);
}

}  // namespace qz
