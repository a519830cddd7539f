#pragma once

// Errors raised by the object model; the helpers on PDF values in qzPDFUtils.h raise
// EUnexpectedObjectError as well.

#include "Exception.h"

#include <string>

// The kit's own base exception; the byte stream adapters raise its other kinds.
class TqzException : public Exception {
public:
    using Exception::Exception;
};

// A negative unique ID given to the object list.
class EInvalidID : public TqzException {
public:
    using TqzException::TqzException;
};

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
