/*
 * Adds no behaviour to its base; the constructor only forwards the owner.
 */
#pragma once

#include "qzExPDFDoc.h"

class TqzExProPDFDocument : public TqzExPDFDocument {
public:
    explicit TqzExProPDFDocument(TqzComponent* owner = nullptr) : TqzExPDFDocument(owner) {}
};
