// Files whose streams decode to far more than the memory a run is allowed: every filter, a chain,
// a predictor, encrypted and RunLength output, many streams at once and object streams. Each run
// of brevlet-cli happens in a child whose address space is capped well below what holding one
// decoded stream would take, so a path that holds a stream whole fails here.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "PdfBuilder.h"
#include "StreamEncoders.h"

namespace {

namespace fs = std::filesystem;

const std::string kCli = BREVLET_CLI_PATH;
// Each stream decodes to this many bytes: several times what a run may hold besides its input.
constexpr size_t kBombBytes = size_t{384} << 20;
// The address space of a run: the program with its libraries, threads and heaps take about
// 150 MB of it before it reads anything; the rest is what the data may use above the input.
constexpr rlim_t kAddressSpace = rlim_t{320} << 20;

// zlib data at the fastest level, made from bytes fed in pieces.
class PieceDeflater {
public:
    PieceDeflater() { deflateInit(&FZ, Z_BEST_SPEED); }
    ~PieceDeflater() { deflateEnd(&FZ); }
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    // The next bytes; last ends the data.
    void Feed(std::string_view bytes, bool last)
    {
        FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        FZ.avail_in = static_cast<uInt>(bytes.size());
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            FZ.next_out = reinterpret_cast<Bytef*>(FPiece);
            FZ.avail_out = sizeof FPiece;
            rc = deflate(&FZ, flush);
            FOut.append(FPiece, sizeof FPiece - FZ.avail_out);
        } while (FZ.avail_out == 0 || (last && rc != Z_STREAM_END));
    }
    std::string Take() { return std::move(FOut); }

private:
    z_stream FZ{};
    char FPiece[1 << 16];
    std::string FOut;
};

// zlib data of count copies of unit, made in pieces.
std::string deflateRepeated(const std::string& unit, size_t count)
{
    std::string block;
    while (block.size() < (size_t{1} << 20))
        block += unit;
    const size_t unitsPerBlock = block.size() / unit.size();
    PieceDeflater deflater;
    size_t left = count;
    do {
        const size_t units = std::min(left, unitsPerBlock);
        left -= units;
        deflater.Feed(std::string_view(block).substr(0, units * unit.size()), left == 0);
    } while (left > 0);
    return deflater.Take();
}

// LZW codes for a run of zero bytes: after each clear code, codes of one, two, three ... zeros,
// the last one as long as what is left.
std::string lzwZeros(size_t count)
{
    std::string out;
    uint32_t bits = 0;
    int held = 0;
    int width = 9;
    auto put = [&](int code) {
        bits = (bits << width) | static_cast<uint32_t>(code);
        held += width;
        while (held >= 8) {
            held -= 8;
            out += static_cast<char>(bits >> held);
        }
    };
    int next = 258;
    size_t length = 0;  // of the last code, 0 right after a clear
    put(256);
    while (count > 0) {
        const size_t wanted = std::min(length + 1, count);
        put(wanted == 1 ? 0 : static_cast<int>(256 + wanted));
        count -= wanted;
        if (length > 0)
            ++next;  // the reader adds the previous string and a zero
        length = wanted;
        if (next + 1 >= (1 << width) && width < 12)
            ++width;
        if (next >= 4000) {
            put(256);
            width = 9;
            next = 258;
            length = 0;
        }
    }
    put(257);
    if (held > 0)
        out += static_cast<char>(bits << (8 - held));
    return out;
}

// Repeat runs of 128 zero bytes, and one for what is left.
std::string runLengthZeros(size_t count)
{
    std::string runs;
    runs.reserve(count / 64 + 3);
    for (; count >= 128; count -= 128)
        runs += std::string("\x81\0", 2);
    if (count > 0)
        runs += std::string(1, static_cast<char>(257 - count)) + std::string(1, '\0');
    return runs + "\x80";
}

// A one-page document whose page content is each of streams (dictionary entries, data).
std::string documentWith(const std::vector<std::pair<std::string, std::string>>& streams)
{
    qz::test::PdfBuilder pdf;
    std::string contents;
    for (size_t i = 0; i < streams.size(); ++i)
        contents += std::to_string(4 + i) + " 0 R ";
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /MediaBox [0 0 612 792] /Contents [" + contents + "] >>");
    for (size_t i = 0; i < streams.size(); ++i)
        pdf.Stream(static_cast<int>(4 + i), streams[i].first, streams[i].second);
    return pdf.Trailer("/Root 1 0 R").Build();
}

// zlib data of text followed by zero bytes up to size, made in pieces.
std::string deflatePadded(const std::string& text, size_t size)
{
    const std::string zeros(size_t{1} << 20, '\0');
    PieceDeflater deflater;
    deflater.Feed(text, false);
    for (size_t left = size - text.size(); left > 0;) {
        const size_t now = std::min(left, zeros.size());
        left -= now;
        deflater.Feed(std::string_view(zeros).substr(0, now), left == 0);
    }
    return deflater.Take();
}

// Four object streams that each decode to kBombBytes: their objects first, zero bytes after.
// The catalog, in the first, reaches the objects of the other three.
std::string objectStreamDocument()
{
    struct Packed {
        int StreamNumber;
        std::vector<std::pair<int, std::string>> Objects;
    };
    const Packed streams[] = {
        {3, {{1, "<< /Type /Catalog /Pages 2 0 R /Extra [5 0 R 6 0 R 7 0 R] >>"},
             {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}},
        {4, {{5, "(second)"}}},
        {8, {{6, "(third)"}}},
        {9, {{7, "(fourth)"}}},
    };
    constexpr int kXRefNumber = 10;
    std::vector<std::pair<int, int64_t>> entries(kXRefNumber + 1, {0, 0});  // type and field 2
    std::vector<int> indexes(kXRefNumber + 1, 0);
    std::string file = "%PDF-1.5\n";
    for (const Packed& stream : streams) {
        std::string header;
        std::string objects;
        for (size_t k = 0; k < stream.Objects.size(); ++k) {
            const auto& [number, body] = stream.Objects[k];
            header += std::to_string(number) + " " + std::to_string(objects.size()) + " ";
            objects += body + "\n";
            entries[static_cast<size_t>(number)] = {2, stream.StreamNumber};
            indexes[static_cast<size_t>(number)] = static_cast<int>(k);
        }
        const std::string data = deflatePadded(header + objects, kBombBytes);
        entries[static_cast<size_t>(stream.StreamNumber)] = {1, static_cast<int64_t>(file.size())};
        file += std::to_string(stream.StreamNumber) + " 0 obj\n<< /Type /ObjStm /N " +
                std::to_string(stream.Objects.size()) + " /First " + std::to_string(header.size()) +
                " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                "\nendstream\nendobj\n";
    }
    entries[kXRefNumber] = {1, static_cast<int64_t>(file.size())};
    std::string rows;
    for (int n = 0; n <= kXRefNumber; ++n) {
        const auto [type, second] = entries[static_cast<size_t>(n)];
        const int third = n == 0 ? 65535 : indexes[static_cast<size_t>(n)];
        rows += static_cast<char>(type);
        for (int i = 3; i >= 0; --i)
            rows += static_cast<char>(second >> (8 * i));
        rows += static_cast<char>(third >> 8);
        rows += static_cast<char>(third);
    }
    file += std::to_string(kXRefNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(kXRefNumber + 1) +
            " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows +
            "\nendstream\nendobj\nstartxref\n" + std::to_string(entries[kXRefNumber].second) + "\n%%EOF\n";
    return file;
}

struct Outcome {
    int ExitCode = -1;
    std::string Output;
};

// brevlet-cli with arguments, in a child whose address space is capped.
Outcome runCapped(const std::vector<std::string>& arguments, const fs::path& log)
{
    const pid_t child = fork();
    if (child == 0) {
        const rlimit cap{kAddressSpace, kAddressSpace};
        setrlimit(RLIMIT_AS, &cap);
        std::FILE* out = std::freopen(log.c_str(), "w", stdout);
        if (out == nullptr || dup2(fileno(stdout), STDERR_FILENO) < 0)
            _exit(126);
        std::vector<char*> argv{const_cast<char*>(kCli.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(kCli.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome outcome;
    outcome.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(log);
    outcome.Output.assign(std::istreambuf_iterator<char>(in), {});
    return outcome;
}

class MemoryBombTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the address sanitizer reserves more address space than any cap leaves";
#endif
        FDir = fs::temp_directory_path() / ("brevlet-bombs-" + std::to_string(getpid()));
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    fs::path Write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = FDir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Runs the command on input; the output is checked for its size and removed.
    void ExpectBoundedRun(const std::vector<std::string>& command, const fs::path& input, size_t decodedBytes)
    {
        const fs::path output = FDir / "out.pdf";
        std::vector<std::string> arguments = command;
        arguments.push_back("--quiet");
        arguments.push_back(input.string());
        arguments.push_back(output.string());
        const Outcome outcome = runCapped(arguments, FDir / "log.txt");
        ASSERT_EQ(outcome.ExitCode, 0) << outcome.Output;
        const auto size = fs::file_size(output);
        if (command.front() == "decompress")
            EXPECT_GT(size, decodedBytes);
        else
            EXPECT_LT(size, decodedBytes / 16);
        fs::remove(output);
    }

    fs::path FDir;
};

TEST_F(MemoryBombTest, EveryFilterChainAndPredictorDecodesInBoundedMemory)
{
    const std::string row = std::string(1, '\x02') + std::string(1023, '\0');
    const struct {
        const char* name;
        std::string entries;
        std::string data;
    } bombs[] = {
        {"predictor", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 1023 >>",
         deflateRepeated(row, kBombBytes / 1023)},
        {"lzw", "/Filter /LZWDecode", lzwZeros(kBombBytes)},
        {"runlength", "/Filter /RunLengthDecode", runLengthZeros(kBombBytes)},
        {"hex-flate", "/Filter [/ASCIIHexDecode /FlateDecode]",
         qz::test::EncodeASCIIHex(deflateRepeated(std::string(1, '\0'), kBombBytes))},
    };
    for (const auto& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        const fs::path input = Write(std::string(bomb.name) + ".pdf", documentWith({{bomb.entries, bomb.data}}));
        ExpectBoundedRun({"decompress"}, input, kBombBytes);
        ExpectBoundedRun({"compress"}, input, kBombBytes);
    }
}

TEST_F(MemoryBombTest, EncryptedAndRunLengthOutputStayBounded)
{
    const fs::path input = Write("flate.pdf", documentWith({{"/Filter /FlateDecode",
                                                             deflateRepeated(std::string(1, '\0'), kBombBytes)}}));
    ExpectBoundedRun({"compress", "--encrypt", "--owner-password", "o"}, input, kBombBytes);
    ExpectBoundedRun({"compress", "--encrypt", "--key-length", "128", "--owner-password", "o"}, input, kBombBytes);
    ExpectBoundedRun({"decompress", "--encrypt", "--key-length", "128", "--aes", "--owner-password", "o"}, input,
                     kBombBytes);
    ExpectBoundedRun({"compress", "--algorithm", "runlength"}, input, kBombBytes);
}

TEST_F(MemoryBombTest, ManyStreamsOnEveryWorkerStayBounded)
{
    std::vector<std::pair<std::string, std::string>> streams(
        8, {"/Filter /FlateDecode", deflateRepeated(std::string(1, '\0'), kBombBytes / 4)});
    const fs::path input = Write("eight.pdf", documentWith(streams));
    ExpectBoundedRun({"compress"}, input, 2 * kBombBytes);
}

TEST_F(MemoryBombTest, ObjectStreamsAreReadInBoundedMemory)
{
    const fs::path input = Write("objstm.pdf", objectStreamDocument());
    const Outcome info = runCapped({"info", input.string()}, FDir / "log.txt");
    EXPECT_EQ(info.ExitCode, 0) << info.Output;
    ExpectBoundedRun({"compress", "--object-streams"}, input, kBombBytes);
}

// A document of large RGB images, each drawn over most of a page at some 380 dpi: decoded, each
// holds a seventh of what a run may use above its input, and re-coding or reducing one whole
// holds several times that.
std::string largeImagesDocument()
{
    constexpr int kImages = 4;
    constexpr int kWidth = 3200;
    constexpr int kHeight = 2400;
    qz::test::PdfBuilder pdf;
    std::string kids;
    for (int i = 0; i < kImages; ++i)
        kids += std::to_string(3 + 3 * i) + " 0 R ";
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kImages) + " >>");
    std::string row(size_t{kWidth} * 3, '\0');
    for (int i = 0; i < kImages; ++i) {
        const int page = 3 + 3 * i;
        PieceDeflater deflater;
        for (int y = 0; y < kHeight; ++y) {
            // A gradient under fine grain: far more than 256 colours, as in a photo.
            for (size_t k = 0; k < row.size(); ++k) {
                const auto x = static_cast<uint32_t>(k / 3);
                const uint32_t grain = (x * 7919u + static_cast<uint32_t>(y) * 104729u + static_cast<uint32_t>(i)) >> 5 & 15u;
                row[k] = static_cast<char>((x + static_cast<uint32_t>(y) * 2 + (k % 3) * 85 + grain) & 0xFF);
            }
            deflater.Feed(row, y + 1 == kHeight);
        }
        pdf.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 " +
                             std::to_string(page + 2) + " 0 R >> >> /Contents " + std::to_string(page + 1) +
                             " 0 R >>");
        pdf.Stream(page + 1, "", "q 612 0 0 459 0 166 cm /Im0 Do Q");
        pdf.Stream(page + 2,
                   "/Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
                       std::to_string(kHeight) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                   deflater.Take());
    }
    return pdf.Trailer("/Root 1 0 R").Build();
}

TEST_F(MemoryBombTest, LargeImagesAreRecodedAndReducedWithinTheCap)
{
    const fs::path input = Write("images.pdf", largeImagesDocument());
    // Re-coded, the grain's few values shrink the images to a tenth; reduced, they go to JPEG at
    // half the pixels. An image whose work ran out of memory would be written as read.
    const struct {
        const char* Mode;
        double MostOfInput;
    } modes[] = {{"--level=smallest", 0.25}, {"--images=reduce", 0.75}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.Mode);
        const fs::path output = FDir / "out.pdf";
        const Outcome outcome =
            runCapped({"compress", "--object-streams", mode.Mode, "--quiet", input.string(), output.string()},
                      FDir / "log.txt");
        ASSERT_EQ(outcome.ExitCode, 0) << outcome.Output;
        EXPECT_LT(static_cast<double>(fs::file_size(output)), mode.MostOfInput * static_cast<double>(fs::file_size(input)));
        fs::remove(output);
    }
}

}  // namespace
