// Damaged and hostile programs end in a clear reason, never a crash, a hang or a runaway
// allocation (the sanitizer build runs these too).

#include "FontFiles.h"
#include "qzEexec.h"
#include "qzFontConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A one-glyph font besides .notdef; glyph and subr 0 are plain charstring bytes.
struct Built {
    std::string Program;
    size_t Length1 = 0;
    size_t Length2 = 0;
};

// Assembles a small Type 1 font in memory: clear text up to eexec, then a private part in which
// the charstrings are encrypted one by one before the whole is encrypted again. The default subr 0
// is a lone return.
Built build(const std::string& glyph, const std::string& subr0 = "\x0b")
{
    std::string clear = "%!PS-AdobeFont-1.0: Test\n/FontName /Test def\n/FontType 1 def\n"
                        "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 500 700} readonly def\n"
                        "/Encoding StandardEncoding def\ncurrentdict end\ncurrentfile eexec\n";
    auto entry = [](const std::string& head, const std::string& plain, const std::string& tail) {
        // The font states no lenIV, so the Type 1 default of four leading bytes applies. They
        // count toward the length written before RD, which is why the cipher text is measured and
        // not the plain bytes.
        std::string cipher = qz::EncryptCharstring(plain, 4);
        return head + std::to_string(cipher.size()) + " RD " + cipher + tail;
    };
    std::string priv = "dup /Private 8 dict dup begin\n/BlueValues [-10 0 500 510] def\n/Subrs 1 array\n"
                     + entry("dup 0 ", subr0, " NP\n") + "ND\n2 index /CharStrings 2 dict dup begin\n"
                     + entry("/.notdef ", std::string("\x8b\xf7\x8c\x0d\x0e", 5), " ND\n")  // 0 500 hsbw endchar
                     + entry("/A ", glyph, " ND\n") + "end\nend\n";
    Built b;
    b.Length1 = clear.size();
    std::string cipher = qz::EncryptEexec(priv);
    // Taken after encryption, so that it counts the bytes that really follow the clear text.
    b.Length2 = cipher.size();
    b.Program = clear + cipher;
    return b;
}

// 0 500 hsbw, 100 100 rmoveto, 300 hlineto, 300 vlineto, closepath, endchar
const std::string kSquare("\x8b\xf7\x8c\x0d\xef\xef\x15\xf8\x30\x06\xf8\x30\x07\x09\x0e", 15);

// Shows that the built font converts when undamaged; without this, the failures expected below
// could come from build itself.
TEST(MalformedProgram, SyntheticFontConverts)
{
    Built b = build(kSquare);
    TqzFontConversion r = ConvertType1ToCFF(b.Program, b.Length1, b.Length2);
    ASSERT_TRUE(r.Font) << r.Reason;
    EXPECT_EQ(r.Font->FontName, "Test");
    // The 700 is the last number of the FontBBox entry in the clear text.
    EXPECT_EQ(r.Font->FontBBox[3], 700);
}

TEST(MalformedProgram, GivesAReasonForEachFault)
{
    Built good = build(kSquare);
    // Reason is a fragment the message must contain. An empty one matches any message, leaving
    // only the demand that there is one. Lengths of 0 and 0 ask the loop to work them out.
    struct Case {
        const char* What;
        std::string Program;
        size_t Length1, Length2;
        const char* Reason;
    } cases[] = {
        {"lengths beyond the data", good.Program, good.Length1, good.Length2 + 1, "exceed"},
        {"truncated cipher text", good.Program.substr(0, good.Length1 + good.Length2 / 2), good.Length1, good.Length2 / 2, ""},
        {"clear text cut before eexec", good.Program, 20, good.Length2, "eexec"},
        {"no cipher text", good.Program.substr(0, good.Length1), good.Length1, 0, "shorter"},
        {"cipher text damaged", good.Program.substr(0, good.Length1) + std::string(good.Length2, '\x5a'), good.Length1, good.Length2, ""},
        // 0 callsubr from subr 0: unbounded recursion
        {"runaway subroutine", build(std::string("\x8b\xf7\x8c\x0d\x8b\x0a\x0e", 7), std::string("\x8b\x0a\x0b", 3)).Program, 0, 0, "nest"},
        {"unknown other subroutine", build(std::string("\x8b\xf7\x8c\x0d\x8b\x97\x0c\x10\x0e", 9)).Program, 0, 0, "other subroutine"},
        {"operand stack overflow", build(std::string(60, '\x8c') + "\x0e").Program, 0, 0, "overflow"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Cases that keep only the Program of a built font have lost its lengths. The clear text
        // does not depend on the glyph, so a font built from an empty one gives the right Length1,
        // and the rest is cipher text. Both lengths must be 0 to get here, so the case with no
        // cipher text keeps its own.
        if (c.Length1 == 0 && c.Length2 == 0) {
            Built b = build("");
            c.Length1 = b.Length1;
            c.Length2 = c.Program.size() - b.Length1;
        }
        TqzFontConversion r = ConvertType1ToCFF(c.Program, c.Length1, c.Length2);
        EXPECT_FALSE(r.Font);
        EXPECT_FALSE(r.Reason.empty());
        EXPECT_NE(r.Reason.find(c.Reason), std::string::npos) << r.Reason;
    }
}

// Every prefix and a sweep of byte damage over a real font: each ends in a result or a reason.
TEST(MalformedProgram, DamagedRealFontNeverCrashes)
{
    auto font = fonttest::ReadPfb("/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmr10.pfb");
    if (!font)
        GTEST_SKIP();
    // Cuts the program at every 997th byte. The result is not looked at: the test passes if each
    // call returns.
    for (size_t cut = 0; cut < font->Program.size(); cut += 997) {
        std::string p = font->Program.substr(0, cut);
        // While the cut lies within the clear text, all of it counts as Length1 and Length2 is 0,
        // so the lengths always add up to the data given.
        size_t l1 = std::min(font->Length1, cut);
        ConvertType1ToCFF(p, l1, cut - l1);
    }
    // Starts at the cipher text, leaving the clear text whole.
    for (size_t at = font->Length1; at < font->Program.size(); at += 331) {
        std::string p = font->Program;
        // The XOR with a nonzero value always changes the byte. Since eexec feeds cipher bytes
        // into its running key, the bytes after it decrypt differently as well. Each round starts
        // from a fresh copy, so damage does not add up.
        p[at] = static_cast<char>(p[at] ^ 0x41);
        ConvertType1ToCFF(p, font->Length1, font->Length2);
    }
}

}  // namespace
