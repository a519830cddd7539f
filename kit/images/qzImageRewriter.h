#pragma once

// The image work of a save: under the user's image options, each image stream is re-coded
// losslessly into fewer bytes or, where the user chose reduction, resampled and re-coded to the
// resolution it is drawn at.

#include "qzDrawnResolutions.h"
#include "qzImageOptions.h"
#include "qzImageRecoding.h"
#include "qzImageReduction.h"
#include "qzStreamRewriter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace qz {

class TImageRewriter final : public TqzStreamRewriter {
public:
    // flateLevel: the Flate level that lossless re-coding compresses with.
    TImageRewriter(const TImageOptions& options, uint8_t flateLevel);

    void Prepare(TqzRewriteHost& host) override;
    bool Takes(const TqzPDFStreamObject& stream) const override;
    // The image re-coded smaller, reduced, or as it was read; an image this program cannot
    // describe is left to the other stages.
    TqzRewrite Rewrite(TqzRewriteHost& host, const TqzPDFIndirectObject* object,
                       const TqzPDFStreamObject& stream) override;

    TImageSavings Savings() const;

private:
    // The streams that images name as their /SMask: readers take a soft mask only in DeviceGray,
    // never through a palette.
    void FindSoftMasks(TqzRewriteHost& host);
    // Where each image is drawn, for reduction only.
    void FindImageUses(TqzRewriteHost& host);
    // The image re-coded losslessly within the save's work budget from its samples (decoded, or
    // nullptr when they are the data as read), or nothing to keep it as read.
    std::optional<TRecodedImage> Recode(TqzRewriteHost& host, const TImageDescription& description,
                                        TSpillBuffer* decoded, std::string_view asRead);
    // The reduced form of the image of object, or nothing to re-code it losslessly.
    std::optional<TReducedImage> Reduce(TqzRewriteHost& host, const TqzPDFIndirectObject* object,
                                        const TqzPDFStreamObject& stream);

    const TImageOptions FOptions;
    const uint8_t FFlateLevel;
    // Found by Prepare, only read while streams are rewritten on several threads.
    const TqzPDFObjectStore* FStore = nullptr;
    std::unordered_set<const TqzPDFStreamObject*> FSoftMasks;
    std::unique_ptr<TImageResolutions> FImageUses;
    std::atomic<int32_t> FImagesOptimised = 0;
    std::atomic<int32_t> FImagesReduced = 0;
    std::atomic<int64_t> FImageBytesSaved = 0;
};

}  // namespace qz
