/*
 * Gives the optional steps of a stream rewriter defaults that replace, record and join nothing.
 */
#include "qzStreamRewriter.h"

const TqzPDFObject* TqzStreamRewriter::ReplacementValue(const TqzPDFIndirectObject& /*object*/) const
{
    return nullptr;
}

void TqzStreamRewriter::Written(const TqzPDFStreamObject& /*stream*/, uint64_t /*bytes*/) {}

TqzDuplicateObjects TqzStreamRewriter::Joined() const
{
    return {};
}
