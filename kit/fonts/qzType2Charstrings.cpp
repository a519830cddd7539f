/*
 * Interprets a Type 2 charstring and records its path, hints and width as an outline. Numbers
 * gather on an operand stack until an operator uses them; most operators then clear it, while
 * subroutine calls and returns keep it so operands can cross the call. The first stack-clearing
 * operator settles the width, stems come before the path, and endchar must finish the program.
 * Stack, stems, pen position and step count live in the machine, so nested calls of run() share
 * them, and each failure throws EFontProgramError.
 */
#include "qzType2Charstrings.h"

namespace qz {

namespace {

// These limits bound memory, recursion and running time for a damaged program. The step count is
// shared by all nested calls, because subroutines that call others repeatedly can multiply the
// work even at a small depth.
constexpr size_t kMaxOperands = 48;
constexpr size_t kMaxCallDepth = 10;
constexpr size_t kMaxStems = 96;
constexpr size_t kMaxSteps = 200000;

// One machine serves one glyph: nothing resets its state, and Run moves the outline out. The
// context is held by reference and must outlive the run.
class TType2Machine {
public:
    explicit TType2Machine(const TqzType2Context& context) : context_(context)
    {
        // This width stands unless the program carries its own, which width() then sets relative
        // to NominalWidthX.
        glyph_.Width = context.DefaultWidthX;
    }

    TqzGlyphOutline Run(std::string_view charstring)
    {
        run(charstring, 0);
        if (!ended_)
            fail("the glyph program has no endchar");
        return std::move(glyph_);
    }

private:
    const TqzType2Context& context_;
    TqzGlyphOutline glyph_;
    std::vector<TqzFixed> stack_;
    std::vector<TqzStem> stems_;
    TqzPen pen_;
    bool widthSeen_ = false;
    bool drawing_ = false;  // past the stem declarations
    bool ended_ = false;
    size_t steps_ = 0;

    [[noreturn]] static void fail(const std::string& why) { throw EFontProgramError("Type 2: " + why); }

    // The first stack-clearing operator may carry the width before its own operands.
    void width(bool present)
    {
        // Callers decide from the operand count whether a width is present, so true implies a
        // non-empty stack. The width is the bottom element; erasing it lets the operator index its
        // own operands from 0. Later calls change nothing, even with a surplus operand, which the
        // operator's count check then catches.
        if (!widthSeen_ && present) {
            glyph_.Width = context_.NominalWidthX + stack_.front();
            stack_.erase(stack_.begin());
        }
        widthSeen_ = true;
    }

    // Operands are pairs, so an odd count means a leading width. Each pair gives the gap from the
    // previous stem's far edge and a thickness: 10 20 5 30 yields stems at 10 with width 20 and,
    // from edge 30, at 35 with width 30. The running edge starts from 0 in each call.
    void stems(bool vertical)
    {
        width(stack_.size() % 2 == 1);
        if (drawing_)
            fail("stems are declared after the path began");
        TqzFixed edge = 0;
        for (size_t i = 0; i + 1 < stack_.size(); i += 2) {
            TqzStem s{vertical, edge + stack_[i], stack_[i + 1]};
            edge = s.Pos + s.Width;
            stems_.push_back(s);
        }
        if (stems_.size() > kMaxStems)
            fail("more than 96 stems");
    }

    // Hints are recorded among the path operations, so a list applies from its place in the
    // sequence, and a later mask can change the active stems partway through the outline.
    void hints(std::vector<TqzStem> active)
    {
        TqzPathOp h;
        h.Type = TqzPathOp::Hints;
        h.Stems = std::move(active);
        glyph_.Ops.push_back(std::move(h));
    }

    // Before the first path operator, all declared stems are in force unless a mask said otherwise.
    void beginPath()
    {
        if (!drawing_ && !stems_.empty())
            hints(stems_);
        drawing_ = true;
    }

    void emit(TqzPathOp::Kind kind, std::array<TqzPoint, 3> points)
    {
        TqzPathOp op;
        op.Type = kind;
        op.Points = points;
        glyph_.Ops.push_back(std::move(op));
    }

    // beginPath() has to come first so that the initial hints precede the first Move in the list.
    void moveBy(TqzFixed dx, TqzFixed dy)
    {
        beginPath();
        pen_.By(dx, dy);
        emit(TqzPathOp::Move, {pen_.Current});
    }

    void lineBy(TqzFixed dx, TqzFixed dy) { emit(TqzPathOp::Line, {pen_.By(dx, dy)}); }

    void curveBy(TqzFixed dx1, TqzFixed dy1, TqzFixed dx2, TqzFixed dy2, TqzFixed dx3, TqzFixed dy3)
    {
        emit(TqzPathOp::Curve, pen_.CurveBy(dx1, dy1, dx2, dy2, dx3, dy3));
    }

    // Curves that start and end in one direction; an odd count's first operand leaves it once.
    void alignedCurves(bool horizontal)
    {
        const size_t n = stack_.size();
        if (n < 4 || n % 4 > 1)
            fail("hhcurveto and vvcurveto need sets of 4 operands");
        // With 5 operands the extra one is the first curve's offset across the main direction: for
        // hhcurveto, 10 20 30 40 50 gives curveBy(20, 10, 30, 40, 50, 0). The loop then resets it
        // to 0, so later curves start exactly along the axis.
        TqzFixed off = n % 4 ? stack_[0] : 0;
        for (size_t k = n % 4; k < n; k += 4, off = 0) {
            if (horizontal)
                curveBy(stack_[k], off, stack_[k + 1], stack_[k + 2], stack_[k + 3], 0);
            else
                curveBy(off, stack_[k], stack_[k + 1], stack_[k + 2], 0, stack_[k + 3]);
        }
    }

    // Curves that start and end at right angles, each turning from the last one's direction; a
    // fifth operand of the last set moves its end off its axis.
    void alternatingCurves(bool horizontal)
    {
        const size_t n = stack_.size();
        if (n < 4 || n % 4 > 1)
            fail("hvcurveto and vhcurveto need sets of 4 operands");
        for (size_t k = 0; k + 4 <= n; k += 4, horizontal = !horizontal) {
            // The extra operand belongs only to the last set. With 9 operands, k = 0 gives no
            // offset, while at k = 4 the test 4 + 5 == 9 holds and operand 8 is used.
            const TqzFixed off = k + 5 == n ? stack_[k + 4] : 0;
            if (horizontal)
                curveBy(stack_[k], 0, stack_[k + 1], stack_[k + 2], off, stack_[k + 3]);
            else
                curveBy(0, stack_[k], stack_[k + 1], stack_[k + 2], stack_[k + 3], off);
        }
    }

    // The flex operators draw their two curves: whether a rasteriser may flatten them is a
    // matter of hinting, which the outline does not carry.
    void flex(int op)
    {
        const std::vector<TqzFixed>& a = stack_;
        // Each flex form has a fixed operand count, and the branches index the stack without
        // further checks, so this must be tested first.
        const size_t needs = op == 1234 ? 7 : op == 1235 ? 13 : op == 1236 ? 9 : 11;
        if (a.size() != needs)
            fail("a flex operator has " + std::to_string(a.size()) + " operands, not " + std::to_string(needs));
        switch (op) {
        case 1234:  // hflex
            curveBy(a[0], 0, a[1], a[2], a[3], 0);
            // Negating a[2] undoes the only vertical movement of the first curve, so the flex ends
            // at the height where it began.
            curveBy(a[4], 0, a[5], -a[2], a[6], 0);
            break;
        case 1235:  // flex
            curveBy(a[0], a[1], a[2], a[3], a[4], a[5]);
            curveBy(a[6], a[7], a[8], a[9], a[10], a[11]);
            break;
        case 1236:  // hflex1
            curveBy(a[0], a[1], a[2], a[3], a[4], 0);
            curveBy(a[5], 0, a[6], a[7], a[8], -(a[1] + a[3] + a[7]));
            break;
        default: {  // flex1: the last point's other coordinate returns to the start
            const TqzFixed dx = a[0] + a[2] + a[4] + a[6] + a[8];
            const TqzFixed dy = a[1] + a[3] + a[5] + a[7] + a[9];
            // The larger total movement picks the axis that a[10] extends; the other coordinate is
            // closed by the negated sum. With dx = 100 and dy = 5, the last point moves by (a[10],
            // -5). A tie counts as vertical.
            const bool alongX = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy);
            curveBy(a[0], a[1], a[2], a[3], a[4], a[5]);
            curveBy(a[6], a[7], a[8], a[9], alongX ? a[10] : -dx, alongX ? -dy : a[10]);
            break;
        }
        }
    }

    void needPath()
    {
        if (!drawing_)
            fail("a path operator comes before the first moveto");
    }

    // Call operands are stored with a bias so that short number encodings reach more subroutines.
    // With 200 subroutines the bias is 107, so operand -107 calls entry 0 and 92 calls entry 199.
    // A fractional operand, an absent table or an index outside it throws.
    static const std::string& subr(const std::vector<std::string>* subrs, TqzFixed n)
    {
        if (!subrs || n % kFixedOne != 0)
            fail("a subroutine call names no subroutine");
        size_t count = subrs->size();
        int64_t bias = count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
        int64_t i = n / kFixedOne + bias;
        if (i < 0 || static_cast<size_t>(i) >= count)
            fail("a subroutine call is out of range");
        return (*subrs)[static_cast<size_t>(i)];
    }

    // Runs one charstring, calling itself for subroutines. Only the read position is local, so a
    // callee continues with the caller's stack and path, and the caller resumes just after its
    // call.
    void run(std::string_view code, size_t depth)
    {
        if (depth > kMaxCallDepth)
            fail("subroutines nest deeper than 10");
        size_t i = 0;
        auto byte = [&]() -> uint8_t {
            if (i >= code.size())
                fail("the program is cut off");
            return static_cast<uint8_t>(code[i++]);
        };
        // Testing ended_ here lets an endchar inside a subroutine stop all the enclosing levels as
        // well.
        while (i < code.size() && !ended_) {
            if (++steps_ > kMaxSteps)
                fail("the glyph program runs too long");
            uint8_t v = byte();
            // Bytes from 32 up, and 28, begin a number; the rest are operators. Single bytes
            // centre on 139, so 139 is 0 and 32 is -107. The two-byte forms continue from there:
            // 247 0 is 108, 250 255 is 1131 and 251 0 is -108.
            if (v >= 32 || v == 28) {
                int64_t value = 0;
                if (v == 28) {
                    value = FixedOf(static_cast<int16_t>((byte() << 8) | byte()));
                } else if (v <= 246) {
                    value = FixedOf(v - 139);
                } else if (v <= 250) {
                    value = FixedOf((v - 247) * 256 + byte() + 108);
                } else if (v <= 254) {
                    value = FixedOf(-(v - 251) * 256 - byte() - 108);
                } else {
                    uint32_t u = 0;
                    for (int k = 0; k < 4; ++k)
                        u = (u << 8) | byte();
                    // The four bytes already form a signed 16.16 value, so unlike the integer
                    // forms it is not scaled by FixedOf.
                    value = static_cast<int32_t>(u);
                }
                if (stack_.size() >= kMaxOperands)
                    fail("the operand stack overflows");
                stack_.push_back(value);
                continue;
            }
            // Escaped operators are moved above 1200 so one switch handles both kinds: the bytes
            // 12 35 become 1235 and cannot clash with a single-byte operator.
            int op = v == 12 ? 1200 + byte() : v;
            // This count is taken before width() may remove an operand. Cases that call width()
            // therefore check stack_.size() afterwards, not n.
            const size_t n = stack_.size();
            switch (op) {
            case 1:
            case 18:
                stems(false);
                break;
            case 3:
            case 23:
                stems(true);
                break;
            case 19:  // hintmask
            case 20:  // cntrmask
            {
                if (!stack_.empty())
                    stems(true);  // the vstems may precede the first mask without their operator
                else
                    width(false);
                std::vector<TqzStem> active;
                // One bit per declared stem, high bit first, in declaration order. Nine stems need
                // two bytes, the ninth being bit 0x80 of the second; padding bits are ignored. The
                // length depends on the stem count, so implied vstems must be added beforehand or
                // mask bytes would be read as operators.
                for (size_t k = 0; k < (stems_.size() + 7) / 8; ++k) {
                    uint8_t mask = byte();
                    for (size_t bit = 0; bit < 8 && k * 8 + bit < stems_.size(); ++bit)
                        if (mask & (0x80 >> bit))
                            active.push_back(stems_[k * 8 + bit]);
                }
                drawing_ = true;
                // Only hintmask changes the active stems. The bytes of a cntrmask still have to be
                // read, to keep the position right.
                if (op == 19)
                    hints(std::move(active));
                break;
            }
            case 21:
                width(n == 3);
                if (stack_.size() != 2)
                    fail("rmoveto needs 2 operands");
                moveBy(stack_[0], stack_[1]);
                break;
            case 22:
            case 4:
                width(n == 2);
                if (stack_.size() != 1)
                    fail("hmoveto and vmoveto need 1 operand");
                op == 22 ? moveBy(stack_[0], 0) : moveBy(0, stack_[0]);
                break;
            case 5:
                needPath();
                if (n == 0 || n % 2)
                    fail("rlineto needs pairs of operands");
                for (size_t k = 0; k < n; k += 2)
                    lineBy(stack_[k], stack_[k + 1]);
                break;
            case 6:
            case 7: {
                needPath();
                if (n == 0)
                    fail("hlineto and vlineto need operands");
                bool horizontal = op == 6;
                // Directions alternate with each operand, beginning with the one the operator
                // names: hlineto with 10 20 30 draws right 10, up 20, right 30.
                for (size_t k = 0; k < n; ++k, horizontal = !horizontal)
                    horizontal ? lineBy(stack_[k], 0) : lineBy(0, stack_[k]);
                break;
            }
            case 8:
                needPath();
                if (n == 0 || n % 6)
                    fail("rrcurveto needs sets of 6 operands");
                for (size_t k = 0; k < n; k += 6)
                    curveBy(stack_[k], stack_[k + 1], stack_[k + 2], stack_[k + 3], stack_[k + 4], stack_[k + 5]);
                break;
            case 24:  // rcurveline
                needPath();
                if (n < 8 || (n - 2) % 6)
                    fail("rcurveline needs sets of 6 operands and a pair");
                // Stops before the final pair, which is the line: with 8 operands the loop runs
                // once, for k = 0, and operands 6 and 7 are left.
                for (size_t k = 0; k + 2 < n; k += 6)
                    curveBy(stack_[k], stack_[k + 1], stack_[k + 2], stack_[k + 3], stack_[k + 4], stack_[k + 5]);
                lineBy(stack_[n - 2], stack_[n - 1]);
                break;
            case 25:  // rlinecurve
                needPath();
                if (n < 8 || (n - 6) % 2)
                    fail("rlinecurve needs pairs of operands and a set of 6");
                for (size_t k = 0; k + 6 < n; k += 2)
                    lineBy(stack_[k], stack_[k + 1]);
                curveBy(stack_[n - 6], stack_[n - 5], stack_[n - 4], stack_[n - 3], stack_[n - 2], stack_[n - 1]);
                break;
            case 26:  // vvcurveto
            case 27:  // hhcurveto
                needPath();
                alignedCurves(op == 27);
                break;
            case 30:  // vhcurveto
            case 31:  // hvcurveto
                needPath();
                alternatingCurves(op == 31);
                break;
            case 1234:
            case 1235:
            case 1236:
            case 1237:
                needPath();
                flex(op);
                break;
            case 14:  // endchar
                // endchar takes either no operands or the four of an accented glyph, so 1 or 5
                // means a width comes first.
                width(n == 1 || n == 5);
                if (stack_.size() == 4) {
                    // An accented glyph is described only by its offset and two character codes.
                    // Hints already recorded are tolerated and dropped, but any drawing makes the
                    // program invalid.
                    for (const TqzPathOp& o : glyph_.Ops)
                        if (o.Type != TqzPathOp::Hints)
                            fail("an accented glyph also has a path");
                    auto code = [](TqzFixed c) {
                        if (c < 0 || c > FixedOf(255) || c % kFixedOne)
                            fail("endchar names a character code outside 0 to 255");
                        return static_cast<int>(c / kFixedOne);
                    };
                    glyph_.Seac = TqzSeac{stack_[0], stack_[1], code(stack_[2]), code(stack_[3])};
                    glyph_.Ops.clear();
                } else if (!stack_.empty()) {
                    fail("endchar has stray operands");
                }
                ended_ = true;
                break;
            case 10:
            case 29: {
                if (stack_.empty())
                    fail("a subroutine call has no operand");
                TqzFixed k = stack_.back();
                // The subroutine number is removed before the call, so the callee sees only the
                // operands meant for it.
                stack_.pop_back();
                run(subr(op == 10 ? context_.LocalSubrs : context_.GlobalSubrs, k), depth + 1);
                // Skips the clearing below: operands left by the subroutine, or pushed before the
                // call, are still needed by the next operator.
                continue;
            }
            case 11:
                // Returns without clearing the stack, so results pass to the caller. At the
                // outermost level this ends the program without endchar, and Run() throws.
                return;
            default:
                fail("operator " + std::to_string(op >= 1200 ? op - 1200 : op) + (op >= 1200 ? " (escaped)" : "")
                     + " is not supported");
            }
            stack_.clear();
        }
        if (depth > 0 && !ended_)
            fail("a subroutine does not return");
    }
};

}  // namespace

TqzGlyphOutline RunType2Charstring(std::string_view charstring, const TqzType2Context& context)
{
    return TType2Machine(context).Run(charstring);
}

}  // namespace qz
