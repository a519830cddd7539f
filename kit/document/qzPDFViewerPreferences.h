#pragma once

// The viewer preferences of a document: one dictionary, owned, written back into the catalog.
//
// Construction, destruction and the dictionary access stay inline: the catalog (in the object
// model, which does not link the document code) creates and frees this class.

#include "qzPDFObjects.h"

#include <memory>

class TqzPDFViewerPreferences {
public:
    TqzPDFViewerPreferences() : FDictionary(std::make_unique<TqzPDFDictObject>()) {}
    TqzPDFViewerPreferences(const TqzPDFViewerPreferences&) = delete;
    TqzPDFViewerPreferences& operator=(const TqzPDFViewerPreferences&) = delete;

    TqzPDFDictObject* Dictionary() const { return FDictionary.get(); }
    // Frees the current dictionary and takes dict over.
    void SetDictionary(std::unique_ptr<TqzPDFDictObject> dict) { FDictionary = std::move(dict); }

private:
    std::unique_ptr<TqzPDFDictObject> FDictionary;
};
