// Image reduction in a save: where each image is drawn, found once before the streams are
// written, and the reduced form of each image stream as it is written.

#include "qzPDFWriter.h"

#include "qzCstPDFDoc.h"

#include "qzContentWalk.h"
#include "qzImageReduction.h"

#include <algorithm>

void TqzPDFWriter::FindImageUses()
{
    if (Document.ImageOptions().Mode != qz::TImageMode::Reduce)
        return;
    ImageUses =
        std::make_unique<qz::TImageResolutions>(qz::FindImageResolutions(*Document.ObjectStore, Document.Pages));
    // A duplicate is written as the object it repeats, which must then serve the uses of both.
    for (const auto& [duplicate, kept] : DuplicateOf) {
        const auto use = ImageUses->find(duplicate);
        if (use == ImageUses->end()) {
            // No use seen of the duplicate: the object written for both keeps its pixels.
            if (const auto keptUse = ImageUses->find(kept); keptUse != ImageUses->end())
                keptUse->second.Unknown = true;
            continue;
        }
        qz::TDrawnResolution& merged = (*ImageUses)[kept];
        merged.X = std::min(merged.X, use->second.X);
        merged.Y = std::min(merged.Y, use->second.Y);
        merged.Unknown = merged.Unknown || use->second.Unknown;
        merged.AsMask = merged.AsMask || use->second.AsMask;
    }
}

std::optional<qz::TReducedImage> TqzPDFWriter::ReduceImageStream(const TqzPDFStreamObject& stream)
{
    if (!ImageUses || ObjectBeingWritten == nullptr)
        return std::nullopt;
    const auto use = ImageUses->find(ObjectBeingWritten);
    if (use == ImageUses->end())
        return std::nullopt;
    std::optional<qz::TReducedImage> reduced =
        qz::ReduceImage(*Document.ObjectStore, stream, use->second, Document.ImageOptions());
    if (reduced) {
        ImagesReduced.fetch_add(1);
        ReducedImageBytesSaved.fetch_add(static_cast<int64_t>(stream.Data->View().size()) -
                                         static_cast<int64_t>(reduced->Data.size()));
    }
    return reduced;
}
