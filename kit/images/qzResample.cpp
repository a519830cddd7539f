#include "qzResample.h"

#include "Exception.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

using TTap = TAreaResampler::TTap;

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

}  // namespace

TAreaResampler::TAreaResampler(int32_t sourceWidth, int32_t sourceHeight, int32_t components, int32_t width,
                               int32_t height)
    : FSourceHeight(sourceHeight), FComponents(static_cast<size_t>(components)),
      FSameSize(width == sourceWidth && height == sourceHeight)
{
    if (width < 1 || height < 1 || width > sourceWidth || height > sourceHeight)
        throw Exception("An image is only ever made smaller");
    FColumns = footprints(sourceWidth, width);
    FRows = footprints(sourceHeight, height);
    FNarrowed.resize(static_cast<size_t>(width) * FComponents);
    FTarget = TPixels{width, height, components, {}};
    FTarget.Samples.resize(FNarrowed.size() * static_cast<size_t>(height));
}

void TAreaResampler::AddRow(const uint8_t* row)
{
    const int32_t source = FNextSourceRow++;
    if (source >= FSourceHeight)
        throw Exception("More rows than the image has");
    // At its own size each new pixel is the old one.
    if (FSameSize) {
        std::copy(row, row + FNarrowed.size(), FTarget.Samples.data() + static_cast<size_t>(source) * FNarrowed.size());
        FNextRow = source + 1;
        return;
    }
    // The source row made narrow, then added in to each new row with the part of it that row covers.
    for (size_t x = 0; x < FColumns.size(); ++x) {
        float* out = FNarrowed.data() + x * FComponents;
        std::fill(out, out + FComponents, 0.0f);
        for (const TTap& columnTap : FColumns[x]) {
            const uint8_t* pixel = row + static_cast<size_t>(columnTap.Source) * FComponents;
            for (size_t c = 0; c < FComponents; ++c)
                out[c] += columnTap.Weight * pixel[c];
        }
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
        std::vector<float>& sum = FOpenRows[open];
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += tap->Weight * FNarrowed[i];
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
    uint8_t* out = FTarget.Samples.data() + static_cast<size_t>(FNextRow) * sum.size();
    for (size_t i = 0; i < sum.size(); ++i)
        out[i] = static_cast<uint8_t>(std::clamp(std::lround(sum[i]), 0L, 255L));
    FOpenRows.pop_front();
    ++FNextRow;
}

TPixels TAreaResampler::Take()
{
    if (FNextSourceRow != FSourceHeight)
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
