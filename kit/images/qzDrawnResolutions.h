#pragma once

// How finely each image XObject is shown: from the content walk's matrices, the resolution of
// each image at its largest drawn size: the pixels it needs there are the most any of its uses
// needs.

#include "qzContentWalk.h"

#include <limits>
#include <unordered_map>
#include <vector>

class TqzPDFIndirectObject;
class TqzPDFObjectStore;

namespace qz {

// The resolution, in pixels per inch, along the image's width (X) and height (Y) where it is
// drawn largest: the lowest over its uses. Unknown when some use could not be worked out; such
// an image keeps its pixels.
struct TDrawnResolution {
    double X = std::numeric_limits<double>::infinity();
    double Y = std::numeric_limits<double>::infinity();
    bool Unknown = false;
    // Drawn as another image's /SMask or /Mask: kept lossless when reduced.
    bool AsMask = false;
};

// By the image's indirect object. An image the walk never saw drawn is not listed: its use is
// not known either.
using TImageResolutions = std::unordered_map<const TqzPDFIndirectObject*, TDrawnResolution>;

// pages are the document's page objects, whose dictionaries hold their inherited /Resources.
TImageResolutions FindImageResolutions(const TqzPDFObjectStore& store,
                                       const std::vector<TqzPDFIndirectObject*>& pages,
                                       const TContentWalkLimits& limits = {});

}  // namespace qz
