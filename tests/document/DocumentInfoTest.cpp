/*
 * Checks the document information in both directions: setters must leave a finished PDF string
 * literal in the dictionary, ready to be written, and getters must decode what a loaded dictionary
 * holds. A dictionary is always present, even after null is set.
 */
#include <gtest/gtest.h>

#include "WriterTestSupport.h"
#include "qzPDFInfo.h"

#include <string>

namespace {

using qz::test::WriterDocument;

TEST(DocumentInfo, SettersStoreFinishedUtf16Literals)
{
    WriterDocument doc;
    TqzPDFInfo& info = *doc.DocInfo();
    info.SetTitle(u"Hi");
    info.SetCreationDate("D:2026");
    const auto* title = qz::KindCast<TqzPDFNameObject>(info.Dictionary()->Lookup("/Title"));
    ASSERT_NE(title, nullptr);
    // The length is passed because the text contains zero bytes: two parentheses, two bytes of
    // byte order mark and two for each letter make 8.
    EXPECT_EQ(title->Name, std::string("(\xFE\xFF\0H\0i)", 8));
    // Digits are spelled \x32 and so on, since "\02" would be read as one octal escape.
    EXPECT_EQ(doc.Writer().SerializeObject(2, info.Dictionary()),
              "<<\r\n/Title " + title->Name + "\r\n/CreationDate " +
                  std::string("(\xFE\xFF\0D\0:\0\x32\0\x30\0\x32\0\x36)", 16) + "\r\n>>");
    // The getters return what was set, not a decoding of the stored literal.
    EXPECT_EQ(info.Title(), u"Hi");
    EXPECT_EQ(info.CreationDate(), "D:2026");
}

TEST(DocumentInfo, GettersDecodeLoadedStringsAndIgnoreOtherKinds)
{
    WriterDocument doc;
    TqzPDFInfo& info = *doc.DocInfo();
    info.SetDictionary(doc.ParseDictionary(
        "<< /Title <FEFF00480069> /Author (Ann) /Keywords 12 /ModDate (D:20260101) /Creator /Name >>"));
    EXPECT_EQ(info.Title(), u"Hi");
    EXPECT_EQ(info.Author(), u"Ann");
    EXPECT_EQ(info.Keywords(), u"");
    EXPECT_EQ(info.Creator(), u"");
    EXPECT_EQ(info.Subject(), u"");
    EXPECT_EQ(info.ModDate(), "D:20260101");
    EXPECT_EQ(info.CreationDate(), "");
}

TEST(DocumentInfo, NoDictionaryLeavesAnEmptyOne)
{
    WriterDocument doc;
    doc.DocInfo()->SetDictionary(nullptr);
    ASSERT_NE(doc.DocInfo()->Dictionary(), nullptr);
    doc.DocInfo()->SetAuthor(u"A");
    EXPECT_EQ(doc.DocInfo()->Dictionary()->Count(), 1);
}

}  // namespace
