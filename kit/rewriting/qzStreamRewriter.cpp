#include "qzStreamRewriter.h"

const TqzPDFObject* TqzStreamRewriter::ReplacementValue(const TqzPDFIndirectObject& /*object*/) const
{
    return nullptr;
}
