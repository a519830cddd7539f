/*
 * Checks how viewer preferences turn their dictionary into PDF text and how the boolean accessors
 * use that dictionary. The table cases fill the dictionary directly and compare the whole
 * serialized string, so entry order, line breaks and dropped entries are all fixed. The second
 * test goes through the typed accessors and then looks at the dictionary itself.
 */
#include <gtest/gtest.h>

#include "qzPDFObjects.h"
#include "qzPDFViewerPreferences.h"

namespace {

TEST(ViewerPreferences, SerializeWritesTheKnownTrueAndNamedPreferencesInTheirOrder)
{
    struct Case {
        const char* name;
        void (*fill)(TqzPDFDictObject&);
        // Empty when no entry qualifies: the result then has no "<<" and ">>" either.
        std::string expected;
    };
    const Case cases[] = {
        {"empty dictionary", [](TqzPDFDictObject&) {}, ""},
        {"only a false value", [](TqzPDFDictObject& d) { d.SetBoolean("/HideToolbar", false); }, ""},
        {"true, false and an unknown key",
         [](TqzPDFDictObject& d) {
             d.SetBoolean("/FitWindow", true);
             d.SetBoolean("/CenterWindow", false);
             d.SetBoolean("/Unknown", true);
         },
         "<<\r\n/FitWindow true\r\n>>"},
        {"names, in the fixed order whatever the dictionary's order",
         [](TqzPDFDictObject& d) {
             // Filled in exactly the reverse of the expected order, so output that followed the
             // dictionary would fail.
             d.SetName("/Direction", "/R2L");
             d.SetName("/NonFullScreenPageMode", "/UseOutlines");
             d.SetBoolean("/HideToolbar", true);
         },
         "<<\r\n/HideToolbar true\r\n/NonFullScreenPageMode /UseOutlines\r\n/Direction /R2L\r\n>>"},
        {"a reference, a number and a string are dropped",
         [](TqzPDFDictObject& d) {
             d.SetValue("/Direction", std::make_unique<TqzPDFIndirectReference>(101, 7, 0));
             d.SetInteger("/ViewArea", 3);
             d.SetValue("/PrintArea", std::make_unique<TqzPDFStringObject>("(CropBox)"));
         },
         ""},
    };
    for (const Case& c : cases) {
        TqzPDFViewerPreferences preferences;
        c.fill(*preferences.Dictionary());
        EXPECT_EQ(preferences.Serialize(), c.expected) << c.name;
    }
}

TEST(ViewerPreferences, FlagsReadBooleansOnlyAndFalseRemovesTheEntry)
{
    TqzPDFViewerPreferences preferences;
    // A name spelled like a boolean must still read as false.
    preferences.Dictionary()->SetName("/HideMenubar", "/true");
    EXPECT_FALSE(preferences.HideMenubar());
    preferences.Dictionary()->Remove("/HideMenubar");

    preferences.SetCenterWindow(true);
    EXPECT_TRUE(preferences.CenterWindow());
    EXPECT_EQ(preferences.Serialize(), "<<\r\n/CenterWindow true\r\n>>");

    // False is stored as absence, so the key's index becomes -1.
    preferences.SetCenterWindow(false);
    EXPECT_FALSE(preferences.CenterWindow());
    EXPECT_EQ(preferences.Dictionary()->IndexOf("/CenterWindow"), -1);
}

}  // namespace
