#pragma once

// The document information (title, author, dates, producer ...): one dictionary, owned, written
// as its own object when saving. It keeps a reference to its document for text-string coding.

#include "qzPDFObjects.h"

#include <memory>

class TqzCustomPDFDocument;

class TqzPDFInfo {
public:
    explicit TqzPDFInfo(TqzCustomPDFDocument* document)
        : FDocument(document), FDictionary(std::make_unique<TqzPDFDictObject>())
    {
    }
    TqzPDFInfo(const TqzPDFInfo&) = delete;
    TqzPDFInfo& operator=(const TqzPDFInfo&) = delete;

    TqzCustomPDFDocument* Document() const { return FDocument; }
    TqzPDFDictObject* Dictionary() const { return FDictionary.get(); }
    // Frees the current dictionary and takes dict over.
    void SetDictionary(std::unique_ptr<TqzPDFDictObject> dict) { FDictionary = std::move(dict); }

private:
    TqzCustomPDFDocument* FDocument;
    std::unique_ptr<TqzPDFDictObject> FDictionary;
};
