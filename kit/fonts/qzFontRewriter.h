#pragma once

// The font work of a save: every Type 1 font program (/FontFile) becomes a bare CFF program
// (/FontFile3 with /Subtype /Type1C) that draws exactly the same glyphs, and its font descriptor
// names it under its new key. A program that does not convert exactly is kept as it was.

#include "qzStreamRewriter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class TqzPDFDictObject;


class TqzFontRewriter final : public TqzStreamRewriter {
public:
    TqzFontRewriter();
    ~TqzFontRewriter() override;

    // Converts every Type 1 program the document's font descriptors name, so that the
    // descriptors, which may be written first, know which programs changed.
    void Prepare(TqzRewriteHost& host) override;
    bool Takes(const TqzPDFStreamObject& stream) const override;
    TqzRewrite Rewrite(TqzRewriteHost& host, const TqzPDFIndirectObject* object,
                       const TqzPDFStreamObject& stream) override;
    const TqzPDFObject* ReplacementValue(const TqzPDFIndirectObject& object) const override;

    // The Type 1 programs written as CFF, once the save has written them.
    int32_t Converted() const { return FConverted.load(); }

private:
    // The CFF program of each converted Type 1 program, by the program's stream.
    std::unordered_map<const TqzPDFStreamObject*, std::string> FPrograms;
    // Each descriptor that names a converted program, as it is written.
    std::unordered_map<const TqzPDFIndirectObject*, std::unique_ptr<TqzPDFDictObject>> FDescriptors;
    std::atomic<int32_t> FConverted = 0;
};
