/*
 * Constructs and destroys the document contents out of line.
 */
#include "qzDocumentContents.h"

#include "qzPDFOutline.h"

TqzDocumentContents::TqzDocumentContents() = default;

// Deleting OutlineRoot needs the complete TqzPDFOutline type, only forward-declared in the header.
TqzDocumentContents::~TqzDocumentContents() = default;
