#pragma once

// The font work of a save: every Type 1 font program (/FontFile) becomes a bare CFF program
// (/FontFile3 with /Subtype /Type1C) that draws exactly the same glyphs, and its font descriptor
// names it under its new key. Bare CFF programs, converted or read, keep only the glyphs the
// document draws where all their uses are known, and a descriptor's /CharSet lists them; the
// subsets of one font are then joined into one program. TrueType and OpenType programs keep
// only the glyphs the document draws, under their own IDs. A program that does not convert,
// subset or join exactly is kept as it was.

#include "qzFontSavings.h"
#include "qzGlyphUse.h"
#include "qzStreamRewriter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TqzPDFDictObject;


class TqzFontRewriter final : public TqzStreamRewriter {
public:
    TqzFontRewriter();
    ~TqzFontRewriter() override;

    // Converts and subsets every program the document's font descriptors name, so that the
    // descriptors, which may be written first, know which programs changed.
    void Prepare(TqzRewriteHost& host) override;
    bool Takes(const TqzPDFStreamObject& stream) const override;
    TqzRewrite Rewrite(TqzRewriteHost& host, const TqzPDFIndirectObject* object,
                       const TqzPDFStreamObject& stream) override;
    const TqzPDFObject* ReplacementValue(const TqzPDFIndirectObject& object) const override;
    void Written(const TqzPDFStreamObject& stream, uint64_t bytes) override;
    TqzDuplicateObjects Joined() const override;

    // What the font work saved, once the save has written the programs.
    qz::TFontSavings Savings() const;

private:
    struct MadeProgram;
    void SubsetTrueType(TqzRewriteHost& host, TqzPDFObject* entry,
                        const std::function<const qz::TqzGlyphUses&()>& uses);
    TqzRewrite TrueTypeRewrite(TqzRewriteHost& host, const TqzPDFStreamObject& stream) const;
    int32_t JoinSubsets(std::unordered_map<const TqzPDFStreamObject*, MadeProgram>& made,
                        const std::vector<const TqzPDFStreamObject*>& order);

    // The new program of each rewritten program (CFF, or a TrueType or OpenType subset), by the
    // program's stream.
    std::unordered_map<const TqzPDFStreamObject*, std::string> FPrograms;
    // The programs of FPrograms that are TrueType or OpenType subsets rather than CFF.
    std::unordered_set<const TqzPDFStreamObject*> FTrueTypePrograms;
    // The /CIDSet streams of descriptors whose CID-keyed program now holds other glyphs, as
    // rewritten.
    std::unordered_map<const TqzPDFStreamObject*, std::string> FCidSets;
    // Each descriptor that names a rewritten program, as it is written.
    std::unordered_map<const TqzPDFIndirectObject*, std::unique_ptr<TqzPDFDictObject>> FDescriptors;
    // The programs joined into another's, each with the program written in its place.
    TqzDuplicateObjects FJoined;
    int32_t FProgramsNamed = 0;
    int32_t FProgramsOut = 0;
    std::atomic<int32_t> FRewritten = 0;
    std::atomic<int64_t> FBytesSaved = 0;
};
