#pragma once

// What the images of a document cost at the resolutions and fidelities a search for a size
// tries, measured once on the images themselves: the search then estimates each setting's output
// rather than writing the file for it.

#include "qzContentWalk.h"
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
    // Colour and gray images: the JPEG bytes a pixel that keep each similarity asked for,
    // measured on the image brought to kHighRateDpi and to kLowRateDpi.
    std::vector<double> HighRate;
    std::vector<double> LowRate;

    static constexpr double kHighRateDpi = 120;
    static constexpr double kLowRateDpi = 60;

    // The bytes the image takes reduced under dpi as a ceiling (no ceiling at 0), its JPEG coded
    // to keep the similarity at similarityIndex.
    double EstimatedBytes(int32_t dpi, size_t similarityIndex) const;
};

struct TImageRates {
    std::vector<TImageRate> Images;  // the images reduction may change
    int64_t StoredBytes = 0;         // theirs, as read
    double HighestDpi = 0;           // where a colour or gray image is drawn finest
};

// The rates of every image drawn on pages that reduction may change, for each of similarities;
// workers images are measured at once.
TImageRates MeasureImageRates(const TqzPDFObjectStore& store, const std::vector<TqzPDFIndirectObject*>& pages,
                              const std::vector<double>& similarities, size_t workers);

}  // namespace qz
