#pragma once

// One item of a document outline (bookmarks) as loading leaves it: the identity of the input's
// outline object, its own entries (title, destination, action, colour, style) as Value, and the
// links that place it in the tree. Saving builds fresh outline dictionaries from this tree.

#include "qzPDFObjects.h"

#include <cstdint>
#include <memory>

class TqzCustomPDFDocument;

class TqzPDFOutline : public TqzPDFIndirectObject {
public:
    // value is the item's dictionary, or nullptr when the item has no entries of its own.
    TqzPDFOutline(TqzCustomPDFDocument* document, int32_t documentID, int32_t objectNumber,
                  uint16_t generation, std::unique_ptr<TqzPDFObject> value);
    // Frees the children and the following siblings without recursing, so that a long sibling
    // chain or a deep outline cannot exhaust the stack.
    ~TqzPDFOutline() override;

    // A copy of this item alone: identity, entries, Document and Closed, but no links.
    std::unique_ptr<TqzPDFOutline> Clone() const;

    // Value as a dictionary, or nullptr when the item has none.
    TqzPDFDictObject* Dictionary() const;

    TqzCustomPDFDocument* Document;
    bool Closed = false;  // the input item's /Count was negative
    TqzPDFOutline* Parent = nullptr;
    std::unique_ptr<TqzPDFOutline> FirstChild;
    TqzPDFOutline* Prev = nullptr;
    std::unique_ptr<TqzPDFOutline> Next;

protected:
    std::unique_ptr<TqzPDFObject> CloneObject() const override;
};
