#pragma once

// The document component that the application holds.

#include "qzExProPDFDoc.h"

class TqzPDFDocument : public TqzExProPDFDocument {
public:
    explicit TqzPDFDocument(TqzComponent* owner = nullptr) : TqzExProPDFDocument(owner) {}
};
