/*
 * Empties the document in two steps: inherited contents first, then FormFields.
 */
#include "qzExPDFDoc.h"

void TqzExPDFDocument::ReleaseContents()
{
    TqzCustomPDFDocument::ReleaseContents();
    FormFields.clear();
}
