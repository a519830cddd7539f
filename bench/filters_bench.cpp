// Throughput of the stream filters on 16 MiB of page-content-like text and of
// image-like bytes, with zlib's own compress2/uncompress on the same data as the
// yardstick for Flate.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "qzFilters.h"

namespace {

// Both inputs are trimmed to exactly this many bytes, 16,777,216, so rates for text and image
// count the same amount of data.
constexpr size_t kDataSize = 16u << 20;

// Content-stream operators with varying coordinates and text, as a page description holds them.
const std::string& pageText()
{
    // Built on the first call and shared by later ones, so the benchmarks read the same bytes. The
    // fixed seed makes the random sequence the same in each run.
    static const std::string text = [] {
        std::mt19937 random(42);
        static const char* const words[] = {"the", "filter", "stream", "page", "of", "document", "and",
                                            "object", "Brevlet", "compression", "a", "to", "in", "data"};
        std::string out;
        // The loop can overshoot by part of one text block, which stays below 256 bytes, so the
        // string never has to grow beyond this reservation.
        out.reserve(kDataSize + 256);
        while (out.size() < kDataSize) {
            out += "BT\n/F" + std::to_string(random() % 4 + 1) + " " + std::to_string(8 + random() % 8) +
                   " Tf\n" + std::to_string(random() % 500 + 50) + "." + std::to_string(random() % 100) + " " +
                   std::to_string(random() % 700 + 50) + " Td\n(";
            // Three to twelve words, with a space after each but the last.
            for (int w = 0, n = static_cast<int>(random() % 10 + 3); w < n; ++w)
                out += std::string(words[random() % std::size(words)]) + (w + 1 < n ? " " : "");
            out += ") Tj\nET\n";
            if (random() % 7 == 0)
                out += "0.5 w " + std::to_string(random() % 600) + " " + std::to_string(random() % 800) + " m " +
                       std::to_string(random() % 600) + " " + std::to_string(random() % 800) + " l S\n";
        }
        // Cuts the overshoot, possibly in the middle of an operator; the filters treat the text as
        // plain bytes.
        out.resize(kDataSize);
        return out;
    }();
    return text;
}

// RGB scan lines: flat areas, smooth gradients and a noisy photo-like band.
const std::string& imageBytes()
{
    static const std::string image = [] {
        std::mt19937 random(7);
        constexpr size_t width = 1024;
        std::string out;
        out.reserve(kDataSize);
        // A row is 1024 * 3 = 3072 bytes, which does not divide the total evenly: 5462 rows are
        // made and the last one is cut to a third.
        for (size_t y = 0; out.size() < kDataSize; ++y) {
            for (size_t x = 0; x < width; ++x) {
                uint8_t r, g, b;
                if (x < 300) {  // flat background
                    r = g = b = 255;
                } else if (x < 700) {  // gradient
                    r = static_cast<uint8_t>(x / 3);
                    // y / 4 passes 255 from row 1024 on, and the cast wraps it, so the vertical
                    // gradient starts again.
                    g = static_cast<uint8_t>(y / 4);
                    b = static_cast<uint8_t>((x + y) / 8);
                } else {  // photo-like: smooth value plus sensor noise
                    // The base stays below 200 and the noise adds at most 11, so no channel wraps
                    // in this band and the noise stays small.
                    const int base = static_cast<int>((x * 7 + y * 3) / 16 % 200);
                    r = static_cast<uint8_t>(base + random() % 12);
                    g = static_cast<uint8_t>(base / 2 + random() % 12);
                    b = static_cast<uint8_t>(base / 3 + random() % 12);
                }
                out.push_back(static_cast<char>(r));
                out.push_back(static_cast<char>(g));
                out.push_back(static_cast<char>(b));
            }
        }
        out.resize(kDataSize);
        return out;
    }();
    return image;
}

// Returns a reference to data that lives until the program ends. Callers fetch it before their
// timing loop, which keeps the cost of building it out of the results.
const std::string& dataOf(int64_t kind)
{
    return kind == 0 ? pageText() : imageBytes();
}

// Must use the same numbering as dataOf, or the labels would name the wrong data.
const char* kindName(int64_t kind)
{
    return kind == 0 ? "text" : "image";
}

// Indexed by the level code in a benchmark's second argument: code 2 selects zlib's default level
// and code 3 level 9. TqzFlateFilter is given the code itself, not the value from this table.
constexpr int kZlibLevelOfCode[] = {0, 1, Z_DEFAULT_COMPRESSION, 9};

// Prepares the input of the two Flate decoding benchmarks, outside their timing loops.
std::string zlibCompress(const std::string& data, int level)
{
    // compressBound gives the largest size the result can have. compress2 then replaces it with
    // the size actually written, to which the string is cut below.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), level);
    out.resize(size);
    return out;
}

// Called after the timing loop, when the iteration count is final. Callers pass the uncompressed
// size for encoding and decoding alike, so both directions can be compared.
void finish(benchmark::State& state, size_t bytesPerIteration, const std::string& label)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerIteration));
    state.SetLabel(label);
}

// Arguments: data kind (0 text, 1 image), level code.
void FlateEncode(benchmark::State& state)
{
    const std::string& data = dataOf(state.range(0));
    size_t encodedSize = 0;
    for (auto _ : state) {
        const std::string encoded = TqzFlateFilter().EncodeString(data, static_cast<uint8_t>(state.range(1)));
        // Kept outside the loop because the encoded string is gone once an iteration ends, while
        // the label needs its size.
        encodedSize = encoded.size();
        // Makes the result count as used, so the compiler cannot drop the work being timed.
        benchmark::DoNotOptimize(encoded.data());
    }
    // The ratio is original size over encoded size: 16 MiB encoded to 4 MiB shows as 4.000000.
    finish(state, data.size(), std::string(kindName(state.range(0))) + " ratio " +
                                   std::to_string(static_cast<double>(data.size()) / static_cast<double>(encodedSize)));
}

// The yardstick for FlateEncode, with the same data and level code. Allocating the output is timed
// here too, as it is there.
void ZlibCompress2(benchmark::State& state)
{
    const std::string& data = dataOf(state.range(0));
    const int level = kZlibLevelOfCode[state.range(1)];
    for (auto _ : state) {
        // Like any caller, compress2 needs an output buffer of its own for each call.
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), level);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, data.size(), kindName(state.range(0)));
}

// The input comes from zlib rather than from our own encoder, so this benchmark and ZlibUncompress
// decode identical bytes and differ only in the decoder.
void FlateDecode(benchmark::State& state)
{
    const std::string& data = dataOf(state.range(0));
    const std::string encoded = zlibCompress(data, kZlibLevelOfCode[state.range(1)]);
    for (auto _ : state) {
        const std::string decoded = TqzFlateFilter().DecodeString(encoded);
        benchmark::DoNotOptimize(decoded.data());
    }
    finish(state, data.size(), kindName(state.range(0)));
}

// uncompress is told the exact decoded size, which a PDF reader never knows.
void ZlibUncompress(benchmark::State& state)
{
    const std::string& data = dataOf(state.range(0));
    const std::string encoded = zlibCompress(data, kZlibLevelOfCode[state.range(1)]);
    for (auto _ : state) {
        std::string out(data.size(), '\0');
        // On entry this is the room in the buffer; uncompress overwrites it with the decoded
        // length, so it is set afresh in each iteration.
        uLongf size = static_cast<uLongf>(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(encoded.data()),
                   static_cast<uLong>(encoded.size()));
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, data.size(), kindName(state.range(0)));
}

// One template serves the filters that take no level; the filter is constructed inside the loop,
// so that cost is timed as well.
template <class Filter>
void Encode(benchmark::State& state)
{
    const std::string& data = dataOf(state.range(0));
    for (auto _ : state) {
        const std::string encoded = Filter().EncodeString(data);
        benchmark::DoNotOptimize(encoded.data());
    }
    finish(state, data.size(), kindName(state.range(0)));
}

// Throughput counted on the decoded bytes, as for Flate.
template <class Filter>
void Decode(benchmark::State& state)
{
    const std::string& data = dataOf(state.range(0));
    // The filter decodes its own output, encoded once before timing starts. The label reports the
    // encoded size, since the rate counts decoded bytes.
    const std::string encoded = Filter().EncodeString(data);
    for (auto _ : state) {
        const std::string decoded = Filter().DecodeString(encoded);
        benchmark::DoNotOptimize(decoded.data());
    }
    finish(state, data.size(), kindName(state.range(0)) + std::string(" encoded ") + std::to_string(encoded.size()));
}

}  // namespace

// Registered in pairs, ours next to zlib's on the same data and level, so that both
// see the same machine load. Rates are per CPU second of this one thread, which other
// work on a shared machine disturbs less than wall time.
int main(int argc, char** argv)
{
    // Each benchmark runs for at least one second, which evens out short disturbances, and reports
    // its times in milliseconds.
    const auto configure = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->MinTime(1.0);
    };
    // The order matters: each of our functions is followed directly by its zlib counterpart, and
    // the index below relies on that.
    const std::pair<const char*, void (*)(benchmark::State&)> flatePairs[] = {
        {"FlateEncode", FlateEncode}, {"zlib_compress2", ZlibCompress2},
        {"FlateDecode", FlateDecode}, {"zlib_uncompress", ZlibUncompress},
    };
    for (int pair = 0; pair < 2; ++pair)
        for (int kind : {0, 1})
            for (int level : {1, 2, 3})
                for (int side = 0; side < 2; ++side) {
                    // Pair 1 with side 0 picks entry 2, FlateDecode, and side 1 picks entry 3.
                    // With side as the innermost loop, both run one after the other on the same
                    // arguments.
                    const auto& [name, function] = flatePairs[pair * 2 + side];
                    configure(benchmark::RegisterBenchmark(name, function)->Args({kind, level}));
                }
    const std::pair<const char*, void (*)(benchmark::State&)> codecs[] = {
        {"RunLengthEncode", Encode<TqzRLEFilter>},     {"RunLengthDecode", Decode<TqzRLEFilter>},
        {"ASCIIHexEncode", Encode<TqzAsciiHexFilter>}, {"ASCIIHexDecode", Decode<TqzAsciiHexFilter>},
        {"ASCII85Encode", Encode<TqzAscii85Filter>},   {"ASCII85Decode", Decode<TqzAscii85Filter>},
    };
    // These take only the data kind, so state.range(1) must not be read in them.
    for (const auto& [name, function] : codecs)
        for (int kind : {0, 1})
            configure(benchmark::RegisterBenchmark(name, function)->Arg(kind));

    // Takes the library's own options out of argv; whatever is left is reported as unknown and
    // ends the program before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
