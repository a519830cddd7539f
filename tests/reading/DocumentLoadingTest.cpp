// LoadFromFile: file names, input modes, reset between loads, events, failures, and real files.

#include "LoadedDocument.h"
#include "qzPDFCrypt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using qz::test::LoadPdf;
using qz::test::MinimalDocument;
using qz::test::TempFile;

namespace {

// Loads whole files from disk and checks what is left in the document: pages, state flags, events
// and the exact text of errors. Inputs are mostly built in memory and put in a temporary file; the
// rest are fixtures. Handlers set before the load answer the password question or record events.
// Several tests load twice into one document, because a load must start clean whether the one
// before it succeeded or failed.
std::string encryptedDocument()
{
    // /O and /U hold one byte each, far short of the 32 that a password check yields, so the empty
    // password does not open the file. The password tests rely on that.
    return MinimalDocument(1)
        .Object(4, "<< /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>")
        .Trailer("/Root 1 0 R /Encrypt 4 0 R")
        .Build();
}

TEST(LoadFromFile, ReadsThroughMemoryOrFileStreams)
{
    // The same checks run for both input modes, since the choice must not show in the result.
    for (bool useFileStreams : {false, true}) {
        auto document = LoadPdf(MinimalDocument(3).Build(), [&](TqzPDFDocument& d) { d.SetUseFileStreams(useFileStreams); });
        EXPECT_TRUE(document->IsLoaded());
        EXPECT_EQ(document->PageCount(), 3);
        EXPECT_FALSE(document->IsEncrypted());
        EXPECT_FALSE(document->HasLoader()) << "the loader and its reader live only while loading";
    }
}

TEST(LoadFromFile, OpensTheNameAsGivenAndAddsPdfOnlyWhenNoSuchFileExists)
{
    // The ".d" puts a dot into the path ahead of the file name, which a search for an extension
    // over the whole path would wrongly find.
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("brevlet-names-" + std::to_string(::getpid()) + ".d");
    std::filesystem::create_directories(directory);
    const std::string bytes = MinimalDocument(1).Build();
    // There is no file named "a", only "a.pdf", so the name without extension has to be completed.
    // "noext" exists exactly as asked for.
    for (const char* name : {"a.pdf", "b.txt", "noext"})
        std::ofstream(directory / name, std::ios::binary) << bytes;
    // Its content is no PDF, so choosing it over "noext" would make the load throw instead of
    // passing unnoticed.
    std::ofstream(directory / "noext.pdf") << "not the file asked for";

    TqzPDFDocument document(nullptr);
    // The "." of the directory name does not count as an extension.
    EXPECT_TRUE(document.LoadFromFile((directory / "a").string()));
    EXPECT_EQ(document.WorkFileName(), (directory / "a.pdf").string());
    EXPECT_TRUE(document.LoadFromFile((directory / "b.txt").string()));
    EXPECT_EQ(document.WorkFileName(), (directory / "b.txt").string());
    EXPECT_TRUE(document.LoadFromFile((directory / "noext").string()));
    // An existing file wins over the same name with ".pdf" added.
    EXPECT_EQ(document.WorkFileName(), (directory / "noext").string());
    // No such file exists, and the closing dot does not make the load fall back to "b.txt".
    EXPECT_THROW(document.LoadFromFile((directory / "b.").string()), EFOpenError);
    // The name that failed is kept as it was given.
    EXPECT_EQ(document.WorkFileName(), (directory / "b.").string());
    // The successful load just before leaves nothing behind: after the failure the document counts
    // as not loaded.
    EXPECT_FALSE(document.IsLoaded());
    // A folder is refused as one, even without an extension and beside a file of its name + ".pdf".
    std::filesystem::create_directory(directory / "a");
    try {
        document.LoadFromFile((directory / "a").string());
        FAIL() << "a folder was read";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "Cannot open file \"" + (directory / "a").string() + "\". Is a directory");
    }
    std::filesystem::remove_all(directory);
}

TEST(LoadFromFile, ErrorsAboutTheContentNameTheFileAndObjectAndEscapeItsBytes)
{
    struct Case {
        std::string bytes;
        std::string message;  // after the file's name
    };
    // The first case carries a terminal colour sequence, which would take effect if the message
    // were printed raw; control bytes and bytes above 127 must appear as \x and two hex digits.
    // The last one has no /Length and a misspelt endstream, and its generation 2 must appear
    // beside the object number.
    const Case cases[] = {
        {"\xe2\x80\x9cPDF\x1b[31m\nno objects\n", "Invalid PDF Header (\\xe2\\x80\\x9cPDF\\x1b)"},
        {MinimalDocument(1, "3.0").Build(), "Unsupported PDF Version (%PDF-3.0)"},
        {MinimalDocument(1)
             .Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
             .Object(4, "<< >>\nstream\nBT ET\nendstrem", 2)
             .Build(),
         "object 4 2: Missing PDF stream length"},
    };
    for (const Case& c : cases) {
        TempFile file(c.bytes);
        TqzPDFDocument document(nullptr);
        try {
            document.LoadFromFile(file.Path());
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Exception& error) {
            // The whole message is compared, so the quoted file name in front is part of what is
            // promised.
            EXPECT_EQ(error.Message(), "\"" + file.Path() + "\": " + c.message);
        }
    }
}

TEST(LoadFromFile, ASecondLoadStartsFromAnEmptyDocument)
{
    TempFile first(MinimalDocument(3).Build());
    TempFile second(MinimalDocument(1).Build());
    TqzPDFDocument document(nullptr);
    document.LoadFromFile(first.Path());
    // Kept as a number, because the second load gives the same document a new id.
    const int32_t firstID = document.DocumentID();
    // Touches a setting between the loads, so that the last check covers settings as well as pages
    // and objects.
    document.SetCompression(0, 3);
    document.LoadFromFile(second.Path());
    EXPECT_GT(document.DocumentID(), firstID);
    EXPECT_EQ(document.PageCount(), 1);
    // One page without further objects gives a store of one; the three pages of the first file
    // would otherwise still be in it.
    EXPECT_EQ(document.ObjectStore->Count(), 1);
    EXPECT_FALSE(document.Compression->Enabled);
}

TEST(LoadFromFile, RaisesItsEventsAroundTheStructureWalk)
{
    std::vector<std::string> events;
    LoadPdf(MinimalDocument(2).Build(), [&](TqzPDFDocument& document) {
        document.OnBeginRead = [&](TqzCustomPDFDocument*) { events.push_back("begin"); };
        document.OnEndRead = [&](TqzCustomPDFDocument*) { events.push_back("end"); };
        document.OnStatusMessage = [&](TqzCustomPDFDocument*, const std::string& message) {
            // rfind from position 0 tests only whether the message starts with this text. Other
            // status messages are passed over, so the test does not depend on them.
            if (message.rfind("Document read complete", 0) == 0)
                events.push_back(message);
        };
    });
    // The order counts: the page total is reported before the end event.
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "Document read complete. Pages read = 2", "end"}));
}

TEST(LoadFromFile, AWrongPasswordFailsClearly)
{
    TempFile file(encryptedDocument());
    TqzPDFDocument document(nullptr);
    try {
        // No password handler is set, so the empty password is the only one in play.
        document.LoadFromFile(file.Path());
        FAIL() << "the empty password opened a file it does not open";
    } catch (const EPasswordError& error) {
        // Unlike the errors about a file's content, this text has no file name in front.
        EXPECT_STREQ(error.what(), "Wrong password.");
    }
    EXPECT_FALSE(document.IsLoaded()) << "nothing was read that could be saved";
    // The document still says that the file was encrypted, so a caller can tell why nothing was
    // loaded.
    EXPECT_TRUE(document.IsEncrypted());
    EXPECT_FALSE(document.HasLoader());
}

// The /O and /U values of a revision 3 file whose trailer has no /ID: the identifier then
// enters the keys as no bytes at all.
class KeysWithoutFileId : public TqzBasePDFCrypt {
public:
    KeysWithoutFileId(std::string_view userPassword, std::string_view ownerPassword)
    {
        // The standard handler pads a password to 32 bytes, so even the empty one gives a full
        // block.
        const TqzKeyBlock paddedUser = PadPassword(userPassword);
        OwnerKey = paddedUser;
        // /O is the padded user password enciphered under a key made from the owner password. That
        // is how the owner password opens the file: it gives back the user password.
        CipherRounds(OwnerKey, OwnerKey.size(), OwnerCipherKey(PadPassword(ownerPassword)), false);
        // OwnerKey has to be finished first, since the standard's file key also depends on /O. The
        // four bytes are the permissions -4 with the lowest byte first, the same value as the /P
        // entry in the file below.
        UserKey = ComputeUserKey(ComputeFileKey(paddedUser, {0xFC, 0xFF, 0xFF, 0xFF}));
    }
};

std::string hexText(const TqzKeyBlock& block)
{
    // Hex digits keep the key bytes harmless to the parser; in a string in parentheses, a bracket
    // or backslash among them would need escaping.
    return "<" + BytesToHex(qz::BytesView(block.data(), block.size())) + ">";
}

TEST(LoadFromFile, AFileWithoutIdentifierOpensWithEitherPassword)
{
    const KeysWithoutFileId keys("", "owner");
    // /P must stay -4, /R 3 and the trailer without /ID: each of them enters the keys computed
    // above, and a change on one side only would make both passwords fail.
    TempFile file(MinimalDocument(1)
                      .Object(4, "<< /Filter /Standard /V 2 /R 3 /Length 128 /P -4 /O " + hexText(keys.OwnerKey) +
                                     " /U " + hexText(keys.UserKey) + " >>")
                      .Trailer("/Root 1 0 R /Encrypt 4 0 R")
                      .Build());
    for (const char* password : {"", "owner"}) {
        TqzPDFDocument document(nullptr);
        // The handler replaces the password it is given by reference; the other argument is left
        // alone, so the load carries on.
        document.OnPassword = [&](TqzCustomPDFDocument*, std::string& given, bool&) { given = password; };
        ASSERT_TRUE(document.LoadFromFile(file.Path())) << '"' << password << '"';
        // Both passwords open the file, but only the owner's gives owner rights.
        EXPECT_EQ(document.IsOwner(), std::string(password) == "owner");
    }
}

// Encryption that this reader cannot decrypt is named, even behind a version it does not read.
TEST(LoadFromFile, EncryptionThatCannotBeDecryptedIsNamed)
{
    // The first two cases pair a cipher with a key length it does not go with: AESV3 needs 256
    // bits where /V 4 gives 128, and V2 is RC4 where /V 5 gives 256. The next two have a filter
    // with an unknown method and a filter name missing from /CF. The others fail on the revision
    // or on the security handler itself.
    const struct {
        std::string Header, Dictionary, Message;
    } cases[] = {
        {"%PDF-1.6", "<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF >>",
         "Unsupported encryption: AES-256 data with a 128-bit key (/V 4 /R 4)."},
        {"%PDF-1.7", "<< /Filter /Standard /V 5 /R 6 /CF << /StdCF << /CFM /V2 >> >> /StrF /StdCF >>",
         "Unsupported encryption: RC4 data with a 256-bit key (/V 5 /R 6)."},
        {"%PDF-1.7", "<< /Filter /Standard /V 5 /R 6 /CF << /StdCF << /CFM /Custom >> >> /StmF /StdCF >>",
         "Unsupported encryption: crypt filter /StdCF uses /Custom."},
        {"%PDF-1.4", "<< /Filter /Standard /V 4 /R 4 /CF << /StdCF << /CFM /V2 >> >> /StmF /Other >>",
         "Unsupported encryption: crypt filter /Other is not defined."},
        {"%PDF-1.7", "<< /Filter /Standard /V 5 /R 7 >>", "Unsupported encryption: AES-256 (/V 5 /R 7)."},
        {"%PDF-1.4", "<< /Filter /Standard /V 2 /R 4 >>", "Unsupported encryption: RC4 at revision 4 (/V 2 /R 4)."},
        {"%PDF-1.6", "<< /Filter /Adobe.PubSec /V 4 /R 4 >>",
         "Unsupported encryption: security handler /Adobe.PubSec."},
    };
    for (const auto& c : cases) {
        // The dictionaries have no /O or /U, so the unsupported method has to be reported before
        // any password is checked.
        TempFile file(MinimalDocument(1)
                          .Header(c.Header)
                          .Object(4, c.Dictionary)
                          .Trailer("/Root 1 0 R /Encrypt 4 0 R")
                          .Build());
        TqzPDFDocument document(nullptr);
        try {
            document.LoadFromFile(file.Path());
            FAIL() << c.Dictionary;
        } catch (const Exception& error) {
            // The message names the file first, as for other errors about the content.
            EXPECT_EQ(error.what(), "\"" + file.Path() + "\": " + c.Message);
        }
    }
}

TEST(LoadFromFile, ADeclinedPasswordLeavesAnEmptyDocument)
{
    TempFile file(encryptedDocument());
    TqzPDFDocument document(nullptr);
    bool asked = false;
    document.OnPassword = [&](TqzCustomPDFDocument*, std::string& password, bool& carryOn) {
        // Without this flag, a load that returned false before asking would look the same as a
        // declined one.
        asked = true;
        // The handler is given an empty password to start from.
        EXPECT_EQ(password, "");
        // Declining is no error: the load returns false instead of throwing, unlike a wrong
        // password.
        carryOn = false;
    };
    EXPECT_FALSE(document.LoadFromFile(file.Path()));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(document.IsLoaded());
    EXPECT_EQ(document.PageCount(), 0);
    EXPECT_TRUE(document.IsEncrypted());
}

TEST(LoadFromFile, AFailedStructureWalkIsResetByTheNextLoad)
{
    // The page tree leads to an array where a page dictionary is needed, so the load fails after
    // the walk has begun, not at the header or the table.
    TempFile broken(MinimalDocument(1).Object(2, "<< /Type /Pages /Kids [3 0 R] >>").Object(3, "[1 2]").Build());
    TempFile good(MinimalDocument(2).Build());
    TqzPDFDocument document(nullptr);
    EXPECT_THROW(document.LoadFromFile(broken.Path()), Exception);
    EXPECT_FALSE(document.HasLoader());
    EXPECT_FALSE(document.IsLoaded());
    // The same document is used again, so anything left from the failed walk would disturb this
    // load or its page count.
    EXPECT_TRUE(document.LoadFromFile(good.Path()));
    EXPECT_EQ(document.PageCount(), 2);
}

// The file is read only while its load runs: asking for another password afterwards is refused
// clearly, and leaves the loaded document as it was.
TEST(LoadFromFile, OpenWithPasswordAfterTheLoadIsRefused)
{
    // One file is encrypted and one is not: the refusal has to come in both cases.
    for (const char* name : {"gs-rc4-r3-40.pdf", "gs-sample.pdf"}) {
        SCOPED_TRACE(name);
        TqzPDFDocument document(nullptr);
        document.OnPassword = [](TqzCustomPDFDocument*, std::string& password, bool&) { password = "user"; };
        ASSERT_TRUE(document.LoadFromFile(std::string(BREVLET_FIXTURES_DIR) + "/" + name));
        // Noted before the refused call, to show afterwards that the pages are unchanged.
        const int32_t pages = document.PageCount();
        try {
            // For the encrypted file this is the password that has just opened it, so the refusal
            // cannot come from a wrong password.
            document.OpenWithPassword("user");
            FAIL() << "a load that has ended was read again";
        } catch (const EPDFException& error) {
            EXPECT_STREQ(error.what(), "The file is no longer being read: load it again to open it with a password");
        }
        EXPECT_TRUE(document.IsLoaded());
        EXPECT_EQ(document.PageCount(), pages);
        // The refused call must not leave a new loader behind.
        EXPECT_FALSE(document.HasLoader());
    }
}

// Whether each loaded stream's data still borrows the bytes of the file it was read from.
std::vector<bool> streamsBorrowing(const TqzPDFDocument& document)
{
    std::vector<bool> borrowing;
    // Objects that are no streams are skipped, because KindCast gives null for them. A stream
    // without data counts as not borrowing.
    for (int32_t i = 0; i < document.ObjectStore->Count(); ++i)
        if (const auto* stream = qz::KindCast<TqzPDFStreamObject>(document.ObjectStore->Items(i)->Value.get()))
            borrowing.push_back(stream->Data && stream->Data->Owner() != nullptr);
    return borrowing;
}

TEST(LoadFromFile, PlainStreamsBorrowTheFilesBytesAndDecryptedOnesHaveTheirOwn)
{
    TqzPDFDocument document(nullptr);
    ASSERT_TRUE(document.LoadFromFile(std::string(BREVLET_FIXTURES_DIR) + "/gs-sample.pdf"));
    const std::vector<bool> plain = streamsBorrowing(document);
    // Without this check a file with no streams would pass, since two empty lists are equal.
    ASSERT_FALSE(plain.empty());
    // Compared with a list of the same length holding only true, so a single stream with its own
    // copy fails the test.
    EXPECT_EQ(plain, std::vector<bool>(plain.size(), true));

    // Set only now, because the first file opened without a password.
    document.OnPassword = [](TqzCustomPDFDocument*, std::string& password, bool&) { password = "user"; };
    ASSERT_TRUE(document.LoadFromFile(std::string(BREVLET_FIXTURES_DIR) + "/gs-rc4-r3-40.pdf"));
    const std::vector<bool> decrypted = streamsBorrowing(document);
    ASSERT_FALSE(decrypted.empty());
    // Here the expected list holds only false: each stream's data must be separate from the file.
    EXPECT_EQ(decrypted, std::vector<bool>(decrypted.size(), false)) << "decrypting never writes into the file's bytes";
}

// Files written by other producers (see tests/fixtures/README.md).
TEST(LoadFromFile, ReadsAGhostscriptFileWithOutlineAndLink)
{
    TqzPDFDocument document(nullptr);
    ASSERT_TRUE(document.LoadFromFile(std::string(BREVLET_FIXTURES_DIR) + "/gs-sample.pdf"));
    EXPECT_EQ(document.PageCount(), 3);
    // The outline is followed through this pointer below, so a missing one has to end the test
    // here.
    ASSERT_NE(document.OutlineRoot, nullptr);
    std::vector<std::string> titles;
    // Following Next stays on the top level; "(Figure detail)" is a child of the second item and
    // so is not among the titles.
    for (TqzPDFOutline* item = document.OutlineRoot->FirstChild.get(); item; item = item->Next.get())
        titles.push_back(qz::test::Describe(item->Dictionary()->Lookup("/Title")));
    EXPECT_EQ(titles, (std::vector<std::string>{"(Text page)", "(Figure)", "(Last page)"}));
    // The second of the three titles checked above, which is why Next can be followed from the
    // first child.
    TqzPDFOutline* figure = document.OutlineRoot->FirstChild->Next.get();
    EXPECT_TRUE(figure->Closed);
    // A closed item still has its children loaded; being closed only concerns how it is shown.
    ASSERT_NE(figure->FirstChild, nullptr);
    EXPECT_EQ(qz::test::Describe(figure->FirstChild->Dictionary()->Lookup("/Title")), "(Figure detail)");
    // The link annotation of the first page is kept.
    auto* annots = qz::test::PageDictionary(document, 0)->Lookup("/Annots");
    ASSERT_NE(annots, nullptr);
}

} // namespace
