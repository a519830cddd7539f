// Load time of whole documents through LoadFromFile, per page, for growing page counts: the
// time per page should stay flat as documents grow.

#include "SamplePdf.h"

#include "qzPDFDoc.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// The sample file of a page count, generated once per run.
const std::string& SampleFile(int pages)
{
    static std::map<int, std::unique_ptr<qz::test::TempFile>> files;
    std::unique_ptr<qz::test::TempFile>& file = files[pages];
    if (!file)
        file = std::make_unique<qz::test::TempFile>(qz::bench::MakeSamplePdf(pages));
    return file->Path();
}

void LoadFromFile(benchmark::State& state, bool useFileStreams)
{
    const int pages = static_cast<int>(state.range(0));
    const std::string& path = SampleFile(pages);
    for (auto _ : state) {
        auto document = std::make_unique<TqzPDFDocument>();
        document->SetUseFileStreams(useFileStreams);
        if (!document->LoadFromFile(path) || document->PageCount() != pages)
            state.SkipWithError("the sample did not load");
        benchmark::DoNotOptimize(document->ObjectStore->Count());
        // Freeing the document is not part of loading it.
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["per_page"] = benchmark::Counter(
        pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LoadFromFile(benchmark::State& state)
{
    LoadFromFile(state, false);
}

void BM_LoadFromFileStream(benchmark::State& state)
{
    LoadFromFile(state, true);
}

BENCHMARK(BM_LoadFromFile)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromFileStream)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
