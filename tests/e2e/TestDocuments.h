#pragma once

// Documents for the end-to-end runs, built with the test PDF builder; their stream data is
// encoded by the independent encoders of StreamEncoders.h.

#include <string>

namespace qz::test {

// Outlines with a closed item, named destinations from a name tree, a link annotation, a form
// field with its appearance, a three-level page tree with inherited attributes, document
// information and viewer preferences.
std::string StructureDocument();

// One page per stream encoding: every filter alone, filter arrays, a /Filter given by
// reference and shared by two streams, and images stored under PNG and TIFF predictors.
std::string FilterDocument();

// A page showing a JPEG image (64 x 48 pixels, RGB) with parameters for its filter, once alone
// and once under a Flate filter in front.
std::string JpegDocument(const std::string& jpeg);

// A hybrid file: a classic table whose trailer names a cross-reference stream (/XRefStm, under
// a PNG predictor) that lists the page's resources and font, kept in an object stream.
std::string HybridDocument();

enum class Damage {
    WrongOffsets,  // cross-reference entries that point at other objects or into one
    Truncated,     // the file cut after its trailer: no startxref
    MissingXRef,   // the table gone, the trailer and a now wrong startxref left
};

// Two pages sharing a font, damaged as asked.
std::string DamagedDocument(Damage damage);

}  // namespace qz::test
