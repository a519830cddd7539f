// Encrypted saves: the encryption dictionary and file identifier at the end of the file, and
// every string and stream read back as it was, through the reader's own decryption.

#include <gtest/gtest.h>

#include "WriterTestSupport.h"
#include "qzPDFInfo.h"
#include "qzUtils.h"

#include <regex>
#include <string>

namespace {

using qz::test::ReadWholeFile;
using qz::test::TempDirectory;
using qz::test::WriterDocument;

// Texts that an 8-bit code page cannot hold and bytes that are not text at all.
constexpr const char* kChineseTitle = "\xFE\xFF\x4E\x2D\x65\x87";
constexpr const char* kBinaryBytes = "\x80\x81\xFF(\\";

void buildDocument(WriterDocument& doc)
{
    doc.Pages.push_back(doc.Register(
        7, "<< /Type /Page /MediaBox [ 0 0 10 10 ] /Contents 8 0 R /Title <FEFF4E2D6587> /Data (\\200\\201\\377\\(\\\\) >>"));
    doc.RegisterStream(8, "<< /Length 3 >>", "abc");
}

// The bytes of a string, whichever form it was written in.
std::string stringBytes(const TqzPDFDictObject& dict, std::string_view key)
{
    const auto* value = qz::KindCast<TqzPDFStringObject>(dict.Lookup(key));
    if (value == nullptr)
        return "(missing)";
    return value->IsHex ? HexToBytes(value->Contents()) : value->Contents();
}

struct LevelCase {
    TqzPDFEncryptionLevel Level;
    std::string KeyValues;  // a pattern of the key values as written
    std::string Entries;    // /V, /R and /Length as written, and a pattern of the crypt filters
};

const std::string kKeyValues = "/O <[0-9A-F]{64}>\r\n/U <[0-9A-F]{64}>\r\n";
const std::string kKeyValues256 = "/O <[0-9A-F]{96}>\r\n/U <[0-9A-F]{96}>\r\n/OE <[0-9A-F]{64}>\r\n"
                                  "/UE <[0-9A-F]{64}>\r\n/Perms <[0-9A-F]{32}>\r\n";
const std::string kCryptFilters = "/CF <<[^]*/CFM /AESV[23][^]*>>\r\n/StmF /StdCF\r\n/StrF /StdCF\r\n";

// The document of buildDocument saved encrypted at level, packed or not, compressed or not.
void saveEncrypted(const std::string& path, TqzPDFEncryptionLevel level, bool packed,
                   const std::string& userPassword = "user", bool compressed = false)
{
    WriterDocument doc;
    buildDocument(doc);
    if (compressed) {
        doc.EnableStreamDecoding();
        doc.SetCompression(0, 3);
    }
    doc.SetObjectStreams(packed);
    TqzPDFEncryptionSettings& settings = *doc.Encryption();
    settings.SetEnabled(true);
    settings.SetLevel(level);
    settings.SetUserPassword(userPassword);
    settings.SetOwnerPassword("owner");
    doc.SaveToFile(path);
}

// Every string and stream of buildDocument comes back through either password.
void expectReadsBackWhole(const std::string& path)
{
    for (const char* password : {"user", "owner"}) {
        TqzPDFDocument reread(nullptr);
        reread.OnPassword = [&](TqzCustomPDFDocument*, std::string& given, bool&) { given = password; };
        ASSERT_TRUE(reread.LoadFromFile(path)) << password;
        EXPECT_EQ(reread.IsOwner(), std::string(password) == "owner");
        const auto& page = *qz::KindCast<TqzPDFDictObject>(reread.Pages.at(0)->Value.get());
        EXPECT_EQ(stringBytes(page, "/Title"), kChineseTitle);
        EXPECT_EQ(stringBytes(page, "/Data"), kBinaryBytes);
        EXPECT_EQ(reread.DocInfo()->Producer(), u"Quorvane Parchwise V2.02");
        const auto* contents = reread.ObjectStore->Dereference(page.Lookup("/Contents"));
        const auto* stream = qz::KindCast<TqzPDFStreamObject>(contents);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->Data->View(), "abc");
    }
}

class EncryptedSave : public testing::TestWithParam<LevelCase> {};

TEST_P(EncryptedSave, EndsWithTheEncryptionDictionaryAndReadsBackWhole)
{
    TempDirectory dir;
    const std::string path = (dir / "out.pdf").string();
    saveEncrypted(path, GetParam().Level, false);
    const std::string file = ReadWholeFile(path);

    // Catalog, information, page tree, page, content: the dictionary is object 6.
    const std::regex dictionary("\r\n6 0 obj\r\n<<\r\n/Filter /Standard\r\n" + GetParam().KeyValues + "/P -4\r\n" +
                                GetParam().Entries + ">>\r\nendobj\r\n");
    EXPECT_TRUE(std::regex_search(file, dictionary)) << file.substr(file.rfind("endobj", file.find("xref")) - 400);
    std::smatch trailer;
    ASSERT_TRUE(std::regex_search(file, trailer, std::regex("/Size 7\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n"
                                                             "/ID \\[ <([0-9A-F]{32})> <([0-9A-F]{32})> \\]\r\n"
                                                             "/Encrypt 6 0 R\r\n>>")));
    EXPECT_EQ(trailer[1], trailer[2]);
    EXPECT_EQ(file.find("abc"), std::string::npos) << "the content stream is encrypted";
    expectReadsBackWhole(path);
}

// Packed, the object stream is encrypted as a whole and the strings in it are not encrypted
// again; the encryption dictionary stays a plain object that the cross-reference stream names.
TEST_P(EncryptedSave, PackedOutputEncryptsTheObjectStreamAndReadsBackWhole)
{
    TempDirectory dir;
    const std::string path = (dir / "packed.pdf").string();
    saveEncrypted(path, GetParam().Level, true);
    const std::string file = ReadWholeFile(path);

    // Catalog, information, page tree and page are packed; the content is object 5, the object
    // stream 6, the encryption dictionary 7 and the cross-reference stream 8. Lines end in LF.
    const auto packedLines = [](std::string text) {
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
            text.erase(at, 1);
        return text;
    };
    EXPECT_EQ(file.find("abc"), std::string::npos) << "the content stream is encrypted";
    EXPECT_EQ(file.find("/Catalog"), std::string::npos) << "the object stream is encrypted";
    EXPECT_NE(file.find("\n6 0 obj\n<<\n/Type /ObjStm\n/N 4\n"), std::string::npos);
    const std::regex dictionary(packedLines("\n7 0 obj\n<<\n/Filter /Standard\n" + GetParam().KeyValues + "/P -4\n" +
                                            GetParam().Entries + ">>\nendobj\n"));
    EXPECT_TRUE(std::regex_search(file, dictionary));
    EXPECT_TRUE(std::regex_search(file, std::regex("\n8 0 obj\n<<\n/Type /XRef\n[^]*"
                                                   "/ID \\[ <[0-9A-F]{32}> <[0-9A-F]{32}> \\]\n"
                                                   "/Encrypt 7 0 R\n")));
    expectReadsBackWhole(path);
}

// Deflated, the three bytes of the content would grow (though less than encryption grows them):
// the sizes compared are those before encryption, and the bytes kept are encrypted as usual.
TEST_P(EncryptedSave, CompressingKeepsTheBytesOfAStreamItWouldGrowAndEncryptsThem)
{
    TempDirectory dir;
    const std::string path = (dir / "compressed.pdf").string();
    saveEncrypted(path, GetParam().Level, false, "user", true);
    EXPECT_EQ(ReadWholeFile(path).find("abc"), std::string::npos) << "the content stream is encrypted";
    expectReadsBackWhole(path);
}

INSTANTIATE_TEST_SUITE_P(Levels, EncryptedSave,
                         testing::Values(LevelCase{el40bit, kKeyValues, "/V 1\r\n/R 2\r\n/Length 40\r\n"},
                                         LevelCase{el128bit, kKeyValues, "/V 2\r\n/R 3\r\n/Length 128\r\n"},
                                         LevelCase{el128bitAES, kKeyValues,
                                                   "/V 4\r\n/R 4\r\n/Length 128\r\n" + kCryptFilters},
                                         LevelCase{el256bitAES, kKeyValues256,
                                                   "/V 5\r\n/R 6\r\n/Length 256\r\n" + kCryptFilters},
                                         LevelCase{el256bitAESRevision5, kKeyValues256,
                                                   "/V 5\r\n/R 5\r\n/Length 256\r\n" + kCryptFilters}));

// A typed password reaches the 256-bit revisions as UTF-8 and the older ones as 8-bit text,
// each the bytes the file was encrypted with.
TEST(EncryptedOpen, TypedPasswordsBecomeTheBytesOfTheFilesRevision)
{
    const struct {
        TqzPDFEncryptionLevel Level;
        std::u16string Typed;
        std::string Bytes;
    } cases[] = {
        {el128bit, u"Grüße", "Gr\xFC\xDF" "e"},
        {el128bitAES, u"Grüße", "Gr\xFC\xDF" "e"},
        {el256bitAESRevision5, u"Grüße-密码", "Gr\xC3\xBC\xC3\x9F" "e-\xE5\xAF\x86\xE7\xA0\x81"},
        {el256bitAES, u"Grüße-密码-🔑", "Gr\xC3\xBC\xC3\x9F" "e-\xE5\xAF\x86\xE7\xA0\x81-\xF0\x9F\x94\x91"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Level));
        TempDirectory dir;
        const std::string path = (dir / "out.pdf").string();
        saveEncrypted(path, c.Level, false, c.Bytes);

        TqzPDFDocument reread(nullptr);
        std::string given;
        reread.OnPassword = [&](TqzCustomPDFDocument* sender, std::string& password, bool&) {
            password = given = sender->PasswordBytes(c.Typed);
        };
        EXPECT_TRUE(reread.LoadFromFile(path));
        EXPECT_EQ(given, c.Bytes);
        EXPECT_FALSE(reread.IsOwner());
    }
}

}  // namespace
