#include "qzPredictors.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qzFilters.h"

namespace qz {
namespace {

// Far beyond any real image row, and small enough that byte counts derived from
// it (row plus tag byte) cannot overflow.
constexpr uint64_t kMaxBitsPerRow = uint64_t{1} << 60;

class PassOn final : public TStage {
public:
    explicit PassOn(TStage& next) : FNext(next) {}
    void Write(std::string_view data) override { FNext.Write(data); }
    void Finish() override { FNext.Finish(); }

private:
    TStage& FNext;
};

enum PngRowFilter : uint8_t { pngNone = 0, pngSub = 1, pngUp = 2, pngAverage = 3, pngPaeth = 4 };

// Row geometry shared by both predictor families.
struct RowLayout {
    size_t rowBytes;     // bytes of one row of samples, without a PNG tag byte
    size_t pixelBytes;   // bytes of one pixel, at least 1 (the PNG "bpp")
    size_t samplesPerRow;
};

bool validBitsPerComponent(int bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

// Whether params name a PNG predictor; raises for one that is neither PNG, TIFF nor none.
bool isPngPredictor(const PredictorParams& params)
{
    const bool png = params.Predictor >= kFirstPngPredictor && params.Predictor <= kLastPngPredictor;
    if (!png && params.Predictor != kTiffPredictor && params.Predictor != kNoPredictor)
        throw EPredictorError(Format("Unsupported predictor (%d)", {std::to_string(params.Predictor)}));
    return png;
}

RowLayout layoutOf(const PredictorParams& params)
{
    if (params.Colors < 1)
        throw EPredictorError(Format("Invalid predictor colors (%d)", {std::to_string(params.Colors)}));
    if (params.Columns < 1)
        throw EPredictorError(Format("Invalid predictor columns (%d)", {std::to_string(params.Columns)}));
    if (!validBitsPerComponent(params.BitsPerComponent))
        throw EPredictorError(
            Format("Invalid predictor bits per component (%d)", {std::to_string(params.BitsPerComponent)}));

    const auto colors = static_cast<uint64_t>(params.Colors);
    const auto bits = static_cast<uint64_t>(params.BitsPerComponent);
    const auto columns = static_cast<uint64_t>(params.Columns);
    uint64_t bitsPerPixel = 0;
    uint64_t bitsPerRow = 0;
    uint64_t samplesPerRow = 0;
    if (__builtin_mul_overflow(colors, bits, &bitsPerPixel) ||
        __builtin_mul_overflow(bitsPerPixel, columns, &bitsPerRow) ||
        __builtin_mul_overflow(colors, columns, &samplesPerRow) || bitsPerRow > kMaxBitsPerRow)
        throw EPredictorError("Predictor row size overflows");
    return RowLayout{static_cast<size_t>((bitsPerRow + 7) / 8), static_cast<size_t>((bitsPerPixel + 7) / 8),
                     static_cast<size_t>(samplesPerRow)};
}

// One PNG row in place: row holds the filtered bytes, prior the row decoded before
// (all zero for the first row).
void undoPngRow(uint8_t tag, uint8_t* row, const uint8_t* prior, size_t rowBytes, size_t bpp)
{
    switch (tag) {
    case pngNone:
        break;
    case pngSub:
        for (size_t i = bpp; i < rowBytes; ++i)
            row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
        break;
    case pngUp:
        for (size_t i = 0; i < rowBytes; ++i)
            row[i] = static_cast<uint8_t>(row[i] + prior[i]);
        break;
    // The first pixel has nothing to its left: zero stands in for it.
    case pngAverage:
        for (size_t i = 0; i < std::min(bpp, rowBytes); ++i)
            row[i] = static_cast<uint8_t>(row[i] + (prior[i] >> 1));
        for (size_t i = bpp; i < rowBytes; ++i)
            row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + prior[i]) >> 1));
        break;
    case pngPaeth:
        for (size_t i = 0; i < std::min(bpp, rowBytes); ++i)
            row[i] = static_cast<uint8_t>(row[i] + prior[i]);
        for (size_t i = bpp; i < rowBytes; ++i)
            row[i] = static_cast<uint8_t>(row[i] + PaethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
        break;
    default:
        throw EPredictorError(Format("Invalid PNG predictor row type (%d)", {std::to_string(tag)}));
    }
}

// Packed samples of 1, 2 or 4 bits, most significant first within each byte.
unsigned readSample(const uint8_t* row, size_t index, unsigned bits)
{
    const size_t bitPos = index * bits;
    const unsigned shift = 8 - bits - static_cast<unsigned>(bitPos % 8);
    return (row[bitPos / 8] >> shift) & ((1u << bits) - 1);
}

void writeSample(uint8_t* row, size_t index, unsigned bits, unsigned value)
{
    const size_t bitPos = index * bits;
    const unsigned shift = 8 - bits - static_cast<unsigned>(bitPos % 8);
    const unsigned mask = ((1u << bits) - 1) << shift;
    row[bitPos / 8] = static_cast<uint8_t>((row[bitPos / 8] & ~mask) | ((value << shift) & mask));
}

// TIFF predictor 2: each sample was stored as its difference from the same
// component of the pixel to its left, modulo the sample size.
void undoTiffRow(uint8_t* row, const RowLayout& layout, size_t colors, unsigned bits)
{
    switch (bits) {
    case 8:
        for (size_t i = colors; i < layout.rowBytes; ++i)
            row[i] = static_cast<uint8_t>(row[i] + row[i - colors]);
        break;
    case 16:
        for (size_t i = colors; i < layout.samplesPerRow; ++i) {
            const unsigned left = unsigned{row[2 * (i - colors)]} << 8 | row[2 * (i - colors) + 1];
            const unsigned value = (unsigned{row[2 * i]} << 8 | row[2 * i + 1]) + left;
            row[2 * i] = static_cast<uint8_t>(value >> 8);
            row[2 * i + 1] = static_cast<uint8_t>(value);
        }
        break;
    default:
        for (size_t i = colors; i < layout.samplesPerRow; ++i)
            writeSample(row, i, bits, readSample(row, i, bits) + readSample(row, i - colors, bits));
        break;
    }
}

// Rows gather in a buffer as the data comes; each whole row is undone and passed on, and the row
// before it kept for the PNG predictors.
class PredictorDecoder final : public TStage {
public:
    PredictorDecoder(TStage& next, const PredictorParams& params, const RowLayout& layout, bool png)
        : FOut(next), FParams(params), FLayout(layout), FPng(png), FStride(layout.rowBytes + (png ? 1 : 0))
    {
    }

    void Write(std::string_view data) override
    {
        if (data.empty())
            return;
        if (FRow.empty()) {
            if (FLayout.rowBytes > kMaxPredictorRowBytes)
                throw EPredictorError(Format("Predictor rows of %s bytes are too long",
                                             {std::to_string(FLayout.rowBytes)}));
            FRow.resize(FStride);
            if (FPng)
                FPrior.assign(FLayout.rowBytes, '\0');
        }
        FTotal += data.size();
        while (!data.empty()) {
            const size_t now = std::min(FStride - FFilled, data.size());
            std::copy_n(data.data(), now, FRow.data() + FFilled);
            FFilled += now;
            data.remove_prefix(now);
            if (FFilled == FStride) {
                Row();
                FFilled = 0;
            }
        }
    }

    void Finish() override
    {
        if (FFilled != 0)
            throw EPredictorError(Format("Predicted data of %s bytes is not a whole number of %s-byte rows",
                                         {std::to_string(FTotal), std::to_string(FStride)}));
        FOut.Finish();
    }

private:
    void Row()
    {
        auto* row = reinterpret_cast<uint8_t*>(FRow.data());
        if (FPng) {
            undoPngRow(row[0], row + 1, reinterpret_cast<const uint8_t*>(FPrior.data()), FLayout.rowBytes,
                       FLayout.pixelBytes);
            std::copy_n(FRow.data() + 1, FLayout.rowBytes, FPrior.data());
            FOut.Append(FPrior);
        } else {
            undoTiffRow(row, FLayout, static_cast<size_t>(FParams.Colors),
                        static_cast<unsigned>(FParams.BitsPerComponent));
            FOut.Append(FRow);
        }
    }

    TStageOutput FOut;
    const PredictorParams FParams;
    const RowLayout FLayout;
    const bool FPng;
    const size_t FStride;
    std::string FRow;    // the row being filled, PNG tag first
    std::string FPrior;  // the PNG row decoded before, zero before the first
    size_t FFilled = 0;
    size_t FTotal = 0;
};

}  // namespace

bool HasPredictor(const PredictorParams& params)
{
    return params.Predictor != kNoPredictor;
}

std::unique_ptr<TStage> MakePredictorDecoder(TStage& next, const PredictorParams& params)
{
    if (params.Predictor == kNoPredictor)
        return std::make_unique<PassOn>(next);
    const bool png = isPngPredictor(params);
    return std::make_unique<PredictorDecoder>(next, params, layoutOf(params), png);
}

size_t PredictedRowSize(const PredictorParams& params)
{
    const bool png = isPngPredictor(params);
    return layoutOf(params).rowBytes + (png ? 1 : 0);
}

std::string DecodePredictor(std::string_view data, const PredictorParams& params)
{
    return ThroughStage(data, [&](TStage& next) { return MakePredictorDecoder(next, params); });
}

}  // namespace qz
