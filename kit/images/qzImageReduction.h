#pragma once

// Reduction of one image XObject, the lossy choice a user makes to get a small file: images shown
// finer than the chosen resolution are resampled down to it, colour and gray images are written
// as JPEG where that is smaller, and bilevel images and masks stay lossless at no more than twice
// the resolution, as CCITT G4 or Flate, whichever is smaller.

#include "MemoryBudget.h"
#include "qzDrawnResolutions.h"
#include "qzImageOptions.h"

#include <memory>
#include <optional>
#include <string>

#include "qzPixels.h"

class TqzPDFDictObject;
class TqzPDFObjectStore;
class TqzPDFStreamObject;

namespace qz {

// What an image is, for reduction: one it does not change, samples of a plain colour space, or
// one bit a pixel (a stencil mask or a 1-bit gray image).
enum class TReducibleKind { Keep, Continuous, Bilevel };

struct TReducibleImage {
    TReducibleKind What = TReducibleKind::Keep;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Components = 1;
    int32_t Bits = 8;
};

TReducibleImage DescribeReducible(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict);

// The size at which an image of pixels shows no finer than dpi where it is drawn at drawnDpi, or
// its own size when it is drawn no finer than threshold times dpi.
int32_t ReducedSize(int32_t pixels, double drawnDpi, double dpi, double threshold);

// The image's pixels, at least width x height of them: JPEG data may come out scaled down that
// far. Exception for data this reduction does not decode.
TPixels DecodeReducible(const TqzPDFObjectStore& store, const TqzPDFStreamObject& stream, const TReducibleImage& image,
                        int32_t width, int32_t height, bool& wasJpeg);

// The image's pixels at width x height (at most its own size), resampled by area as they are
// decoded row by row, so that the image is never held whole at its own size. Whole Flate data
// takes its memory from work where it can. Exception as DecodeReducible.
TPixels DecodeReduced(const TqzPDFObjectStore& store, const TqzPDFStreamObject& stream, const TReducibleImage& image,
                      int32_t width, int32_t height, TMemoryBudget* work, bool& wasJpeg);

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
// /Matte), data that cannot be decoded, or no smaller result. The memory the work holds is taken
// from work first, waiting for it (none: not counted).
std::optional<TReducedImage> ReduceImage(const TqzPDFObjectStore& store, const TqzPDFStreamObject& image,
                                         const TDrawnResolution& resolution, const TImageOptions& options,
                                         TMemoryBudget* work = nullptr);

}  // namespace qz
