#include "qzPredictors.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qzPDFObjects.h"
#include "qzPDFTypes.h"

namespace qz {
namespace {

// Far beyond any real image row, and small enough that byte counts derived from
// it (row plus tag byte) cannot overflow.
constexpr uint64_t kMaxBitsPerRow = uint64_t{1} << 60;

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

void checkWholeRows(size_t dataSize, size_t rowStride)
{
    if (dataSize % rowStride != 0)
        throw EPredictorError(Format("Predicted data of %s bytes is not a whole number of %s-byte rows",
                                     {std::to_string(dataSize), std::to_string(rowStride)}));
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
    case pngAverage:
        for (size_t i = 0; i < rowBytes; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            row[i] = static_cast<uint8_t>(row[i] + ((left + prior[i]) >> 1));
        }
        break;
    case pngPaeth:
        for (size_t i = 0; i < rowBytes; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int upLeft = i >= bpp ? prior[i - bpp] : 0;
            row[i] = static_cast<uint8_t>(row[i] + PaethPredictor(left, prior[i], upLeft));
        }
        break;
    default:
        throw EPredictorError(Format("Invalid PNG predictor row type (%d)", {std::to_string(tag)}));
    }
}

std::string decodePng(std::string_view data, const RowLayout& layout)
{
    const size_t stride = layout.rowBytes + 1;
    checkWholeRows(data.size(), stride);
    const size_t rows = data.size() / stride;
    if (rows == 0)
        return {};
    std::string out(rows * layout.rowBytes, '\0');
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    const auto* src = reinterpret_cast<const uint8_t*>(data.data());
    const std::vector<uint8_t> zeroRow(layout.rowBytes, 0);
    const uint8_t* prior = zeroRow.data();
    for (size_t r = 0; r < rows; ++r) {
        uint8_t* row = dst + r * layout.rowBytes;
        std::memcpy(row, src + r * stride + 1, layout.rowBytes);
        undoPngRow(src[r * stride], row, prior, layout.rowBytes, layout.pixelBytes);
        prior = row;
    }
    return out;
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

std::string decodeTiff(std::string_view data, const RowLayout& layout, const PredictorParams& params)
{
    checkWholeRows(data.size(), layout.rowBytes);
    std::string out(data);
    auto* bytes = reinterpret_cast<uint8_t*>(out.data());
    for (size_t offset = 0; offset < out.size(); offset += layout.rowBytes)
        undoTiffRow(bytes + offset, layout, static_cast<size_t>(params.Colors),
                    static_cast<unsigned>(params.BitsPerComponent));
    return out;
}

int integerEntry(const TqzPDFDictObject& parms, std::string_view key, int defaultValue,
                 const TqzPDFObjectStore* store)
{
    TqzPDFObject* value = parms.Lookup(key);
    if (value == nullptr)
        return defaultValue;
    if (store != nullptr)
        value = store->Dereference(value);
    const auto* integer = KindCast<TqzPDFIntegerObject>(value);
    if (integer == nullptr)
        throw EPredictorError(Format("Predictor parameter %s is not an integer", {key}));
    return integer->Value;
}

}  // namespace

PredictorParams PredictorParamsOfDict(const TqzPDFDictObject* decodeParms, const TqzPDFObjectStore* store)
{
    PredictorParams params;
    if (decodeParms == nullptr)
        return params;
    params.Predictor = integerEntry(*decodeParms, "/Predictor", params.Predictor, store);
    params.Colors = integerEntry(*decodeParms, "/Colors", params.Colors, store);
    params.BitsPerComponent = integerEntry(*decodeParms, "/BitsPerComponent", params.BitsPerComponent, store);
    params.Columns = integerEntry(*decodeParms, "/Columns", params.Columns, store);
    return params;
}

bool HasPredictor(const PredictorParams& params)
{
    return params.Predictor != kNoPredictor;
}

std::string DecodePredictor(std::string_view data, const PredictorParams& params)
{
    const bool png = params.Predictor >= kFirstPngPredictor && params.Predictor <= kLastPngPredictor;
    if (params.Predictor == kNoPredictor)
        return std::string(data);
    if (!png && params.Predictor != kTiffPredictor)
        throw EPredictorError(Format("Unsupported predictor (%d)", {std::to_string(params.Predictor)}));
    const RowLayout layout = layoutOf(params);
    return png ? decodePng(data, layout) : decodeTiff(data, layout, params);
}

}  // namespace qz
