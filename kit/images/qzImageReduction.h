#pragma once

// Reduction of one image XObject, the lossy choice a user makes to get a small file: images shown
// finer than the chosen resolution are resampled down to it, colour and gray images are written
// as JPEG where that is smaller, and bilevel images and masks stay lossless at no more than twice
// the resolution, as CCITT G4 or Flate, whichever is smaller.

#include "qzDrawnResolutions.h"
#include "qzImageOptions.h"

#include <memory>
#include <optional>
#include <string>

class TqzPDFDictObject;
class TqzPDFObjectStore;
class TqzPDFStreamObject;

namespace qz {

struct TReducedImage {
    // The image's dictionary for Data: size, filter, parameters and depth changed, every other
    // entry as it was; /Length is the caller's to set.
    std::unique_ptr<TqzPDFDictObject> Dictionary;
    std::string Data;
    bool Resampled = false;
};

// The reduced form of image drawn at resolution, or nullopt when the image is best written as it
// is: its use not known, a kind reduction does not change exactly enough (indexed, separation and
// other special colour spaces, colour-key masks, JPEG 2000, JBIG2, alternates, a soft mask with
// /Matte), data that cannot be decoded, or no smaller result.
std::optional<TReducedImage> ReduceImage(const TqzPDFObjectStore& store, const TqzPDFStreamObject& image,
                                         const TDrawnResolution& resolution, const TImageOptions& options);

}  // namespace qz
