#include "qzResample.h"

#include "Exception.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

using TTap = TAreaResampler::TTap;

// The most components a pixel may have, as image rows allow.
constexpr size_t kMostComponents = 32;

// For each of count new positions, the old ones its footprint covers and how much of each,
// the weights of one position adding up to 1.
std::vector<std::vector<TTap>> footprints(int32_t sourceCount, int32_t count)
{
    const double step = static_cast<double>(sourceCount) / count;
    std::vector<std::vector<TTap>> taps(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const double from = i * step;
        const double to = std::min<double>((i + 1) * step, sourceCount);
        for (auto k = static_cast<int32_t>(std::floor(from)); k < to && k < sourceCount; ++k) {
            const double covered = std::min<double>(k + 1, to) - std::max<double>(k, from);
            if (covered > 1e-9)
                taps[static_cast<size_t>(i)].push_back({k, static_cast<float>(covered / step)});
        }
    }
    return taps;
}

// Each new column's share of a source row. The sums live in a local array, which the compiler
// keeps in registers for a known number of components: summed in place in the narrowed row,
// every step waited on the store of the one before.
template <size_t Components>
void narrowRow(const uint8_t* row, const std::vector<std::vector<TTap>>& columns, size_t components, float* out)
{
    const size_t n = Components != 0 ? Components : components;
    for (const std::vector<TTap>& taps : columns) {
        float sums[Components != 0 ? Components : kMostComponents] = {};
        for (const TTap& tap : taps) {
            const uint8_t* pixel = row + static_cast<size_t>(tap.Source) * n;
            for (size_t c = 0; c < n; ++c)
                sums[c] += tap.Weight * pixel[c];
        }
        out = std::copy(sums, sums + n, out);
    }
}

}  // namespace

TAreaResampler::TAreaResampler(int32_t sourceWidth, int32_t sourceHeight, int32_t components, int32_t width,
                               int32_t height)
    : FSourceHeight(sourceHeight), FComponents(static_cast<size_t>(components)),
      FSameSize(width == sourceWidth && height == sourceHeight)
{
    if (width < 1 || height < 1 || width > sourceWidth || height > sourceHeight)
        throw Exception("An image is only ever made smaller");
    if (components < 1 || static_cast<size_t>(components) > kMostComponents)
        throw Exception("An image's pixels have 1 to 32 components");
    FColumns = footprints(sourceWidth, width);
    FRows = footprints(sourceHeight, height);
    FNarrowed.resize(static_cast<size_t>(width) * FComponents);
    FTarget = TPixels{width, height, components, {}};
    // Filled row by row as the rows are made: zeroed first, its memory would be written twice.
    FTarget.Samples.reserve(FNarrowed.size() * static_cast<size_t>(height));
}

void TAreaResampler::AddRow(const uint8_t* row)
{
    const int32_t source = FNextSourceRow++;
    if (source >= FSourceHeight)
        throw Exception("More rows than the image has");
    // At its own size each new pixel is the old one.
    if (FSameSize) {
        FTarget.Samples.insert(FTarget.Samples.end(), row, row + FNarrowed.size());
        FNextRow = source + 1;
        return;
    }
    // The source row made narrow, then added in to each new row with the part of it that row covers.
    switch (FComponents) {
    case 1:
        narrowRow<1>(row, FColumns, FComponents, FNarrowed.data());
        break;
    case 3:
        narrowRow<3>(row, FColumns, FComponents, FNarrowed.data());
        break;
    case 4:
        narrowRow<4>(row, FColumns, FComponents, FNarrowed.data());
        break;
    default:
        narrowRow<0>(row, FColumns, FComponents, FNarrowed.data());
    }
    for (auto y = static_cast<size_t>(FNextRow); y < FRows.size(); ++y) {
        const std::vector<TTap>& taps = FRows[y];
        if (taps.empty() || taps.front().Source > source)
            break;
        const auto tap = std::find_if(taps.begin(), taps.end(), [&](const TTap& t) { return t.Source == source; });
        if (tap == taps.end())
            continue;
        const size_t open = y - static_cast<size_t>(FNextRow);
        while (FOpenRows.size() <= open)
            FOpenRows.emplace_back(FNarrowed.size(), 0.0f);
        float* __restrict sum = FOpenRows[open].data();
        const float* __restrict narrowed = FNarrowed.data();
        for (size_t i = 0; i < FNarrowed.size(); ++i)
            sum[i] += tap->Weight * narrowed[i];
    }
    while (static_cast<size_t>(FNextRow) < FRows.size() &&
           (FRows[static_cast<size_t>(FNextRow)].empty() || FRows[static_cast<size_t>(FNextRow)].back().Source <= source))
        FinishRow();
}

void TAreaResampler::FinishRow()
{
    if (FOpenRows.empty())
        FOpenRows.emplace_back(FNarrowed.size(), 0.0f);
    const std::vector<float>& sum = FOpenRows.front();
    FTarget.Samples.resize(FTarget.Samples.size() + sum.size());
    uint8_t* out = FTarget.Samples.data() + static_cast<size_t>(FNextRow) * sum.size();
    // Sums of samples under weights are never negative, and a double holds a float plus 0.5
    // exactly: the cast rounds halves up as lround does, without a call a sample.
    for (size_t i = 0; i < sum.size(); ++i)
        out[i] = static_cast<uint8_t>(std::min(static_cast<int32_t>(static_cast<double>(sum[i]) + 0.5), 255));
    FOpenRows.pop_front();
    ++FNextRow;
}

TPixels TAreaResampler::Take()
{
    if (FNextSourceRow != FSourceHeight ||
        FTarget.Samples.size() != FNarrowed.size() * static_cast<size_t>(FTarget.Height))
        throw Exception("The image ended before its last row");
    return std::move(FTarget);
}

TPixels ResampleByArea(const TPixels& source, int32_t width, int32_t height)
{
    TAreaResampler resampler(source.Width, source.Height, source.Components, width, height);
    if (width == source.Width && height == source.Height)
        return source;
    const size_t sourceRow = static_cast<size_t>(source.Width) * static_cast<size_t>(source.Components);
    for (int32_t y = 0; y < source.Height; ++y)
        resampler.AddRow(source.Samples.data() + static_cast<size_t>(y) * sourceRow);
    return resampler.Take();
}

}  // namespace qz
