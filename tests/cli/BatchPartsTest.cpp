// The pieces of a run over many files that need no PDF: JSON text, output names, the share of
// threads.

#include "BatchRun.h"
#include "qzRunInputs.h"
#include "JsonText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using qz::cli::JsonString;
using qz::OutputNameFor;
using qz::cli::ShareThreads;
using qz::cli::TJsonObject;

namespace {

TEST(JsonString, EscapesWhatJsonRequiresAndKeepsEveryLineValid)
{
    const struct {
        std::string Bytes;
        std::string Json;
    } cases[] = {
        {"plain.pdf", "\"plain.pdf\""},
        {"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
        {"line\nbreak\ttab\r\x1b[31m\x7f", "\"line\\nbreak\\ttab\\u000d\\u001b[31m\\u007f\""},
        {std::string("nul\0byte", 8), "\"nul\\u0000byte\""},
        // UTF-8 passes as it is, up to four bytes.
        {"\xc3\x9c" "ber \xe2\x82\xac \xf0\x9f\x93\x84", "\"\xc3\x9c" "ber \xe2\x82\xac \xf0\x9f\x93\x84\""},
        // A byte outside valid UTF-8 becomes U+FFFD: Latin-1, a cut sequence, an overlong form,
        // a surrogate, a code point past U+10FFFF.
        {"caf\xe9", "\"caf\xef\xbf\xbd\""},
        {"\xe2\x82", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonString(c.Bytes), c.Json) << c.Json;
}

TEST(JsonObject, WritesMembersInOrderWithNullForWhatIsAbsent)
{
    TJsonObject inner;
    inner.Add("method", "AES-256");
    TJsonObject object;
    object.Add("input", "a.pdf")
        .Add("bytes_in", int64_t{42})
        .Add("pages", std::optional<int64_t>())
        .Add("seconds", 0.5)
        .Add("outline", false)
        .Add("encryption", inner)
        .Add("warnings", std::vector<std::string>{"a", "b"})
        .Append(TJsonObject().Add("objects", int64_t{7}));
    EXPECT_EQ(object.Text(), "{\"input\": \"a.pdf\", \"bytes_in\": 42, \"pages\": null, \"seconds\": 0.500, "
                             "\"outline\": false, \"encryption\": {\"method\": \"AES-256\"}, \"warnings\": [\"a\", \"b\"], \"objects\": 7}");
}

TEST(OutputNameFor, PutsTheSuffixBeforeTheExtension)
{
    const struct {
        std::string Folder, Relative, Suffix, Name;
    } cases[] = {
        {"out", "a.pdf", "", "out/a.pdf"},
        {"out/", "sub/a.PDF", "-small", "out/sub/a-small.PDF"},
        {"out", "scan", "", "out/scan.pdf"},
        {"out", "notes.txt", "-x", "out/notes.txt-x.pdf"},
        {"/", ".pdf", "s", "/s.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputNameFor(c.Folder, c.Relative, c.Suffix), c.Name) << c.Relative;
}

TEST(ShareThreads, KeepsEveryCoreBusyWithoutMoreThreadsThanCores)
{
    const struct {
        unsigned Requested, Cores;
        size_t Jobs;
        unsigned Files;
        size_t SaveWorkers;
    } cases[] = {
        {0, 8, 100, 8, 1},   // by default a file a core
        {2, 8, 100, 2, 4},   // fewer files at once: each save gets more workers
        {3, 8, 100, 3, 2},
        {0, 8, 1, 1, 8},     // one file has every core
        {16, 2, 100, 16, 1}, // more jobs than cores: asked for, each save on its own thread
        {0, 0, 5, 1, 1},     // the number of cores unknown
        {4, 4, 0, 1, 4},
    };
    for (const auto& c : cases) {
        const auto share = ShareThreads(c.Requested, c.Cores, c.Jobs);
        EXPECT_EQ(share.Files, c.Files) << c.Requested << " " << c.Cores << " " << c.Jobs;
        EXPECT_EQ(share.SaveWorkers, c.SaveWorkers) << c.Requested << " " << c.Cores << " " << c.Jobs;
    }
}

}  // namespace
