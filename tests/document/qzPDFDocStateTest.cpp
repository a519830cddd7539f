/*
 * Pins down the state of a document object: its values after construction, what Reset replaces and
 * what it keeps, how document IDs are handed out, and how the setup dialog is run. IDs come from a
 * counter shared by the whole process, which Reset advances too, so the tests compare IDs with one
 * another. The exception is the death test, which runs in a fresh process to see the first values.
 * FakeDialog takes the place of a real dialog and records the calls the document makes on it.
 */
#include "qzPDFDoc.h"

#include "qzPDFInfo.h"
#include "qzPDFViewerPreferences.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(DocumentStateDeathTest, FirstDocumentOfTheProcessIs101)
{
    // The threadsafe style runs the statement in a fresh process, where no document exists yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code carries the result, 0 only when the IDs are 101 and 102. Both
    // documents are alive when they are compared, and std::exit ends the child inside the
    // statement.
    EXPECT_EXIT(
        {
            TqzPDFDocument first;
            TqzPDFDocument second;
            std::exit(first.DocumentID() == 101 && second.DocumentID() == 102 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(DocumentState, ValuesAfterConstruction)
{
    TqzPDFDocument doc;
    EXPECT_FALSE(doc.UseFileStreams());
    EXPECT_FALSE(doc.OpenAfterSave());
    EXPECT_EQ(doc.MergeOptions(), (TqzMergeOptions{moIncludeOutlines, moIncludeFormFields}));
    EXPECT_EQ(doc.MeasurementUnit(), muPixels);
    EXPECT_FALSE(doc.IsLoaded());
    EXPECT_FALSE(doc.IsEncrypted());
    EXPECT_EQ(doc.PDFVersion(), pvPDF14);
    EXPECT_EQ(doc.PageCount(), 0);
    EXPECT_EQ(doc.PageMode(), pmNone);
    EXPECT_EQ(doc.PageLayout(), plNone);
    EXPECT_EQ(doc.SetupDialog(), nullptr);
    EXPECT_TRUE(doc.ShowSetupDialog());
    EXPECT_TRUE(doc.IsOwner());
    EXPECT_EQ(doc.WorkFileName(), "");
    EXPECT_FALSE(doc.EMailAfterSave());
    EXPECT_NE(doc.EMailInfo(), nullptr);
    EXPECT_EQ(doc.About(), "");
    doc.SetVersion("9.9");
    EXPECT_EQ(doc.Version(), ""); // the setter ignores the value

    // The document's own encryption settings start at 40 bits, unlocked and disabled.
    ASSERT_NE(doc.Encryption(), nullptr);
    EXPECT_FALSE(doc.Encryption()->Enabled());
    EXPECT_EQ(doc.Encryption()->Level(), el40bit);
    EXPECT_EQ(doc.Encryption()->OwnerPassword(), "");
    EXPECT_TRUE(doc.Encryption()->CanChange());

    ASSERT_NE(doc.DocInfo(), nullptr);
    // The info object points back to its document, a link that must also hold after Reset.
    EXPECT_EQ(doc.DocInfo()->Document(), &doc);
    EXPECT_EQ(doc.DocInfo()->Dictionary()->Count(), 0);
    ASSERT_NE(doc.Catalog, nullptr);
    ASSERT_NE(doc.ViewerPreferences(), nullptr);
    EXPECT_EQ(doc.ViewerPreferences()->Dictionary()->Count(), 0);
    ASSERT_NE(doc.Trailer, nullptr);
    // -1 means that no root object is set.
    EXPECT_EQ(doc.Trailer->RootObjectNumber, -1);
    ASSERT_NE(doc.ObjectStore, nullptr);
    EXPECT_EQ(doc.ObjectStore->Count(), 0);
    EXPECT_TRUE(doc.XRefItems.empty());
    EXPECT_FALSE(doc.HasLoader());
    EXPECT_EQ(doc.OutlineRoot, nullptr);
    EXPECT_EQ(doc.Decryptor, nullptr);
    EXPECT_EQ(doc.Encryptor, nullptr);
    EXPECT_EQ(doc.OutputFilter, nullptr);
    ASSERT_NE(doc.Compression, nullptr);
    EXPECT_FALSE(doc.Compression->Enabled);
    EXPECT_EQ(doc.Compression->Algorithm, 0);
    EXPECT_EQ(doc.Compression->Level, 0);
    ASSERT_NE(doc.ASCIIEncoding, nullptr);
    EXPECT_FALSE(doc.ASCIIEncoding->Enabled);
    EXPECT_FALSE(doc.DecodeStreams);

    // An event without a handler tests false, so these start unassigned.
    EXPECT_FALSE(doc.OnStatusMessage);
    EXPECT_FALSE(doc.OnPassword);
    EXPECT_FALSE(doc.OnBeginRead);
}

TEST(DocumentState, CompressionAndDecodingSwitches)
{
    TqzPDFDocument doc;
    // Setting the algorithm and level also turns compression on; there is no separate call for
    // that.
    doc.SetCompression(1, 3);
    EXPECT_TRUE(doc.Compression->Enabled);
    EXPECT_EQ(doc.Compression->Algorithm, 1);
    EXPECT_EQ(doc.Compression->Level, 3);
    doc.SetCompression(7, 9); // nothing checks the values
    EXPECT_EQ(doc.Compression->Algorithm, 7);
    doc.EnableStreamDecoding();
    EXPECT_TRUE(doc.DecodeStreams);
}

TEST(DocumentState, ResetReplacesTheContentsAndKeepsTheSettings)
{
    // Settings are first moved off their defaults, for example muMM instead of muPixels, so that
    // after Reset a kept value can be told from a restored default.
    TqzPDFDocument doc;
    int statusMessages = 0;
    doc.OnStatusMessage = [&](TqzCustomPDFDocument*, const std::string&) { ++statusMessages; };
    doc.SetUseFileStreams(true);
    doc.SetOpenAfterSave(true);
    doc.SetMergeOptions({moRenameLikeNameFields});
    doc.SetMeasurementUnit(muMM);
    doc.SetPageMode(pmUseOutlines);
    doc.SetPageLayout(plOneColumn);
    doc.SetShowSetupDialog(false);
    doc.SetEMailAfterSave(true);
    doc.EMailInfo()->Host = "mail";
    doc.SetPDFVersion(pvPDF12);
    doc.SetWorkFileName("a.pdf");
    doc.SetCompression(0, 2);
    doc.EnableStreamDecoding();
    doc.Encryption()->SetEnabled(true);
    // The lock must not outlast Reset: CanChange() is expected to be true again below.
    doc.Encryption()->Lock();
    doc.ObjectStore->Add(std::make_unique<TqzPDFIndirectObject>(doc.DocumentID(), 1, 0, nullptr));
    // The store took ownership of this object in Add, and the page list refers to the same one, so
    // Reset has to empty both together.
    doc.Pages.push_back(doc.ObjectStore->Items(0));
    doc.XRefItems.emplace_back(0, 'f', 65535);
    doc.NamedDestinations.push_back({"Intro", std::make_unique<TqzPDFArrayObject>()});
    doc.FormFields.push_back(std::make_unique<TqzAcroFormField>());
    doc.Trailer->RootObjectNumber = 1;
    doc.ViewerPreferences()->SetFitWindow(true);
    // Read before Reset, which replaces the ID. Its absolute value depends on how many documents
    // the process has made so far.
    const int32_t firstID = doc.DocumentID();

    doc.Reset();

    // Reset takes one new ID, just as construction does: a document with ID 105 becomes 106, and
    // 107 after the second Reset below.
    EXPECT_EQ(doc.DocumentID(), firstID + 1);
    // Contents are new and empty.
    EXPECT_EQ(doc.ObjectStore->Count(), 0);
    EXPECT_EQ(doc.PageCount(), 0);
    EXPECT_TRUE(doc.XRefItems.empty());
    EXPECT_TRUE(doc.NamedDestinations.empty());
    EXPECT_TRUE(doc.FormFields.empty());
    EXPECT_EQ(doc.Trailer->RootObjectNumber, -1);
    EXPECT_FALSE(doc.Compression->Enabled);
    EXPECT_FALSE(doc.DecodeStreams);
    // The PDF version and the work file name go back to their defaults with the contents, although
    // they have setters like the settings that are kept.
    EXPECT_EQ(doc.PDFVersion(), pvPDF14);
    EXPECT_EQ(doc.WorkFileName(), "");
    EXPECT_FALSE(doc.Encryption()->Enabled());
    EXPECT_TRUE(doc.Encryption()->CanChange());
    EXPECT_EQ(doc.Encryption()->Level(), el40bit);
    EXPECT_EQ(doc.DocInfo()->Document(), &doc);
    EXPECT_FALSE(doc.ViewerPreferences()->FitWindow());
    // Published settings and events survive.
    EXPECT_TRUE(doc.UseFileStreams());
    EXPECT_TRUE(doc.OpenAfterSave());
    EXPECT_EQ(doc.MergeOptions(), TqzMergeOptions{moRenameLikeNameFields});
    EXPECT_EQ(doc.MeasurementUnit(), muMM);
    EXPECT_EQ(doc.PageMode(), pmUseOutlines);
    EXPECT_EQ(doc.PageLayout(), plOneColumn);
    EXPECT_FALSE(doc.ShowSetupDialog());
    EXPECT_TRUE(doc.EMailAfterSave());
    EXPECT_EQ(doc.EMailInfo()->Host, "mail");
    // An assertion rather than an expectation, because calling an empty std::function on the next
    // line would throw.
    ASSERT_TRUE(doc.OnStatusMessage);
    doc.OnStatusMessage(&doc, "x");
    // Exactly one call shows that the original handler is still attached and that Reset itself
    // sent no status message.
    EXPECT_EQ(statusMessages, 1);

    doc.Reset();
    EXPECT_EQ(doc.DocumentID(), firstID + 2);
}

TEST(DocumentState, EveryDocumentHasItsOwnID)
{
    TqzPDFDocument a;
    TqzExPDFDocument b;
    TqzCustomPDFDocument c;
    // The three classes share one counter. The differences of 1 rely on the declaration order
    // above, with no other document made in between.
    EXPECT_EQ(b.DocumentID(), a.DocumentID() + 1);
    EXPECT_EQ(c.DocumentID(), b.DocumentID() + 1);
}

// Returns a preset modal result and records how it was used, so a test can check how often it was
// shown and which documents it was given.
class FakeDialog : public TqzBaseDlg {
public:
    explicit FakeDialog(int result) : Result(result) {}
    void SetDocument(TqzCustomPDFDocument* document) override
    {
        // Null is recorded as well, which lets a test see the document being taken back.
        Documents.push_back(document);
    }
    int ShowModal() override
    {
        ++Shown;
        return Result;
    }
    int Result;
    int Shown = 0;
    std::vector<TqzCustomPDFDocument*> Documents;
};

TEST(DocumentState, ExecuteSetupDialog)
{
    TqzPDFDocument doc;
    // No dialog of its own: with ShowSetupDialog and no SetupDialog the result is OK.
    EXPECT_EQ(doc.ExecuteSetupDialog(), qz::mrOK);

    FakeDialog cancel(qz::mrCancel);
    // The dialog is passed as a plain pointer to a local object, so the test keeps ownership of
    // it.
    doc.SetSetupDialog(&cancel);
    EXPECT_EQ(doc.ExecuteSetupDialog(), qz::mrCancel);
    EXPECT_EQ(cancel.Shown, 1);
    // The dialog gets the document and gives it back.
    EXPECT_EQ(cancel.Documents, (std::vector<TqzCustomPDFDocument*>{&doc, nullptr}));

    doc.SetShowSetupDialog(false);
    // The dialog is still assigned and would answer mrCancel, so a result of mrOK with Shown still
    // at 1 proves that it was skipped.
    EXPECT_EQ(doc.ExecuteSetupDialog(), qz::mrOK);
    EXPECT_EQ(cancel.Shown, 1);
}

TEST(DocumentState, ReplacingDocInfoAndEMailInfo)
{
    TqzPDFDocument doc;
    auto info = std::make_unique<TqzPDFInfo>(&doc);
    // Kept because the move below empties the unique_ptr. Comparing addresses shows that the
    // document adopts this very object instead of copying its values.
    TqzPDFInfo* given = info.get();
    doc.SetDocInfo(std::move(info));
    EXPECT_EQ(doc.DocInfo(), given);

    auto mail = std::make_unique<TqzEMailInfo>();
    mail->Subject = "s";
    doc.SetEMailInfo(std::move(mail));
    EXPECT_EQ(doc.EMailInfo()->Subject, "s");
}

TEST(DocumentState, NestedUnexpectedObjectErrorIsADocumentError)
{
    try {
        // Caught through the base class by reference: if the nested type stopped deriving from
        // EPDFException, the exception would escape the handler and fail the test.
        throw TqzCustomPDFDocument::EUnexpectedObjectError();
    } catch (const EPDFException& e) {
        EXPECT_STREQ(e.what(), "Unexpected PDF object encountered");
    }
}

} // namespace
