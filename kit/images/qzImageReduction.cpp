#include "qzImageReduction.h"

#include "Exception.h"
#include "Stages.h"
#include "qzBilevelCodec.h"
#include "qzFilters.h"
#include "qzGeneralFilters.h"
#include "qzImageWorkMemory.h"
#include "qzJpegCodec.h"
#include "qzJpegQualitySearch.h"
#include "qzNeutralColour.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzPDFUtils.h"
#include "qzResample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qz {

namespace {

// Pixels of one image this program decodes at most (a 30000 x 30000 RGB scan is 2.7e9).
constexpr int64_t kLargestImageSamples = int64_t{3} << 30;
// Flate at the default level: stronger levels gain little on pixels and cost much time.
constexpr uint8_t kFlateLevel = 2;
// Pixels go to Deflate in pieces of this size, so that a form that has lost can stop early.
constexpr size_t kFlatePiece = size_t{1} << 20;
// A JPEG that does not reach this ratio to the raw samples suggests drawn graphics, where Flate
// may do better; only then is the Flate form made to compare.
constexpr size_t kJpegTypicalRatio = 4;
// JPEG data that is not resampled is coded again only for a clear gain, each coding losing a
// little more.
constexpr double kRecodedJpegGain = 0.9;

std::optional<int32_t> integerAt(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict, std::string_view key)
{
    if (const auto* value = KindCast<TqzPDFIntegerObject>(store.Dereference(dict.Lookup(key))))
        return value->Value;
    return std::nullopt;
}

std::string nameAt(const TqzPDFObjectStore& store, TqzPDFObject* value)
{
    const auto* name = KindCast<TqzPDFNameObject>(store.Dereference(value));
    return name != nullptr ? name->Name : std::string();
}

// Components of a colour space whose samples mean the same after averaging and JPEG coding
// (device, calibrated and ICC-based spaces); 0 for every other space.
int32_t plainComponents(const TqzPDFObjectStore& store, TqzPDFObject* colorSpace)
{
    TqzPDFObject* space = store.Dereference(colorSpace);
    std::string family = nameAt(store, space);
    const TqzPDFArrayObject* array = KindCast<TqzPDFArrayObject>(space);
    if (array != nullptr && array->Count() >= 1)
        family = nameAt(store, array->Items(0));
    if (family == "/DeviceGray" || family == "/CalGray")
        return 1;
    if (family == "/DeviceRGB" || family == "/CalRGB")
        return 3;
    if (family == "/DeviceCMYK")
        return 4;
    if (family == "/ICCBased" && array != nullptr && array->Count() == 2) {
        const auto* profile = KindCast<TqzPDFStreamObject>(store.Dereference(array->Items(1)));
        const std::optional<int32_t> n =
            profile != nullptr && profile->Dictionary ? integerAt(store, *profile->Dictionary, "/N") : std::nullopt;
        if (n && (*n == 1 || *n == 3 || *n == 4))
            return *n;
    }
    return 0;
}

}  // namespace

TReducibleImage DescribeReducible(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict)
{
    TReducibleImage image;
    const std::optional<int32_t> width = integerAt(store, dict, "/Width");
    const std::optional<int32_t> height = integerAt(store, dict, "/Height");
    if (!width || !height || *width < 1 || *height < 1 || dict.Lookup("/Alternates") != nullptr ||
        dict.Lookup("/OPI") != nullptr || KindCast<TqzPDFArrayObject>(store.Dereference(dict.Lookup("/Mask"))))
        return image;
    image.Width = *width;
    image.Height = *height;
    const auto* stencil = KindCast<TqzPDFBooleanObject>(store.Dereference(dict.Lookup("/ImageMask")));
    if (stencil != nullptr && stencil->Value) {
        image.What = TReducibleKind::Bilevel;
        image.Bits = 1;
        return image;
    }
    image.Components = plainComponents(store, dict.Lookup("/ColorSpace"));
    const std::optional<int32_t> bits = integerAt(store, dict, "/BitsPerComponent");
    if (image.Components == 0 || !bits)
        return image;
    image.Bits = *bits;
    if (image.Bits == 1 && image.Components == 1)
        image.What = TReducibleKind::Bilevel;
    else if (image.Bits == 2 || image.Bits == 4 || image.Bits == 8 || image.Bits == 16)
        image.What = TReducibleKind::Continuous;
    return image;
}

int32_t ReducedSize(int32_t pixels, double drawnDpi, double dpi, double threshold)
{
    if (!(drawnDpi > dpi * threshold))
        return pixels;
    return std::clamp(static_cast<int32_t>(std::ceil(pixels * dpi / drawnDpi)), 1, pixels);
}

namespace {

// The last stage of an image's decoders: each whole row of samples, at eight bits, goes to the
// resampler, and only a row is held.
class TRowFeeder final : public TStage {
public:
    TRowFeeder(const TReducibleImage& image, TAreaResampler& resampler)
        : FImage(image), FResampler(resampler), FRowBytes(PackedRowBytes(image.Width, image.Components, image.Bits)),
          FRow(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Components))
    {
        FPacked.reserve(FRowBytes);
    }

    void Write(std::string_view data) override
    {
        // Data past the last row is not the image's.
        while (!data.empty() && FRows < FImage.Height) {
            const size_t taken = std::min(data.size(), FRowBytes - FPacked.size());
            FPacked.append(data.substr(0, taken));
            data.remove_prefix(taken);
            if (FPacked.size() < FRowBytes)
                return;
            UnpackRowToEightBits(reinterpret_cast<const uint8_t*>(FPacked.data()), FRow.size(), FImage.Bits,
                                 FRow.data());
            FResampler.AddRow(FRow.data());
            FPacked.clear();
            ++FRows;
        }
    }
    void Finish() override
    {
        if (FRows < FImage.Height)
            throw Exception("The image data is shorter than its size says");
    }

private:
    const TReducibleImage& FImage;
    TAreaResampler& FResampler;
    const size_t FRowBytes;
    std::string FPacked;
    std::vector<uint8_t> FRow;
    int32_t FRows = 0;
};

// The size pixels decoded at width x height are made, row by row, as they come.
using TSizeFor = std::function<std::pair<int32_t, int32_t>(int32_t width, int32_t height)>;

// The image decoded row by row through a resampler to the size sizeFor gives, so that it is never
// held at the size it is decoded at. JPEG data decodes scaled down first, by the smallest of
// libjpeg's factors that keeps at least atLeastWidth x atLeastHeight. Whole Flate data takes its
// memory from work where it can.
TPixels decodeRows(const TqzPDFObjectStore& store, const TqzPDFStreamObject& stream, const TReducibleImage& image,
                   int32_t atLeastWidth, int32_t atLeastHeight, const TSizeFor& sizeFor, TMemoryBudget* work,
                   bool& wasJpeg)
{
    const TqzPDFDictObject& dict = *stream.Dictionary;
    const auto packed = static_cast<int64_t>(PackedRowBytes(image.Width, image.Components, image.Bits)) * image.Height;
    const int64_t limit = packed + packed / 4 + 4096;
    const TqzPDFObject* filter = store.Dereference(dict.Lookup("/Filter"));
    const TqzFilterChain chain = filter == nullptr || filter->IsNull()
                                     ? TqzFilterChain{}
                                     : FilterChainOf(filter, dict.Lookup("/DecodeParms"), &store);
    wasJpeg = static_cast<int32_t>(chain.Steps.size()) < chain.Count;
    if (!wasJpeg) {
        const auto [width, height] = sizeFor(image.Width, image.Height);
        TAreaResampler resampler(image.Width, image.Height, image.Components, width, height);
        TRowFeeder feeder(image, resampler);
        TStageChain stages(feeder);
        AddDecoders(stages, chain.Steps, DecodedSizeLimit(limit), work);
        stages.Head().WriteWhole(stream.Data->View());
        return resampler.Take();
    }
    const TFilteredData data = DecodeGeneralFilters(store, dict, stream.Data->View(), limit);
    if (data.ImageFilter != "/DCTDecode" || image.Bits != 8)
        throw Exception("Image data this reduction does not decode");
    const std::optional<int32_t> transform =
        data.ImageFilterParms != nullptr ? integerAt(store, *data.ImageFilterParms, "/ColorTransform") : std::nullopt;
    const int64_t samples = int64_t{image.Width} * image.Height * image.Components;
    // Rows that do not match the image are not resampled (which raises in libjpeg's midst), only
    // refused once it is done.
    std::optional<TAreaResampler> resampler;
    bool matches = true;
    const TJpegImage jpeg = DecodeJpegRows(
        data.Data, transform.value_or(-1), samples, atLeastWidth, atLeastHeight,
        [&](const TJpegImage& shape, const uint8_t* row) {
            const TPixels& decoded = shape.Pixels;
            if (!resampler && matches) {
                const auto [width, height] = sizeFor(decoded.Width, decoded.Height);
                matches = decoded.Components == image.Components && width <= decoded.Width &&
                          height <= decoded.Height;
                if (matches)
                    resampler.emplace(decoded.Width, decoded.Height, decoded.Components, width, height);
            }
            if (resampler)
                resampler->AddRow(row);
        });
    if (!matches || !resampler || jpeg.StoredWidth != image.Width || jpeg.StoredHeight != image.Height)
        throw Exception("The JPEG data does not match the image's size or colour space");
    return resampler->Take();
}

}  // namespace

TPixels DecodeReducible(const TqzPDFObjectStore& store, const TqzPDFStreamObject& stream, const TReducibleImage& image,
                        int32_t width, int32_t height, bool& wasJpeg)
{
    const TSizeFor asDecoded = [](int32_t decodedWidth, int32_t decodedHeight) {
        return std::pair{decodedWidth, decodedHeight};
    };
    return decodeRows(store, stream, image, width, height, asDecoded, nullptr, wasJpeg);
}

TPixels DecodeReduced(const TqzPDFObjectStore& store, const TqzPDFStreamObject& stream, const TReducibleImage& image,
                      int32_t width, int32_t height, TMemoryBudget* work, bool& wasJpeg)
{
    const TSizeFor reduced = [&](int32_t, int32_t) { return std::pair{width, height}; };
    return decodeRows(store, stream, image, width, height, reduced, work, wasJpeg);
}

namespace {

TReducedImage withData(const TqzPDFDictObject& dict, const TPixels& pixels, int32_t bits, std::string filter,
                       std::unique_ptr<TqzPDFObject> parameters, std::string data)
{
    TReducedImage reduced{dict.Clone(), std::move(data), false};
    TqzPDFDictObject& out = *reduced.Dictionary;
    out.SetInteger("/Width", pixels.Width);
    out.SetInteger("/Height", pixels.Height);
    if (out.Lookup("/BitsPerComponent") != nullptr || bits != 1)
        out.SetInteger("/BitsPerComponent", bits);
    out.SetName("/Filter", filter);
    out.Remove("/DecodeParms");
    if (parameters)
        out.SetValue("/DecodeParms", std::move(parameters));
    out.Remove("/Length");
    return reduced;
}

// samples deflated, or nothing once the data reaches limit bytes, where it would not be kept: a
// noisy image's Flate form is never held much beyond its JPEG form.
std::string deflatedWithin(std::string_view samples, size_t limit)
{
    std::string flate;
    TStringSink sink(flate);
    const std::unique_ptr<TStage> deflater = MakeFlateEncoder(sink, kFlateLevel);
    for (size_t at = 0; at < samples.size(); at += kFlatePiece) {
        deflater->Write(samples.substr(at, kFlatePiece));
        if (flate.size() >= limit)
            return {};
    }
    deflater->Finish();
    return flate.size() < limit ? flate : std::string();
}

// The pixels come averaged to their reduced size; split at the middle gray, a fine pattern keeps
// its share of dark pixels.
TReducedImage reduceBilevel(const TqzPDFDictObject& dict, const TPixels& pixels)
{
    const std::string rows = PackBilevel(pixels);
    std::string g4 = EncodeG4(rows, pixels.Width, pixels.Height);
    std::string flate = TqzFlateFilter().EncodeString(rows, kFlateLevel);
    std::optional<TReducedImage> reduced;
    if (g4.size() <= flate.size()) {
        auto parameters = std::make_unique<TqzPDFDictObject>();
        parameters->SetInteger("/K", -1);
        parameters->SetInteger("/Columns", pixels.Width);
        parameters->SetInteger("/Rows", pixels.Height);
        parameters->SetBoolean("/BlackIs1", true);
        reduced = withData(dict, pixels, 1, "/CCITTFaxDecode", std::move(parameters), std::move(g4));
    } else {
        reduced = withData(dict, pixels, 1, "/FlateDecode", nullptr, std::move(flate));
    }
    reduced->Resampled = true;
    return std::move(*reduced);
}

std::optional<TReducedImage> reduceContinuous(const TqzPDFDictObject& dict, TPixels pixels, bool resample,
                                              size_t keptSize, bool wasJpeg, bool asMask, int quality,
                                              double similarity)
{
    // A mask stays lossless: it only gets fewer pixels.
    if (asMask && !resample)
        return std::nullopt;
    // An RGB image without colour is written gray; a /Decode array would change what its samples
    // mean, so such an image keeps its components.
    std::optional<TPixels> gray;
    if (!asMask && dict.Lookup("/Decode") == nullptr)
        gray = AsGrayWhenNeutral(pixels);
    if (gray)
        pixels = std::move(*gray);
    const std::string_view samples(reinterpret_cast<const char*>(pixels.Samples.data()), pixels.Samples.size());
    std::string jpeg;
    if (!asMask) {
        jpeg = quality == TImageOptions::kAutoJpegQuality
                   ? EncodeJpegAsFaithfulAs(pixels, similarity)
                   : WithSmallerScans(pixels, quality, EncodeJpeg(pixels, quality));
        if (!resample) {
            const double needed = wasJpeg ? kRecodedJpegGain * static_cast<double>(keptSize) : keptSize;
            if (static_cast<double>(jpeg.size()) >= needed)
                return std::nullopt;
        }
    }
    std::string flate;
    if (asMask || jpeg.size() * kJpegTypicalRatio > samples.size())
        flate = deflatedWithin(samples, jpeg.empty() ? SIZE_MAX : jpeg.size());
    std::optional<TReducedImage> reduced;
    if (!flate.empty() && (jpeg.empty() || flate.size() < jpeg.size())) {
        if (!resample && flate.size() >= keptSize)
            return std::nullopt;
        reduced = withData(dict, pixels, 8, "/FlateDecode", nullptr, std::move(flate));
    } else {
        reduced = withData(dict, pixels, 8, "/DCTDecode", nullptr, std::move(jpeg));
    }
    if (gray)
        reduced->Dictionary->SetName("/ColorSpace", "/DeviceGray");
    reduced->Resampled = resample;
    return reduced;
}

}  // namespace

std::optional<TReducedImage> ReduceImage(const TqzPDFObjectStore& store, const TqzPDFStreamObject& image,
                                         const TDrawnResolution& resolution, const TImageOptions& options,
                                         TMemoryBudget* work)
{
    if (resolution.Unknown || !std::isfinite(resolution.X) || !std::isfinite(resolution.Y) || !image.Dictionary ||
        !image.Data)
        return std::nullopt;
    const TqzPDFDictObject& dict = *image.Dictionary;
    const TReducibleImage described = DescribeReducible(store, dict);
    if (described.What == TReducibleKind::Keep ||
        int64_t{described.Width} * described.Height * described.Components > kLargestImageSamples)
        return std::nullopt;
    // Bilevel images and masks keep twice the detail: their edges are what the eye sees.
    const bool lossless = described.What == TReducibleKind::Bilevel || resolution.AsMask;
    const double dpi = (lossless ? 2.0 : 1.0) * std::max(options.Dpi, 1);
    const double threshold = options.DpiIsCeiling ? 1.0 : TImageOptions::kDownsampleThreshold;
    const int32_t width = ReducedSize(described.Width, resolution.X, dpi, threshold);
    const int32_t height = ReducedSize(described.Height, resolution.Y, dpi, threshold);
    const bool resample = width != described.Width || height != described.Height;
    // Bilevel rows kept at their size are left to lossless re-coding, which tries the same codings
    // on them as they are packed.
    if (described.What == TReducibleKind::Bilevel && !resample)
        return std::nullopt;
    TBudgetShare memory(work);
    memory.WaitFor(ReductionWorkBytes(image.Data->View().size(), width, height, described.Components));
    try {
        bool wasJpeg = false;
        TPixels pixels = DecodeReduced(store, image, described, width, height, work, wasJpeg);
        const size_t keptSize = image.Data->View().size();
        if (described.What == TReducibleKind::Bilevel)
            return reduceBilevel(dict, pixels);
        return reduceContinuous(dict, std::move(pixels), resample, keptSize, wasJpeg, resolution.AsMask,
                                std::clamp(options.JpegQuality, TImageOptions::kAutoJpegQuality, 100),
                                options.Similarity);
    } catch (const Exception&) {
        // Data this program cannot read is written as it was.
        return std::nullopt;
    }
}

}  // namespace qz
