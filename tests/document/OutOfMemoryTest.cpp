// Memory that runs out while a document is read or written is reported with the object being
// read or written. Each case runs in a child process whose address space is capped a little above
// what it uses already, on a file with a stream that decodes to far more than the cap.

#include <gtest/gtest.h>

#include "PdfBuilder.h"
#include "qzPDFDoc.h"

#include <zlib.h>

#include <array>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr size_t kDecodedSize = size_t{512} << 20;
constexpr rlim_t kHeadroom = rlim_t{128} << 20;

// kDecodedSize zero bytes as Flate data, compressed piece by piece.
std::string zeroBomb()
{
    z_stream z{};
    deflateInit(&z, Z_BEST_SPEED);
    const std::string zeros(size_t{1} << 20, '\0');
    std::string out;
    std::array<char, 1 << 16> buffer{};
    for (size_t fed = 0; fed <= kDecodedSize; fed += zeros.size()) {
        const bool last = fed == kDecodedSize;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// The bytes of the address space in use now.
rlim_t addressSpaceInUse()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// Loads file (and saves it with every stream decoded, when asked) in a child process with a
// capped address space; gives the message of the error it raised, or "no error".
std::string errorUnderMemoryCap(const std::string& file, bool save)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string message = "no error";
        const rlimit cap{addressSpaceInUse() + kHeadroom, RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &cap);
        try {
            TqzPDFDocument document(nullptr);
            TMemoryStream input(file);
            document.LoadFromStream(input);
            if (save) {
                document.EnableStreamDecoding();
                TMemoryStream output;
                document.SaveToStream(output);
            }
        } catch (const std::exception& error) {
            message = error.what();
        }
        const ssize_t written = ::write(pipeEnds[1], message.data(), message.size());
        ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string message;
    std::array<char, 256> buffer{};
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer.data(), buffer.size())) > 0;)
        message.append(buffer.data(), static_cast<size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return message;
}

TEST(OutOfMemory, TheMessageNamesTheObjectBeingReadOrWritten)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any cap leaves";
#endif
    const std::string bomb = zeroBomb();
    const std::string bombDictionary = "/Filter /FlateDecode";
    const struct {
        const char* name;
        std::string file;
        bool save;
        std::string message;
    } cases[] = {
        {"content stream decoded for the save",
         qz::test::PdfBuilder()
             .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
             .Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>")
             .Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
             .Stream(4, bombDictionary, bomb)
             .Trailer("/Root 1 0 R")
             .Build(),
         true, "Out of memory while writing object 4 0"},
        // Without its cross-reference data, the file is rebuilt from its objects, which opens the
        // object stream: its data goes to a temporary file, so memory does not run out.
        {"object stream opened while loading",
         qz::test::MinimalDocument().Stream(5, "/Type /ObjStm /N 1 /First 4 " + bombDictionary, bomb).NoStartXRef().Build(),
         false, "no error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorUnderMemoryCap(c.file, c.save), c.message) << c.name;
}

}  // namespace
