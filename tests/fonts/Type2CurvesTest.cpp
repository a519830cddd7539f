// The Type 2 curve operators that OpenType CFF fonts use and converted Type 1 fonts do not, each
// drawn from the origin: the points of its lines and curves as Adobe's Type 2 charstring format
// defines them.

#include "qzType2Charstrings.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// A charstring that moves to the origin, gives operands (each from -107 to 107) to op (an
// escaped one as 1200 + n), and ends.
std::string charstring(std::initializer_list<int> operands, int op)
{
    // A one-byte operand is stored as its value plus 139, so the two leading bytes are 0 0 for
    // operator 21, rmoveto. Starting at the origin makes each expected point a plain running sum
    // of the operands.
    std::string code{static_cast<char>(139), static_cast<char>(139), 21};
    for (const int operand : operands)
        code.push_back(static_cast<char>(operand + 139));
    // Escaped operators take two bytes, so 1235 is written as 12 35.
    if (op >= 1200)
        code += {12, static_cast<char>(op - 1200)};
    else
        code.push_back(static_cast<char>(op));
    code.push_back(14);
    return code;
}

using Points = std::vector<std::pair<int, int>>;

Points drawnPoints(const std::string& code)
{
    const qz::TqzGlyphOutline glyph = qz::RunType2Charstring(code, {});
    Points points;
    for (const qz::TqzPathOp& op : glyph.Ops) {
        // A curve gives its two control points and its end, a line gives its end, and the opening
        // move gives nothing, which is why the origin is missing from the expected lists.
        const size_t count = op.Type == qz::TqzPathOp::Curve ? 3 : op.Type == qz::TqzPathOp::Line ? 1 : 0;
        for (size_t i = 0; i < count; ++i)
            points.emplace_back(op.Points[i].X / qz::kFixedOne, op.Points[i].Y / qz::kFixedOne);
    }
    return points;
}

TEST(Type2Curves, EachOperatorDrawsWhatItsFormatDefines)
{
    // In the first case the curve leaves horizontally to (10, 0), adds (20, 30) to reach (30, 30),
    // then ends 40 higher at (30, 70). For flex1 the first five pairs decide where the last
    // operand goes: sums of 25 and 30 are taller than wide, so 11 is added to y and x returns to
    // 0, giving (0, 41); sums of 50 and 5 send 7 to x, giving (57, 0). The 50 that ends flex is
    // its depth and adds no point.
    const struct {
        const char* What;
        std::string Code;
        Points Expected;
    } cases[] = {
        {"hvcurveto", charstring({10, 20, 30, 40}, 31), {{10, 0}, {30, 30}, {30, 70}}},
        {"hvcurveto, last end moved", charstring({10, 20, 30, 40, 5}, 31), {{10, 0}, {30, 30}, {35, 70}}},
        {"vhcurveto, two curves", charstring({10, 20, 30, 40, 50, 60, 70, 80}, 30),
         {{0, 10}, {20, 40}, {60, 40}, {110, 40}, {170, 110}, {170, 190}}},
        {"hhcurveto, first start moved", charstring({5, 10, 20, 30, 40}, 27), {{10, 5}, {30, 35}, {70, 35}}},
        {"vvcurveto, first start moved", charstring({5, 10, 20, 30, 40}, 26), {{5, 10}, {25, 40}, {25, 80}}},
        {"rcurveline", charstring({1, 2, 3, 4, 5, 6, 7, 8}, 24), {{1, 2}, {4, 6}, {9, 12}, {16, 20}}},
        {"rlinecurve", charstring({1, 2, 3, 4, 5, 6, 7, 8}, 25), {{1, 2}, {4, 6}, {9, 12}, {16, 20}}},
        {"flex", charstring({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 50}, 1235),
         {{1, 2}, {4, 6}, {9, 12}, {16, 20}, {25, 30}, {36, 42}}},
        {"hflex", charstring({1, 2, 3, 4, 5, 6, 7}, 1234), {{1, 0}, {3, 3}, {7, 3}, {12, 3}, {18, 0}, {25, 0}}},
        {"hflex1", charstring({1, 2, 3, 4, 5, 6, 7, 8, 9}, 1236),
         {{1, 2}, {4, 6}, {9, 6}, {15, 6}, {22, 14}, {31, 0}}},
        {"flex1, mostly vertical", charstring({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 1237),
         {{1, 2}, {4, 6}, {9, 12}, {16, 20}, {25, 30}, {0, 41}}},
        {"flex1, mostly horizontal", charstring({10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 7}, 1237),
         {{10, 1}, {20, 2}, {30, 3}, {40, 4}, {50, 5}, {57, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(drawnPoints(c.Code), c.Expected);
    }
}

TEST(Type2Curves, WrongOperandCountsAreRefused)
{
    // hvcurveto needs at least four operands, vvcurveto a multiple of four with at most one more,
    // rcurveline six per curve plus two, and flex thirteen; each count here breaks its rule.
    for (const std::string& code : {charstring({1, 2, 3}, 31), charstring({1, 2, 3, 4, 5, 6}, 26),
                                    charstring({1, 2, 3, 4, 5, 6, 7}, 24), charstring({1, 2, 3}, 1235)})
        EXPECT_THROW(qz::RunType2Charstring(code, {}), EFontProgramError);
}

}  // namespace
