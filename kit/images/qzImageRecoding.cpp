#include "qzImageRecoding.h"

#include "qzBilevelCodec.h"
#include "qzImageDeflate.h"
#include "qzJpegRecoding.h"
#include "qzPngPrediction.h"
#include "qzSmallestDeflate.h"

namespace qz {

namespace {

using TEncoding = TRecodedImage::TEncoding;

// libdeflate's fastest level: over entropy-coded data it finds as much as the strongest (measured
// on photos) in about half of zlib's fastest level's time.
constexpr int kFastestLibdeflateLevel = 1;
// Gray levels in a palette are worth it only when indices of 4 bits or fewer hold them.
constexpr size_t kMostPackedGrayLevels = 16;

// Rows deflated, through the PNG predictors where they pay: they model neighbouring samples, so
// they serve continuous samples of a byte or more, not palette indices or packed bits. Nothing
// where, at the smallest level, deflating them again does not pay.
std::optional<TRecodedImage> deflateSamples(const TSampleLayout& layout, std::string_view rows, bool palette,
                                            uint8_t level, size_t encoded)
{
    TRecodedImage image;
    image.Layout = layout;
    const bool predicted = !palette && layout.BitsPerComponent >= 8;
    image.Encoding = predicted ? TEncoding::FlatePredicted : TEncoding::Flate;
    const size_t rowBytes = layout.RowBytes();
    const size_t bytesPerPixel = layout.BytesPerPixel();
    if (level < kSmallestLevelCode) {
        image.Data = DeflateAtLevel(predicted ? PredictPngRows(rows, rowBytes, bytesPerPixel) : rows, level);
        return image;
    }
    std::optional<TDeflatedRows> deflated = DeflateImageRows(rows, rowBytes, bytesPerPixel, predicted, encoded);
    if (!deflated)
        return std::nullopt;
    image.Data = std::move(deflated->Data);
    return image;
}

// JPEG data that libjpeg cannot read cleanly keeps its bytes; Flate may still go over them.
TRecodedImage recodeJpeg(const TImageDescription& description, std::string_view jpeg)
{
    TRecodedImage image;
    image.Layout = description.Layout;
    image.Encoding = TEncoding::Jpeg;
    image.Data = RecodeJpegLosslessly(jpeg).value_or(std::string(jpeg));
    // Entropy-coded data leaves Deflate little to find, a fraction of a percent when anything.
    std::string deflated = DeflateWithLibdeflate(image.Data, kFastestLibdeflateLevel);
    if (deflated.size() < image.Data.size()) {
        image.Encoding = TEncoding::FlateOverJpeg;
        image.Data = std::move(deflated);
    }
    return image;
}

// The exact reductions the image's dictionary allows: gray for colour pixels that are all gray,
// fewer bits where every sample survives them.
std::optional<TRecodedImage> recodeSamples(const TImageDescription& description, std::string_view rows,
                                           uint8_t level, size_t encoded)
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

    const std::string packed = PackSamples(samples);
    std::optional<TRecodedImage> best =
        deflateSamples(samples.Layout, packed, description.Family == TColorFamily::Indexed, level, encoded);
    const bool paletteAllowed = description.Family != TColorFamily::Indexed &&
                                description.Family != TColorFamily::StencilMask && !description.IsSoftMask &&
                                !colorsFixed;
    if (paletteAllowed && samples.Layout.BitsPerComponent == 8) {
        const size_t mostColors = samples.Layout.Components > 1 ? kMostPaletteColors : kMostPackedGrayLevels;
        if (std::optional<TPalette> palette = FindPalette(samples, mostColors)) {
            std::optional<TRecodedImage> indexed = deflateSamples(
                palette->Indices.Layout, PackSamples(palette->Indices), true, level, encoded);
            if (indexed && (!best || indexed->Data.size() + palette->Colors.size() < best->Data.size())) {
                best = std::move(indexed);
                best->Palette = std::move(palette->Colors);
            }
        }
    }
    // One component of one bit: CCITT G4 codes the runs of a scanned page in fewer bytes than
    // Deflate finds, and gives every bit back.
    if (samples.Layout.Components == 1 && samples.Layout.BitsPerComponent == 1) {
        std::string g4 = EncodeG4(packed, samples.Layout.Width, samples.Layout.Height);
        if (!best || g4.size() < best->Data.size())
            best = TRecodedImage{std::move(g4), TEncoding::CcittG4, samples.Layout, false, {}};
    }
    if (best)
        best->ToGray = toGray;
    return best;
}

}  // namespace

std::string DeflateAtLevel(std::string_view data, uint8_t level)
{
    if (level >= kSmallestLevelCode)
        return DeflateSmallest(data);
    return DeflateWithLibdeflate(data, kZlibLevelOfCode[level]);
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
