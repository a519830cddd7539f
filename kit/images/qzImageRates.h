#pragma once

// What the images of a document cost at the resolutions and fidelities a search for a size
// tries, measured once on the images themselves: the search then estimates each setting's output
// rather than writing the file for it.

#include "qzDrawnResolutions.h"
#include "qzImageReduction.h"

#include <cstdint>
#include <vector>

class TqzPDFIndirectObject;
class TqzPDFObjectStore;

namespace qz {

struct TImageRate {
    TReducibleImage Image;
    TDrawnResolution Drawn;
    int64_t StoredBytes = 0;
    // A similarity the coded pixels keep, and the bytes a pixel that costs.
    struct TPoint {
        double Similarity;
        double Bytes;
    };
    // For each resolution measured, finest first, the image's points at a few JPEG qualities,
    // lowest first; a
    // bilevel image's one point is its lossless coding.
    std::vector<int32_t> Resolutions;
    std::vector<std::vector<TPoint>> Points;

    // The bytes the image takes reduced under dpi as a ceiling, its JPEG coded to keep
    // similarity; between the resolutions measured, from the two around it.
    double EstimatedBytes(int32_t dpi, double similarity) const;
};

struct TImageRates {
    std::vector<TImageRate> Images;  // the images reduction may change
    int64_t StoredBytes = 0;         // theirs, as read
};

// The finest resolution any image of drawn that reduction may change keeps, in pixels per inch
// (bilevel images and masks keep twice the resolution asked for); 0 when there is none.
double FinestImageResolution(const TImageResolutions& drawn, const TqzPDFObjectStore& store);

// The rates of every image of drawn that reduction may change, at each of resolutions (as
// ceilings); workers images are measured at once.
TImageRates MeasureImageRates(const TqzPDFObjectStore& store, const TImageResolutions& drawn,
                              const std::vector<int32_t>& resolutions, size_t workers);

}  // namespace qz
