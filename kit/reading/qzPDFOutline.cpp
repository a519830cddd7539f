/*
 * Creates, copies and frees outline items, each of which owns its first child and its next
 * sibling, so that a whole tree hangs from one pointer.
 */
#include "qzPDFOutline.h"

#include <utility>
#include <vector>

TqzPDFOutline::TqzPDFOutline(TqzCustomPDFDocument* document, int32_t documentID,
                             int32_t objectNumber, uint16_t generation,
                             std::unique_ptr<TqzPDFObject> value)
    : TqzPDFIndirectObject(documentID, objectNumber, generation, std::move(value)),
      Document(document)
{
}

TqzPDFOutline::~TqzPDFOutline()
{
    // Each item hands its two links to this list before it dies, so its own destructor finds both
    // empty. For siblings A, B, C, destroying A lists B, and C is listed before B is freed.
    std::vector<std::unique_ptr<TqzPDFOutline>> pending;
    if (FirstChild) pending.push_back(std::move(FirstChild));
    if (Next) pending.push_back(std::move(Next));
    while (!pending.empty()) {
        std::unique_ptr<TqzPDFOutline> item = std::move(pending.back());
        pending.pop_back();
        if (item->FirstChild) pending.push_back(std::move(item->FirstChild));
        if (item->Next) pending.push_back(std::move(item->Next));
        // item now owns no other item, so freeing it here goes no deeper.
    }
}

std::unique_ptr<TqzPDFOutline> TqzPDFOutline::Clone() const
{
    auto copy = std::make_unique<TqzPDFOutline>(Document, DocumentID, ObjectNumber, Generation,
                                                Value ? Value->Clone() : nullptr);
    copy->Closed = Closed;
    // OutputNumber and UseCount are copied by hand because the constructor does not take them.
    copy->OutputNumber = OutputNumber;
    copy->UseCount = UseCount;
    return copy;
}

TqzPDFDictObject* TqzPDFOutline::Dictionary() const
{
    return qz::KindCast<TqzPDFDictObject>(Value.get());
}

std::unique_ptr<TqzPDFObject> TqzPDFOutline::CloneObject() const
{
    return Clone();
}
