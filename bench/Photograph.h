#pragma once

// Photograph-like RGB pixels for image benchmarks: smooth light over a few octaves of value
// noise, with a fine grain on top, so that Flate shrinks them about as much as it shrinks a
// photograph; and the PNG Up predictor, as PNG files copied into a PDF carry it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qz::bench {

struct Size {
    int Width;
    int Height;
};

class Random {
public:
    explicit Random(uint32_t seed) : FState(seed * 2654435761u + 1) {}
    uint32_t Next()
    {
        FState ^= FState << 13;
        FState ^= FState >> 17;
        FState ^= FState << 5;
        return FState;
    }
    double Unit() { return (Next() >> 8) / 16777216.0; }

private:
    uint32_t FState;
};

// Value noise: random values on a grid of the given cell size, smoothly interpolated.
class ValueNoise {
public:
    ValueNoise(int width, int height, int cell, Random& random)
        : FCell(cell), FColumns(width / cell + 2), FValues(static_cast<size_t>(FColumns) * (height / cell + 2))
    {
        for (double& value : FValues)
            value = random.Unit();
    }
    double At(int x, int y) const
    {
        const int cx = x / FCell, cy = y / FCell;
        const double fx = smooth(static_cast<double>(x % FCell) / FCell);
        const double fy = smooth(static_cast<double>(y % FCell) / FCell);
        const double top = mix(value(cx, cy), value(cx + 1, cy), fx);
        const double bottom = mix(value(cx, cy + 1), value(cx + 1, cy + 1), fx);
        return mix(top, bottom, fy);
    }

private:
    static double smooth(double t) { return t * t * (3 - 2 * t); }
    static double mix(double a, double b, double t) { return a + (b - a) * t; }
    double value(int cx, int cy) const { return FValues[static_cast<size_t>(cy) * FColumns + cx]; }

    int FCell;
    int FColumns;
    std::vector<double> FValues;
};

inline std::string PhotographPixels(int index, Size size)
{
    Random random(static_cast<uint32_t>(index) + 1);
    const std::array<ValueNoise, 3> octaves = {ValueNoise(size.Width, size.Height, 400, random),
                                               ValueNoise(size.Width, size.Height, 90, random),
                                               ValueNoise(size.Width, size.Height, 17, random)};
    const std::array<double, 3> tint = {0.8 + 0.4 * random.Unit(), 0.8 + 0.4 * random.Unit(),
                                        0.8 + 0.4 * random.Unit()};
    std::string pixels;
    pixels.reserve(static_cast<size_t>(size.Width) * size.Height * 3);
    for (int y = 0; y < size.Height; ++y)
        for (int x = 0; x < size.Width; ++x) {
            const double light = 0.55 * octaves[0].At(x, y) + 0.3 * octaves[1].At(x, y) + 0.15 * octaves[2].At(x, y);
            for (double channel : tint) {
                const double grain = static_cast<double>(random.Next() % 13) - 6;
                pixels += static_cast<char>(std::lround(std::clamp(light * channel * 255 + grain, 0.0, 255.0)));
            }
        }
    return pixels;
}

// PNG rows with the Up filter, the tag byte 2 in front of each.
inline std::string PredictUp(const std::string& pixels, int rowSize)
{
    std::string rows;
    rows.reserve(pixels.size() + pixels.size() / rowSize);
    for (size_t start = 0; start < pixels.size(); start += rowSize) {
        rows += '\2';
        for (int x = 0; x < rowSize; ++x) {
            const auto above = start == 0 ? 0 : static_cast<unsigned char>(pixels[start - rowSize + x]);
            rows += static_cast<char>(static_cast<unsigned char>(pixels[start + x]) - above);
        }
    }
    return rows;
}

}  // namespace qz::bench
