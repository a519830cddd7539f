#include "qzDrawnResolutions.h"

#include "qzPDFObjects.h"
#include "qzPDFTypes.h"

#include <cmath>
#include <optional>

namespace qz {

namespace {

constexpr double kPointsPerInch = 72;
// A use drawn smaller than this (in inches) shows nothing and asks for no pixels.
constexpr double kSmallestDrawnSize = 1e-6;

bool isImage(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict)
{
    const auto* subtype = KindCast<TqzPDFNameObject>(store.Dereference(dict.Lookup("/Subtype")));
    return subtype != nullptr && subtype->Name == "/Image";
}

class ResolutionVisitor final : public TContentVisitor {
public:
    ResolutionVisitor(const TqzPDFObjectStore& store, TImageResolutions& result) : FStore(store), FResult(result) {}

    // Patterns, Type 3 glyphs and soft-mask groups draw images with matrices the walk does not
    // follow: every image they reach keeps its pixels.
    std::vector<const TqzPDFObject*> UnfollowedResources(const TqzPDFDictObject& resources) override
    {
        return {resources.Lookup("/Pattern"), resources.Lookup("/Font"), resources.Lookup("/ExtGState")};
    }

    void DrawImage(const TqzPDFIndirectObject& image, const TqzPDFDictObject& dict, const TDrawState& state) override
    {
        recordUse(image, dict, state);
        // Masks are drawn over the same square as their image, each at its own pixel size.
        for (const char* key : {"/SMask", "/Mask"}) {
            TqzPDFObject* entry = dict.Lookup(key);
            TqzPDFIndirectObject* mask = entry != nullptr && entry->IsIndirectReference() ? FStore.Find(entry) : nullptr;
            const auto* stream = mask != nullptr ? KindCast<TqzPDFStreamObject>(FStore.Dereference(mask)) : nullptr;
            if (stream == nullptr || !stream->Dictionary)
                continue;
            // A soft mask with /Matte must keep the exact size of its image, so neither changes.
            if (stream->Dictionary->Lookup("/Matte") != nullptr) {
                FResult[&image].Unknown = true;
                FResult[mask].Unknown = true;
                continue;
            }
            recordUse(*mask, *stream->Dictionary, state);
            FResult[mask].AsMask = true;
        }
    }

    void UseUnknown(const TqzPDFIndirectObject& object) override
    {
        const auto* stream = KindCast<TqzPDFStreamObject>(object.Value.get());
        if (stream != nullptr && stream->Dictionary && isImage(FStore, *stream->Dictionary))
            FResult[&object].Unknown = true;
    }

private:
    void recordUse(const TqzPDFIndirectObject& image, const TqzPDFDictObject& dict, const TDrawState& state)
    {
        const std::optional<double> width = NumberOf(FStore, dict.Lookup("/Width"));
        const std::optional<double> height = NumberOf(FStore, dict.Lookup("/Height"));
        if (!width || !height || *width < 1 || *height < 1 || !state.MatrixKnown) {
            FResult[&image].Unknown = true;
            return;
        }
        const TMatrix& ctm = state.CTM;
        const double inchesWide = std::hypot(ctm.a, ctm.b) / kPointsPerInch;
        const double inchesHigh = std::hypot(ctm.c, ctm.d) / kPointsPerInch;
        if (!(inchesWide >= kSmallestDrawnSize && inchesHigh >= kSmallestDrawnSize) || !std::isfinite(inchesWide) ||
            !std::isfinite(inchesHigh))
            return;
        TDrawnResolution& resolution = FResult[&image];
        resolution.X = std::min(resolution.X, *width / inchesWide);
        resolution.Y = std::min(resolution.Y, *height / inchesHigh);
    }

    const TqzPDFObjectStore& FStore;
    TImageResolutions& FResult;
};

}  // namespace

TImageResolutions FindImageResolutions(const TqzPDFObjectStore& store, const std::vector<TqzPDFIndirectObject*>& pages,
                                       const TContentWalkLimits& limits)
{
    TImageResolutions result;
    ResolutionVisitor visitor(store, result);
    // Too much to walk: no image's use is known.
    if (!WalkContent(store, pages, visitor, limits))
        result.clear();
    return result;
}

}  // namespace qz
