// Subsets of one font joined into one program: the joined program holds every member's glyphs,
// drawing as they did, and a member whose shared glyph draws otherwise stays apart.

#include "FontFiles.h"
#include "qzCffGlyphs.h"
#include "qzCffJoin.h"
#include "qzCffReader.h"
#include "qzCffSubset.h"
#include "qzFontConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kCharter = "/usr/share/fonts/type1/texlive-fonts-recommended/bchr8a.pfb";

// Loads one real font as CFF before each test and cuts subsets from it, so members of a join
// differ only where a test makes them differ.
class CffJoin : public testing::Test {
protected:
    // A skip or a failed assertion here also keeps the test body from running, so the bodies can
    // rely on FWhole being filled.
    void SetUp() override
    {
        const auto font = fonttest::ReadPfb(kCharter);
        if (!font)
            GTEST_SKIP() << "no Charter font installed";
        const TqzFontConversion conversion = ConvertType1ToCFF(font->Program, font->Length1, font->Length2);
        ASSERT_TRUE(conversion.Font) << conversion.Reason;
        FWhole = qz::ReadCff(conversion.Font->CFF);
    }

    // The font cut down to names, under a name with the subset tag tag.
    qz::TqzCffFont Subset(const std::set<std::string, std::less<>>& names, const std::string& tag) const
    {
        // The subset is written out and read back, so the joiner gets a font parsed from a real
        // program.
        qz::TqzCffFont subset = qz::ReadCff(qz::SubsetCff(FWhole, names).CFF);
        subset.Values.FontName = tag + "+" + FWhole.Values.FontName;
        return subset;
    }

    qz::TqzCffFont FWhole;
};

TEST_F(CffJoin, SubsetsOfOneFontBecomeOneProgramDrawingEveryGlyph)
{
    qz::TqzCffJoiner joiner;
    const qz::TqzCffFont first = Subset({"A", "a", "zero"}, "ABCDEF");
    const qz::TqzCffFont second = Subset({"a", "b", "aacute"}, "GHIJKL");
    // Add returns the index of the group the font went into. Both land in group 0 although their
    // tagged names differ.
    EXPECT_EQ(joiner.Add(first), 0U);
    EXPECT_EQ(joiner.Add(second), 0U);
    ASSERT_EQ(joiner.GroupCount(), 1U);

    std::vector<std::string> names;
    const qz::TqzCffFont joined = qz::ReadCff(joiner.Write(0, names));
    std::sort(names.begin(), names.end());
    // The shared "a" appears once. Neither subset asked for "acute"; it comes along with "aacute".
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "aacute", "acute", "b", "zero"}));
    const qz::TqzOutlines drawn = qz::OutlinesOf(joined);
    // Both members are checked, so "a" is compared twice, once against each subset's own outline.
    for (const qz::TqzCffFont* member : {&first, &second})
        for (const auto& [name, outline] : qz::OutlinesOf(*member)) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(drawn.count(name));
            EXPECT_EQ(qz::DescribeDifference(outline, drawn.at(name)), "");
        }
}

TEST_F(CffJoin, ASharedGlyphDrawnOtherwiseKeepsTheSubsetsApart)
{
    qz::TqzCffJoiner joiner;
    EXPECT_EQ(joiner.Add(Subset({"a", "b"}, "ABCDEF")), 0U);
    qz::TqzCffFont changed = Subset({"a", "b"}, "GHIJKL");
    // GlyphNames and CharStrings run in parallel, so a name's position is also the index of its
    // charstring.
    const auto a = std::find(changed.GlyphNames.begin(), changed.GlyphNames.end(), "a") - changed.GlyphNames.begin();
    const auto b = std::find(changed.GlyphNames.begin(), changed.GlyphNames.end(), "b") - changed.GlyphNames.begin();
    // After the swap the names are unchanged but "a" draws a b and "b" an a, so the conflict can
    // only be seen in the outlines.
    std::swap(changed.CharStrings[static_cast<size_t>(a)], changed.CharStrings[static_cast<size_t>(b)]);
    EXPECT_EQ(joiner.Add(changed), 1U);
    EXPECT_EQ(joiner.GroupCount(), 2U);
}

// Releases of one font differ in notices and cache identifiers, and may list the same alignment
// zones in another order; only values that change drawing or hinting keep subsets apart.
TEST_F(CffJoin, OnlyValuesThatDrawKeepSubsetsApart)
{
    using Numbers = std::vector<qz::TqzDecimal>;
    const Numbers blues = FWhole.Values.Numbers.at("BlueValues");
    // Three zones are needed: with two, only one would follow the first and the reordered list
    // would equal the original.
    ASSERT_GE(blues.size(), 6U);
    Numbers reordered(blues.begin(), blues.begin() + 2);
    // The first pair stays in front and the others follow from last to first, each pair kept
    // whole: -20 0 500 510 700 710 becomes -20 0 700 710 500 510.
    for (size_t pair = blues.size() - 2; pair >= 2; pair -= 2)
        reordered.insert(reordered.end(), blues.begin() + static_cast<ptrdiff_t>(pair),
                         blues.begin() + static_cast<ptrdiff_t>(pair) + 2);
    Numbers raised = blues;
    // Moving one edge by a single unit is the smallest change that must still keep the fonts
    // apart.
    raised.back() = qz::TqzDecimal::Of(*raised.back().Integer() + 1);

    struct Case {
        const char* What;
        // Applied to the values of the second subset only.
        std::function<void(qz::TqzFontValues&)> Change;
        bool Joins;
    };
    const Case cases[] = {
        {"another notice", [](qz::TqzFontValues& v) { v.Strings["Notice"] = "Another release"; }, true},
        {"no UniqueID", [](qz::TqzFontValues& v) { v.Numbers.erase("UniqueID"); }, true},
        {"BlueFuzz at its default", [](qz::TqzFontValues& v) { v.Numbers["BlueFuzz"] = {qz::TqzDecimal::Of(1)}; }, true},
        {"zones in another order", [&](qz::TqzFontValues& v) { v.Numbers["BlueValues"] = reordered; }, true},
        {"a zone moved", [&](qz::TqzFontValues& v) { v.Numbers["BlueValues"] = raised; }, false},
        {"another FontBBox", [](qz::TqzFontValues& v) { v.Numbers["FontBBox"][3] = qz::TqzDecimal::Of(999); }, false},
        {"another StdVW", [](qz::TqzFontValues& v) { v.Numbers["StdVW"] = {qz::TqzDecimal::Of(3)}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        qz::TqzCffJoiner joiner;
        joiner.Add(Subset({"a", "b"}, "ABCDEF"));
        // The two subsets share just "b", drawn alike in both, so a refusal to join must come from
        // the font values.
        qz::TqzCffFont other = Subset({"b", "c"}, "GHIJKL");
        // Erased before Change runs, so only the BlueFuzz case has the entry in the second subset.
        // There it states the Type 1 default of 1, which must not part the two.
        other.Values.Numbers.erase("BlueFuzz");
        c.Change(other.Values);
        // 0 means the subset joined the first one's group; otherwise it opened a group of its own.
        EXPECT_EQ(joiner.Add(other) == 0, c.Joins);
    }
}

}  // namespace
