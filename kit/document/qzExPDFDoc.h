#pragma once

// The document component with the stamping operations of the editing features; it owns the
// form-field records.

#include "qzCstPDFDoc.h"

class TqzExPDFDocument : public TqzCustomPDFDocument {
public:
    explicit TqzExPDFDocument(TqzComponent* owner = nullptr) : TqzCustomPDFDocument(owner) {}

protected:
    // Also frees the form-field records.
    void ReleaseContents() override;
};
