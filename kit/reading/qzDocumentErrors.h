#pragma once

// Errors of the document component. Reading a document raises them (a damaged cross-reference, a
// wrong password); a save raises EPDFException itself for what it cannot write.

#include "Exception.h"

class EPDFException : public Exception {
public:
    using Exception::Exception;
};

class ECrossReferenceError : public EPDFException {
public:
    using EPDFException::EPDFException;
};

class EPasswordError : public EPDFException {
public:
    using EPDFException::EPDFException;
};

class EInvalidPageError : public EPDFException {
public:
    using EPDFException::EPDFException;
};

class EUnsupportedImageError : public EPDFException {
public:
    using EPDFException::EPDFException;
};

class EUnsupportedFontError : public EPDFException {
public:
    using EPDFException::EPDFException;
};
