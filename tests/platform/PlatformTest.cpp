/*
 * Checks the platform layer: message formatting, checked casts, memory and file streams, mapped
 * files, located errors, code page conversion and number text. The stream tests turn on who owns
 * the bytes: a TMemoryStream either holds its own or borrows them from a TBorrowedBytes owner, and
 * it switches to its own copy at the first change. MapOrReadFile returns such a borrowing stream
 * where it can map the file. Tests that touch the disk write to their own temporary path and
 * remove it at the end.
 */
#include "CheckedCast.h"
#include "CodePage.h"
#include "Exception.h"
#include "MappedFile.h"
#include "NumberText.h"
#include "Streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The process ID in the name keeps test programs running at the same time apart. Within one
// process, each test has to pass a different name.
std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string(name) + "." + std::to_string(getpid())))
        .string();
}

TEST(FormatTest, FillsPlaceholdersInOrder)
{
    // Arguments arrive as text even for %d. A doubled percent sign gives one, and a placeholder
    // with no argument left stays as written.
    EXPECT_EQ(qz::Format("List index out of bounds (%d)", {"7"}), "List index out of bounds (7)");
    EXPECT_EQ(qz::Format("%s and %d, 100%%", {"a", "2"}), "a and 2, 100%");
    EXPECT_EQ(qz::Format("missing %s", {}), "missing %s");
    EXPECT_EQ(EListError(-1).Message(), "List index out of bounds (-1)");
}

TEST(CheckedCastTest, NullStaysNullAndWrongClassRaises)
{
    struct Base { virtual ~Base() = default; };
    struct Derived : Base {};
    struct Other : Base {};
    Derived derived;
    Other other;
    Base* none = nullptr;
    EXPECT_EQ(qz::CheckedCast<Derived>(none), nullptr);
    // Casting to Base* first hides the real class from the compiler, so the check has to happen at
    // run time.
    EXPECT_EQ(qz::CheckedCast<Derived>(static_cast<Base*>(&derived)), &derived);
    EXPECT_THROW(qz::CheckedCast<Derived>(static_cast<Base*>(&other)), EInvalidCast);
    EXPECT_STREQ(EInvalidCast().what(), "Invalid class typecast");
}

TEST(MemoryStreamTest, ReadsWritesAndSeeks)
{
    TMemoryStream stream;
    stream.WriteBuffer("hello", 5);
    EXPECT_EQ(stream.Size(), 5);
    // Moving past the end is allowed and does not change the size yet. The write at 8 then extends
    // the stream to 9 bytes and fills 5 to 7 with zeros.
    stream.SetPosition(8);
    stream.WriteBuffer("!", 1);
    EXPECT_EQ(stream.View(), std::string_view("hello\0\0\0!", 9));

    char buffer[16] = {};
    // Two bytes remain from position 7, so Read returns 2 of the 4 asked for, then 0 at the end.
    stream.SetPosition(7);
    EXPECT_EQ(stream.Read(buffer, 4), 2);
    EXPECT_EQ(stream.Read(buffer, 4), 0);
    stream.SetPosition(20);
    EXPECT_EQ(stream.Read(buffer, 1), 0);
    stream.SetPosition(0);
    // ReadBuffer demands the full count: 10 bytes from a stream of 9 raise, where Read would
    // return fewer.
    EXPECT_THROW(stream.ReadBuffer(buffer, 10), EStreamReadError);
    EXPECT_THROW(stream.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    EXPECT_EQ(stream.Seek(-1, TSeekOrigin::soEnd), 8);
}

TEST(MemoryStreamTest, TakeAndAssignMoveBytesWithoutCopying)
{
    TMemoryStream stream(std::string("abc"));
    // A position in the middle shows that TakeBytes hands over all the bytes, not just the rest,
    // and resets the position.
    stream.SetPosition(2);
    const std::string bytes = stream.TakeBytes();
    EXPECT_EQ(bytes, "abc");
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
    stream.Assign("xyz");
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.View(), "xyz");
}

// Borrowed bytes kept in a string, whose pages stay.
struct BorrowedString final : TBorrowedBytes {
    explicit BorrowedString(std::string bytes) : Bytes(std::move(bytes)) {}
    // A string's memory has no file to be read back from, so nothing may be dropped here.
    void ReleasePages(std::string_view) const override {}
    const std::string Bytes;
};

TEST(MemoryStreamTest, BorrowedBytesAreCopiedOnTheFirstChangeAndNeverWritten)
{
    const auto borrowed = std::make_shared<const BorrowedString>("abcdef");
    const std::shared_ptr<const TBorrowedBytes> owner = borrowed;
    const std::string* bytes = &borrowed->Bytes;
    using Change = void (*)(TMemoryStream&);
    // Each entry is one way to change a stream, with the content expected after it. The lambdas
    // capture nothing, which lets them convert to the plain function pointer Change.
    const std::vector<std::pair<Change, std::string>> changes = {
        {[](TMemoryStream& s) { s.WriteBuffer("XY", 2); }, "XYcdef"},
        {[](TMemoryStream& s) { s.Memory()[1] = 'Q'; }, "aQcdef"},
        {[](TMemoryStream& s) { s.SetSize(3); }, "abc"},
        {[](TMemoryStream& s) { s.Assign(s.TakeBytes() + "!"); }, "abcdef!"},
    };
    for (const auto& [change, expected] : changes) {
        TMemoryStream stream(std::string_view(*bytes).substr(0, 6), owner);
        EXPECT_EQ(stream.Owner(), owner);
        // The const overload is needed to look without touching: the non-const Memory allows
        // writing, so calling it already makes the copy.
        EXPECT_EQ(std::as_const(stream).Memory(), bytes->data()) << "not yet copied";
        change(stream);
        EXPECT_EQ(stream.View(), expected);
        // Once the stream has its own copy it lets go of the owner, and the borrowed string must
        // still read as before.
        EXPECT_EQ(stream.Owner(), nullptr);
        EXPECT_EQ(*bytes, "abcdef");
    }
    TMemoryStream stream(std::string_view(*bytes).substr(2, 3), owner);
    char read[3] = {};
    // Five bytes are asked for, but the borrowed view covers only the three from offset 2, so Read
    // stops there.
    EXPECT_EQ(stream.Read(read, 5), 3);
    EXPECT_EQ(std::string(read, 3), "cde");
    EXPECT_EQ(stream.View().data(), bytes->data() + 2) << "reading does not copy";
}

TEST(MappedFileTest, MapsAFileThatOutlivesItsNameAndReadsWhatCannotBeMapped)
{
    const std::string path = TempPath("brevlet-mapped");
    TMemoryStream(std::string("old bytes")).SaveToFile(path);
    std::unique_ptr<TMemoryStream> mapped = qz::MapOrReadFile(path);
    EXPECT_NE(mapped->Owner(), nullptr);
    const std::string replacement = path + ".new";
    TMemoryStream(std::string("new")).SaveToFile(replacement);
    // Renaming puts a different file under the name and leaves the mapped one as it was. Rewriting
    // the file in place would change the very bytes that are mapped.
    ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
    EXPECT_EQ(mapped->View(), "old bytes") << "the mapping keeps the file it was made of";

    // A mapping cannot have length zero, so an empty file gives an ordinary stream without an
    // owner.
    TMemoryStream().SaveToFile(path);
    std::unique_ptr<TMemoryStream> empty = qz::MapOrReadFile(path);
    EXPECT_EQ(empty->Owner(), nullptr);
    EXPECT_EQ(empty->Length(), 0);
    std::remove(path.c_str());
    EXPECT_THROW(qz::MapOrReadFile(path), EFOpenError);
}

// Pages handed back come back from the file as they were; a range the mapping does not hold is
// left alone, as its memory has no file to come back from. Ranges of a megabyte or more are
// handed back; smaller ones stay.
TEST(MappedFileTest, ReleasedPagesReadBackFromTheFile)
{
    const std::string path = TempPath("brevlet-released");
    std::string bytes((size_t{1} << 21) + 123, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    TMemoryStream(bytes).SaveToFile(path);
    std::unique_ptr<TMemoryStream> mapped = qz::MapOrReadFile(path);
    ASSERT_NE(mapped->Owner(), nullptr);
    ASSERT_EQ(mapped->View(), bytes);
    mapped->ReleaseBorrowedPages();
    EXPECT_EQ(mapped->View(), bytes);
    // Starts 100 bytes in, off a page boundary, so the range covers its first and last pages only
    // in part. The bytes around it must survive too.
    mapped->Owner()->ReleasePages(mapped->View().substr(100, (size_t{1} << 20) + 3 * 4096));
    // At 12288 bytes this range is below the megabyte limit.
    mapped->Owner()->ReleasePages(mapped->View().substr(100, 3 * 4096));
    EXPECT_EQ(mapped->View(), bytes);

    // Equal bytes at another address: whether a range belongs to the mapping depends on where it
    // lies, not on its content.
    const std::string heap = bytes;
    mapped->Owner()->ReleasePages(heap);
    EXPECT_EQ(heap, bytes);
    std::remove(path.c_str());
}

TEST(FileStreamTest, RoundTripsThroughDisk)
{
    const std::string path = TempPath("brevlet-platform");
    {
        TMemoryStream source(std::string(3'000'000, 'x'));
        source.SaveToFile(path);
    }
    TMemoryStream loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Size(), 3'000'000);
    EXPECT_EQ(loaded.View(), std::string(3'000'000, 'x'));
    std::remove(path.c_str());
}

TEST(FileStreamTest, OpenAndCreateErrorsNameTheFile)
{
    try {
        TFileStream missing("/nonexistent/brevlet.pdf", TFileMode::fmOpenRead);
        FAIL() << "expected EFOpenError";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "Cannot open file \"/nonexistent/brevlet.pdf\". No such file or directory");
    }
    EXPECT_THROW(TFileStream("/nonexistent/out.pdf", TFileMode::fmCreate), EFCreateError);
    try {
        // Linux lets a directory be opened for reading, so a successful open alone does not prove
        // that the path is a file.
        TFileStream folder("/tmp", TFileMode::fmOpenRead);
        FAIL() << "expected EFOpenError";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "Cannot open file \"/tmp\". Is a directory");
    }
}

TEST(ExceptionTest, AnErrorInAFileNamesTheFileAndPlaceOnceAndEscapesItsBytes)
{
    Exception error("Invalid PDF Header (\xe2\x80\x9c\x1b[31m\\)");
    EXPECT_EQ(error.Message(), "Invalid PDF Header (\xe2\x80\x9c\x1b[31m\\)") << "unlocated messages stay as raised";
    // The first place and the first file name win. An error passes the innermost object first on
    // its way out, so later calls from outer ones must not replace it.
    error.SetPlace("object 7 0");
    error.SetPlace("object 3 0");  // an outer object read this one
    error.SetFileName("in\n\x1b.pdf");
    error.SetFileName("other.pdf");
    // Once a file is named, bytes outside printable ASCII are written as \x and two hex digits, in
    // the name and the message alike. Backslashes stay single.
    EXPECT_STREQ(error.what(), "\"in\\x0a\\x1b.pdf\": object 7 0: Invalid PDF Header (\\xe2\\x80\\x9c\\x1b[31m\\)");
    // The explicit length of 6 keeps the zero byte, which would otherwise end the literal.
    EXPECT_EQ(qz::PrintableText(std::string("a\0\x7f~ \n", 6)), "a\\x00\\x7f~ \\x0a");
}

TEST(CodePageTest, ConvertsBothWays)
{
    // 0x80 and 0x9f map to characters far from their byte values, the euro sign and U+0178. 0x81
    // has no character in the code page and passes through as U+0081, so it survives the way back.
    const std::string bytes = "A\x80\x9f\xe9\x81";
    const std::u16string wide = qz::Cp1252ToWide(bytes);
    EXPECT_EQ(wide, (std::u16string{u'A', 0x20AC, 0x0178, 0x00E9, 0x0081}));
    EXPECT_EQ(qz::WideToCp1252(wide), bytes);
    EXPECT_EQ(qz::WideToCp1252(u"\u4e2d"), "?");
}

TEST(CodePageTest, UpperCasesLettersOfTheCodePage)
{
    EXPECT_EQ(qz::UpperCaseCp1252("startxref"), "STARTXREF");
    // Subtracting 0x20 would not do: 0xff pairs with 0x9f and 0x9a with 0x8a. The division sign
    // 0xf7, 0xdf and 0xb5 have no capital in this code page and stay.
    EXPECT_EQ(qz::UpperCaseCp1252("\xe9\xff\x9a\xf7\xdf\xb5"), "\xc9\x9f\x8a\xf7\xdf\xb5");
}

TEST(NumberTextTest, ParsesIntegersStrictly)
{
    struct Case { const char* text; bool ok; int64_t value; };
    // Stricter than TryParseInteger, which accepts leading blanks. The last entry has 20 digits,
    // more than 64 bits can hold.
    const Case cases[] = {
        {"0", true, 0}, {"-17", true, -17}, {"+5", true, 5}, {"", false, 0}, {"-", false, 0},
        {"12a", false, 0}, {" 1", false, 0}, {"++1", false, 0}, {"+-5", false, 0}, {"-+5", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        int64_t value = 0;
        EXPECT_EQ(qz::TryStrToInt64(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    EXPECT_EQ(qz::StrToInt("-2147483648"), INT32_MIN);
    try {
        // One past the 32-bit maximum raises, and the message quotes the text as given.
        qz::StrToInt("2147483648");
        FAIL();
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), "'2147483648' is not a valid integer value");
    }
}

TEST(NumberTextTest, ParsesRealsWithADotWhateverTheLocale)
{
    double value = 0;
    ASSERT_TRUE(qz::TryStrToFloat("-1.5", value));
    EXPECT_EQ(value, -1.5);
    ASSERT_TRUE(qz::TryStrToFloat(".5", value));
    EXPECT_EQ(value, 0.5);
    EXPECT_FALSE(qz::TryStrToFloat("1,5", value));
    EXPECT_FALSE(qz::TryStrToFloat("", value));
    EXPECT_FALSE(qz::TryStrToFloat("+-1", value));
    ASSERT_TRUE(qz::TryStrToFloat("+.5", value));
    EXPECT_EQ(value, 0.5);
}

TEST(NumberTextTest, WritesSavedMegabytesAsASignedChange)
{
    // The sign shows the change in size, so bytes saved get a minus and growth gets a plus; zero
    // counts as saved. A megabyte is 1,000,000 bytes, and 1.25 comes out as 1.2, not 1.3.
    const std::pair<int64_t, std::string> cases[] = {
        {11'200'000, "-11.2 MB"}, {0, "-0.0 MB"}, {49'999, "-0.0 MB"}, {-300'000, "+0.3 MB"}, {1'250'000, "-1.2 MB"}};
    for (const auto& [saved, text] : cases)
        EXPECT_EQ(qz::SavedMegabytesText(saved), text) << saved;
}

TEST(NumberTextTest, ConvertsUtf16ToUtf8)
{
    // The characters take one, two, three and four bytes. The last is a surrogate pair in UTF-16
    // and has to be joined into one code point before it is encoded.
    EXPECT_EQ(qz::Utf16ToUtf8(u"A\u00e9\u20ac\U0001F600"), "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

}  // namespace
