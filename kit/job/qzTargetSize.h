#pragma once

// A size the user names: the most faithful form of a document whose file is no larger. Images
// are re-coded losslessly first; when that is too large, one resolution ceiling and one
// similarity for the whole document are lowered step by step down to the floor. The images'
// costs are measured once and each setting's size estimated from them, so that the file is
// written to confirm the choice and then only where a save corrected the estimates.

#include "qzFontSavings.h"
#include "qzImageOptions.h"

#include <cstdint>
#include <functional>
#include <string>

class TqzPDFDocument;

namespace qz {

// The resolution floor unless the user sets one: below it text in scans stops being readable.
constexpr int32_t kDefaultMinDpi = 72;

// What was chosen to fit a target.
struct TTargetFit {
    int64_t Target = 0;
    bool Lossless = false;  // the images re-coded without loss fitted
    int32_t Dpi = 0;        // otherwise the images' resolution ceiling
    double Similarity = 0;  // and the similarity their JPEG data keep
    bool Reached = false;   // false: even the floor is larger than Target
};

// "images at 110 dpi, similarity 0.85", or that the images were re-coded without loss.
std::string FitSettingsText(const TTargetFit& fit);
// "target 2 MB: images at 110 dpi, similarity 0.85"
std::string TargetFitText(const TTargetFit& fit);

// "2 MB", "800 kB", "1.5 MB": a size in decimal units, to three figures.
std::string ByteSizeText(int64_t bytes);

// One save of the document under image options, in memory.
struct TSavedForm {
    std::string Bytes;
    TImageSavings Images;
    TFontSavings Fonts;
};
using TSaveUnder = std::function<TSavedForm(const TImageOptions&)>;

struct TTargetSave {
    TSavedForm Form;
    TTargetFit Fit;
};

// The most faithful form of document no larger than target bytes, or the floor's when none is.
// images holds the user's ceiling if any; ceiling and floor bound the search; save writes the
// document under the options given; workers measure the images at once.
TTargetSave SaveWithinSize(TqzPDFDocument& document, int64_t target, int64_t inputSize, const TImageOptions& images,
                           int32_t floorDpi, size_t workers, const TSaveUnder& save);

}  // namespace qz
