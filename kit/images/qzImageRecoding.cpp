#include "qzImageRecoding.h"

#include "qzFilters.h"
#include "qzJpegRecoding.h"
#include "qzPngPrediction.h"
#include "qzSmallestDeflate.h"

namespace qz {

namespace {

using TEncoding = TRecodedImage::TEncoding;

constexpr uint8_t kFastestLevel = 1;

// libdeflate's middle level: a fifth of the strongest level's time, a few percent larger.
constexpr int kProbeLevel = 6;
// What the probe must save on the data as read for the strongest level to be worth its time.
constexpr size_t kPayingPercent = 97;

// data deflated at the save's level, where that pays. At the smallest level, data that the
// middle level cannot bring clearly below what was read (photos a PNG encoder deflated well
// already) keeps the middle level's bytes rather than spend minutes on a few percent.
std::string deflateWherePays(std::string_view data, uint8_t level, size_t encoded)
{
    if (level < kSmallestLevelCode)
        return DeflateAtLevel(data, level);
    std::string probe = DeflateWithLibdeflate(data, kProbeLevel);
    if (probe.size() >= encoded / 100 * kPayingPercent)
        return probe;
    return DeflateSmallest(data);
}

// Rows deflated, through the PNG predictors where they pay: they model neighbouring samples, so
// they serve continuous samples of a byte or more, not palette indices or packed bits.
TRecodedImage deflateSamples(const TSamples& samples, bool palette, uint8_t level, size_t encoded)
{
    TRecodedImage image;
    image.Layout = samples.Layout;
    std::string rows = PackSamples(samples);
    image.Encoding = TEncoding::Flate;
    if (!palette && samples.Layout.BitsPerComponent >= 8) {
        image.Encoding = TEncoding::FlatePredicted;
        // The packed rows give way to their predicted form before anything is deflated.
        rows = PredictPngRows(rows, samples.Layout.RowBytes(), samples.Layout.BytesPerPixel());
    }
    image.Data = deflateWherePays(rows, level, encoded);
    return image;
}

// JPEG data that libjpeg cannot read cleanly keeps its bytes; Flate may still go over them.
TRecodedImage recodeJpeg(const TImageDescription& description, std::string_view jpeg)
{
    TRecodedImage image;
    image.Layout = description.Layout;
    image.Encoding = TEncoding::Jpeg;
    image.Data = RecodeJpegLosslessly(jpeg).value_or(std::string(jpeg));
    // Entropy-coded data leaves Deflate little to find, and its fastest level finds as much of
    // it as the strongest (measured on photos).
    std::string deflated = DeflateAtLevel(image.Data, kFastestLevel);
    if (deflated.size() < image.Data.size()) {
        image.Encoding = TEncoding::FlateOverJpeg;
        image.Data = std::move(deflated);
    }
    return image;
}

// The exact reductions the image's dictionary allows: gray for colour pixels that are all gray,
// fewer bits where every sample survives them.
TRecodedImage recodeSamples(const TImageDescription& description, std::string_view rows, uint8_t level,
                            size_t encoded)
{
    TSamples samples = UnpackSamples(rows, description.Layout);
    // A colour-key mask names sample values, a matte colours of this colour space, and a
    // /Decode array pairs of ranges per component: changing what they refer to is not exact.
    const bool colorsFixed = description.HasDecode || description.HasColorKeyMask || description.HasMatte;
    bool toGray = false;
    if (description.Family == TColorFamily::RGB && !colorsFixed && AllComponentsEqual(samples)) {
        samples = FirstComponent(samples);
        toGray = true;
    }
    if (description.Family == TColorFamily::Indexed) {
        // Indices are not scaled by their bits, unless a /Decode array maps them.
        if (!description.HasDecode && !description.HasColorKeyMask)
            samples.Layout.BitsPerComponent = FewestIndexBits(samples);
    } else if (description.Family != TColorFamily::StencilMask && !description.HasColorKeyMask) {
        // A sample stands for its share of the range (under /Decode as well), which fewer bits
        // keep exactly for the values they hold.
        const int32_t bits = FewestScaledBits(samples);
        if (bits < samples.Layout.BitsPerComponent)
            samples = ScaleToBits(std::move(samples), bits);
    }

    TRecodedImage best = deflateSamples(samples, description.Family == TColorFamily::Indexed, level, encoded);
    best.ToGray = toGray;
    const bool paletteAllowed = description.Family != TColorFamily::Indexed &&
                                description.Family != TColorFamily::StencilMask && !description.IsSoftMask &&
                                !colorsFixed;
    if (paletteAllowed && samples.Layout.BitsPerComponent == 8) {
        if (std::optional<TPalette> palette = FindPalette(samples);
            palette && (samples.Layout.Components > 1 || palette->Indices.Layout.BitsPerComponent < 8)) {
            TRecodedImage indexed = deflateSamples(palette->Indices, true, level, encoded);
            if (indexed.Data.size() + palette->Colors.size() < best.Data.size()) {
                best = std::move(indexed);
                best.ToGray = toGray;
                best.Palette = std::move(palette->Colors);
            }
        }
    }
    return best;
}

}  // namespace

std::string DeflateAtLevel(std::string_view data, uint8_t level)
{
    if (level >= kSmallestLevelCode)
        return DeflateSmallest(data);
    return TqzFlateFilter().EncodeString(data, level);
}

std::optional<TRecodedImage> RecodeImage(const TImageDescription& image, std::string_view data, size_t encoded,
                                         uint8_t level)
{
    std::optional<TRecodedImage> recoded;
    if (image.IsJpeg) {
        recoded = recodeJpeg(image, data);
    } else {
        if (!image.Layout.IsValid() || data.size() < image.Layout.Bytes())
            return std::nullopt;
        recoded = recodeSamples(image, data.substr(0, image.Layout.Bytes()), level, encoded);
    }
    if (!recoded || recoded->Data.size() >= encoded)
        return std::nullopt;
    return recoded;
}

}  // namespace qz
