#pragma once

// The walk of a document's content streams: every page's contents, the forms they draw through
// Do, their annotations' appearances, and the tiling patterns, soft masks and Type 3 glyph
// procedures their resources hold. It keeps the graphics state a client needs (the matrix
// through q, Q, cm and Do; the font through Tf and gs) and tells a TContentVisitor what each
// operator draws. Whatever the walk cannot follow is handed to the visitor as of unknown use.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class TqzPDFDictObject;
class TqzPDFIndirectObject;
class TqzPDFObject;
class TqzPDFObjectStore;

namespace qz {

// A PDF matrix [a b c d e f]; points are rows, so m then n is m × n.
struct TMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

TMatrix operator*(const TMatrix& m, const TMatrix& n);

// An integer or real value, followed through references; nothing for anything else.
std::optional<double> NumberOf(const TqzPDFObjectStore& store, TqzPDFObject* value);

struct TDrawState {
    // From the drawn object's space to default user space (inches * 72).
    TMatrix CTM;
    // False inside patterns, soft masks and Type 3 glyphs, whose placement the walk does not
    // follow: CTM then says nothing.
    bool MatrixKnown = true;
    // The font dictionary set by Tf or by gs, or nullptr.
    const TqzPDFDictObject* Font = nullptr;
};

class TContentVisitor {
public:
    virtual ~TContentVisitor() = default;
    // Once for each resource dictionary the walk meets: entries whose uses this visitor cannot
    // learn from what the walk reports, and which the walk then reports as of unknown use.
    virtual std::vector<const TqzPDFObject*> UnfollowedResources(const TqzPDFDictObject& resources);
    // An image XObject drawn by Do (dict is its stream's dictionary).
    virtual void DrawImage(const TqzPDFIndirectObject& image, const TqzPDFDictObject& dict, const TDrawState& state);
    // The bytes of a string shown by Tj, TJ, ' or ", in state's font.
    virtual void ShowText(const TDrawState& state, std::string_view bytes);
    // Each indirect object reached from content that could not be walked (it does not parse, or
    // nests past the limits): any of its uses may have been missed.
    virtual void UseUnknown(const TqzPDFIndirectObject& object);
};

struct TContentWalkLimits {
    // Forms drawn inside forms; deeper ones leave what they draw unknown.
    int MaxFormDepth = 32;
    // Tokens read over the whole walk; past it nothing is known.
    int64_t MaxTokens = 200'000'000;
    // Bytes one content stream may decode to; a larger one leaves what it draws unknown.
    int64_t MaxContentBytes = int64_t{256} << 20;
};

// pages are the document's page objects, whose dictionaries hold their inherited /Resources.
// False when the walk passed its work limit: then what it reported is incomplete.
bool WalkContent(const TqzPDFObjectStore& store, const std::vector<TqzPDFIndirectObject*>& pages,
                 TContentVisitor& visitor, const TContentWalkLimits& limits = {});

}  // namespace qz
