#pragma once

// What the reader needs from a decryptor: strings and stream data are decrypted with the number
// and generation of the indirect object they belong to.

#include "Streams.h"

#include <cstdint>
#include <string>

class TqzPDFDictObject;

namespace qz {

class ObjectDecryptor {
public:
    virtual ~ObjectDecryptor() = default;
    // Decrypts the bytes in place.
    virtual void DecryptString(std::string& data, int32_t objectNumber, int32_t generation) = 0;
    // Decrypts all bytes of data and replaces its content by the result. The stream's
    // dictionary (nullptr when unknown) tells which cipher covers it; the decryptor takes out a
    // crypt filter that it applied.
    virtual void DecryptStream(TMemoryStream& data, TqzPDFDictObject* dictionary, int32_t objectNumber,
                               int32_t generation) = 0;
};

}  // namespace qz
