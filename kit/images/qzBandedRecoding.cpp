#include "qzBandedRecoding.h"

#include "Stages.h"
#include "qzBilevelCodec.h"
#include "qzFilters.h"
#include "qzImageDeflate.h"
#include "qzPngPrediction.h"
#include "qzSmallestDeflate.h"

#include <algorithm>

namespace qz {

namespace {

// The rows read at once: enough for the predictors and Deflate to run at speed.
constexpr size_t kBandBytes = size_t{1} << 20;

// What every sample of the image allows.
struct TExactReductions {
    bool ToGray = false;
    int32_t Bits = 8;
};

// Each band of rows as read, from the top, while use asks for more; false when the rows end short.
template <typename TUse>
bool forEachBand(const TSampleLayout& layout, const TRowReader& rows, TUse use)
{
    const size_t rowBytes = layout.RowBytes();
    const auto bandRows = static_cast<int32_t>(std::max<size_t>(1, kBandBytes / rowBytes));
    for (int32_t first = 0; first < layout.Height; first += bandRows) {
        TSampleLayout band = layout;
        band.Height = std::min(bandRows, layout.Height - first);
        const std::string_view packed = rows(static_cast<size_t>(first) * rowBytes, band.Bytes());
        if (packed.size() < band.Bytes())
            return false;
        if (!use(packed, band))
            break;
    }
    return true;
}

// Whether the questions about an image's samples can be asked of its rows as they are packed.
bool bytesAreSamples(const TImageDescription& image)
{
    return image.Layout.BitsPerComponent == 8 && image.Family != TColorFamily::Indexed &&
           image.Family != TColorFamily::StencilMask && !image.HasColorKeyMask;
}

// The reductions RecodeImage makes before it looks for a palette. The fewest bits of the whole
// image are the most any band needs: a depth that keeps every sample of one band exactly keeps
// them at every greater depth too. The rows are read only as far as some reduction may still hold.
std::optional<TExactReductions> findReductions(const TImageDescription& image, const TRowReader& rows)
{
    const bool colorsFixed = image.HasDecode || image.HasColorKeyMask || image.HasMatte;
    const int32_t bits = image.Layout.BitsPerComponent;
    TExactReductions found;
    found.ToGray = image.Family == TColorFamily::RGB && !colorsFixed;
    found.Bits = 1;
    const auto mayReduce = [&] { return found.ToGray || found.Bits < bits; };
    const bool ok = forEachBand(image.Layout, rows, [&](std::string_view packed, const TSampleLayout& layout) {
        if (!mayReduce())
            return false;
        if (bytesAreSamples(image)) {
            found.ToGray = found.ToGray && AllComponentsEqual(packed, layout.Components);
            found.Bits = std::max(found.Bits, FewestScaledBits(packed));
        } else {
            const TSamples band = UnpackSamples(packed, layout);
            found.ToGray = found.ToGray && AllComponentsEqual(band);
            if (image.Family == TColorFamily::Indexed)
                found.Bits = std::max(found.Bits, !image.HasDecode && !image.HasColorKeyMask ? FewestIndexBits(band)
                                                                                              : bits);
            else if (image.Family != TColorFamily::StencilMask && !image.HasColorKeyMask)
                found.Bits = std::max(found.Bits, FewestScaledBits(band));
            else
                found.Bits = bits;
        }
        return mayReduce();
    });
    if (!ok)
        return std::nullopt;
    return found;
}

// Whether the sample bands of rows, packed by packBand, say that deflating the image pays.
template <typename TPackBand>
bool deflatingPays(const TSampleLayout& layout, const TRowReader& rows, const TPackBand& packBand,
                   size_t packedRowBytes, size_t bytesPerPixel, bool predicted, size_t packedBytes, size_t encoded)
{
    const size_t rowBytes = layout.RowBytes();
    std::string sample;
    for (const auto& [first, count] : SampleBands(static_cast<size_t>(layout.Height), packedRowBytes)) {
        TSampleLayout band = layout;
        band.Height = static_cast<int32_t>(count);
        const std::string_view read = rows(first * rowBytes, band.Bytes());
        if (read.size() < band.Bytes())
            return false;
        sample += packBand(read, band);
    }
    return DeflateLevelForRows(sample, packedRowBytes, bytesPerPixel, predicted, packedBytes, encoded).has_value();
}

}  // namespace

std::optional<TRecodedImage> RecodeImageInBands(const TImageDescription& image, const TRowReader& rows,
                                                size_t encoded, uint8_t level, TMemoryBudget* work)
{
    if (image.IsJpeg || !image.Layout.IsValid())
        return std::nullopt;
    const std::optional<TExactReductions> reductions = findReductions(image, rows);
    if (!reductions)
        return std::nullopt;
    TRecodedImage recoded;
    recoded.ToGray = reductions->ToGray;
    recoded.Layout = image.Layout;
    if (recoded.ToGray)
        recoded.Layout.Components = 1;
    recoded.Layout.BitsPerComponent = reductions->Bits;
    // As RecodeImage does: the predictors serve continuous samples of a byte or more.
    const bool predicted = image.Family != TColorFamily::Indexed && recoded.Layout.BitsPerComponent >= 8;
    recoded.Encoding = predicted ? TRecodedImage::TEncoding::FlatePredicted : TRecodedImage::TEncoding::Flate;

    const size_t rowBytes = recoded.Layout.RowBytes();
    // A band's rows as RecodeImage packs them after its reductions.
    const auto packBand = [&](std::string_view packed, const TSampleLayout& layout) {
        if (reductions->Bits == image.Layout.BitsPerComponent && !recoded.ToGray)
            return std::string(packed);
        if (bytesAreSamples(image) && reductions->Bits == 8)
            return FirstComponent(packed, layout.Components);
        TSamples band = UnpackSamples(packed, layout);
        if (recoded.ToGray)
            band = FirstComponent(band);
        // Indices keep their values in fewer bits; other samples keep their share of the range.
        if (image.Family == TColorFamily::Indexed)
            band.Layout.BitsPerComponent = reductions->Bits;
        else if (reductions->Bits < band.Layout.BitsPerComponent)
            band = ScaleToBits(std::move(band), reductions->Bits);
        return PackSamples(band);
    };
    // Each band packed; false when the rows end short, which the reductions may not have read
    // as far as.
    const auto eachPackedBand = [&](const std::function<void(std::string)>& use) {
        return forEachBand(image.Layout, rows, [&](std::string_view packed, const TSampleLayout& layout) {
            use(packBand(packed, layout));
            return true;
        });
    };
    // As RecodeImage does: one component of one bit may code smaller in CCITT G4.
    const bool bilevel = recoded.Layout.Components == 1 && recoded.Layout.BitsPerComponent == 1;
    const size_t packedBytes = recoded.Layout.Bytes();
    std::string packedRows;
    const auto gatherRows = [&] {
        packedRows.reserve(packedBytes);
        return eachPackedBand([&](const std::string& packed) { packedRows += packed; });
    };
    const auto encodeG4 = [&] { return EncodeG4(packedRows, recoded.Layout.Width, recoded.Layout.Height); };
    std::string g4;

    // What the whole path holds is the samples at two bytes each; the packed rows, at most a
    // byte a sample, fit where they fit twice (with their predicted copy), and are then deflated
    // as whole images are: at the level their bands choose, or not at all where that does not pay.
    if (level >= kSmallestLevelCode && (work == nullptr || 2 * packedBytes <= static_cast<size_t>(work->Total()))) {
        TBudgetShare memory(work);
        memory.WaitFor(2 * packedBytes);
        if (!gatherRows())
            return std::nullopt;
        std::optional<TDeflatedRows> deflated =
            DeflateImageRows(packedRows, rowBytes, recoded.Layout.BytesPerPixel(), predicted, encoded);
        if (!deflated && !bilevel)
            return std::nullopt;
        recoded.Data = deflated ? std::move(deflated->Data) : std::string();
        if (bilevel)
            g4 = encodeG4();
    } else if (bilevel) {
        // Held whole for their G4 form, the rows are deflated whole too.
        if (!gatherRows())
            return std::nullopt;
        recoded.Data = DeflateAtLevel(packedRows, level);
        g4 = encodeG4();
    } else {
        // Deflated as they come, once a sample of bands shows that deflating them again pays.
        if (level >= kSmallestLevelCode && !deflatingPays(image.Layout, rows, packBand, rowBytes,
                                                          recoded.Layout.BytesPerPixel(), predicted, packedBytes,
                                                          encoded))
            return std::nullopt;
        TStringSink sink(recoded.Data);
        const std::unique_ptr<TStage> deflater = MakeFlateEncoder(sink, level, work);
        std::string above;  // the last row of the band before, which the next band's first row is predicted from
        const bool whole = eachPackedBand([&](std::string packed) {
            if (!predicted) {
                deflater->Write(packed);
                return;
            }
            // The band predicted under the row above it, whose own predicted row is dropped.
            const bool first = above.empty();
            std::string withAbove = first ? std::move(packed) : above + packed;
            const std::string bandPredicted = PredictPngRows(withAbove, rowBytes, recoded.Layout.BytesPerPixel());
            above = withAbove.substr(withAbove.size() - rowBytes);
            deflater->Write(std::string_view(bandPredicted).substr(first ? 0 : rowBytes + 1));
        });
        if (!whole)
            return std::nullopt;
        deflater->Finish();
    }
    if (bilevel && (recoded.Data.empty() || g4.size() < recoded.Data.size())) {
        recoded.Data = std::move(g4);
        recoded.Encoding = TRecodedImage::TEncoding::CcittG4;
    }
    if (recoded.Data.size() >= encoded)
        return std::nullopt;
    return recoded;
}

}  // namespace qz
