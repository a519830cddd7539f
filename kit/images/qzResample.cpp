#include "qzResample.h"

#include "Exception.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

struct Tap {
    int32_t Source;
    float Weight;
};

// For each of count new positions, the old ones its footprint covers and how much of each,
// the weights of one position adding up to 1.
std::vector<std::vector<Tap>> footprints(int32_t sourceCount, int32_t count)
{
    const double step = static_cast<double>(sourceCount) / count;
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(count));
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

TPixels ResampleByArea(const TPixels& source, int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || width > source.Width || height > source.Height)
        throw Exception("An image is only ever made smaller");
    if (width == source.Width && height == source.Height)
        return source;
    const auto components = static_cast<size_t>(source.Components);
    const std::vector<std::vector<Tap>> columns = footprints(source.Width, width);
    const std::vector<std::vector<Tap>> rows = footprints(source.Height, height);
    const size_t sourceRow = static_cast<size_t>(source.Width) * components;
    const size_t targetRow = static_cast<size_t>(width) * components;

    TPixels target{width, height, source.Components, {}};
    target.Samples.resize(targetRow * static_cast<size_t>(height));
    std::vector<float> narrowed(targetRow);
    std::vector<float> sum(targetRow);
    for (int32_t y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (const Tap& rowTap : rows[static_cast<size_t>(y)]) {
            // The source row made narrow, then added in with the part of it this row covers.
            const uint8_t* in = source.Samples.data() + static_cast<size_t>(rowTap.Source) * sourceRow;
            for (int32_t x = 0; x < width; ++x) {
                float* out = narrowed.data() + static_cast<size_t>(x) * components;
                std::fill(out, out + components, 0.0f);
                for (const Tap& columnTap : columns[static_cast<size_t>(x)]) {
                    const uint8_t* pixel = in + static_cast<size_t>(columnTap.Source) * components;
                    for (size_t c = 0; c < components; ++c)
                        out[c] += columnTap.Weight * pixel[c];
                }
            }
            for (size_t i = 0; i < targetRow; ++i)
                sum[i] += rowTap.Weight * narrowed[i];
        }
        uint8_t* out = target.Samples.data() + static_cast<size_t>(y) * targetRow;
        for (size_t i = 0; i < targetRow; ++i)
            out[i] = static_cast<uint8_t>(std::clamp(std::lround(sum[i]), 0L, 255L));
    }
    return target;
}

}  // namespace qz
