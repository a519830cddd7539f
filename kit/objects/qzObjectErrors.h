#pragma once

// Errors raised by the object model and, with the rest of its family, by the filter unit
// (qzPDFUtils.h includes this header). They live here so that the object model does not
// depend on the filters.

#include "Exception.h"

#include <string>

class EInvalidIndex : public Exception {
public:
    EInvalidIndex() : Exception("Index Out Of Bounds!") {}
    explicit EInvalidIndex(const std::string& message) : Exception(message) {}
};

class EUnexpectedObjectError : public Exception {
public:
    EUnexpectedObjectError() : Exception("Unexpected PDF object encountered") {}
    explicit EUnexpectedObjectError(const std::string& message) : Exception(message) {}
};

class ENullObjectError : public Exception {
public:
    ENullObjectError() : Exception("Expected PDF null object") {}
    explicit ENullObjectError(const std::string& message) : Exception(message) {}
};
