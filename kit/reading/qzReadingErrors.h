#pragma once

// Errors raised while reading PDF syntax and the file frame. Each carries only its message and
// derives directly from the platform's base exception.

#include "Exception.h"

#include <string>

#define QZ_READING_ERROR(Name)                                                                     \
    class Name : public Exception {                                                                \
    public:                                                                                        \
        using Exception::Exception;                                                                \
    };

// Object syntax.
QZ_READING_ERROR(EStringReadError)
QZ_READING_ERROR(EArrayReadError)
QZ_READING_ERROR(ENameReadError)
QZ_READING_ERROR(EDictionaryReadError)
QZ_READING_ERROR(EBooleanError)
// Stream data that does not begin with "stream" (the platform's EStreamReadError is the
// short-read error of byte streams, hence the longer name).
QZ_READING_ERROR(EPDFStreamReadError)
QZ_READING_ERROR(EEndStreamError)
QZ_READING_ERROR(EInvalidObjectNo)
// File frame.
QZ_READING_ERROR(EInvalidHeader)
QZ_READING_ERROR(EUnsupportedVersion)
QZ_READING_ERROR(EOffsetError)
QZ_READING_ERROR(ETrailerError)

#undef QZ_READING_ERROR
