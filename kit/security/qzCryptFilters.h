#pragma once

// Which cipher protects which data of an encrypted file: the crypt filters of /CF, the defaults
// for strings (/StrF), streams (/StmF) and embedded files (/EFF), a stream's own /Crypt filter,
// and the metadata stream that /EncryptMetadata false leaves in the clear. Files before crypt
// filters use RC4 for everything.

#include "Exception.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class TqzPDFDictObject;

// The file uses encryption that this handler cannot decrypt.
class EUnsupportedEncryption : public Exception {
public:
    using Exception::Exception;
};

enum class TqzCryptMethod : uint8_t {
    Identity,  // the data is not encrypted
    RC4,
    AESV2,  // AES-128 with per-object keys
    AESV3,  // AES-256 with the file key
};

// "RC4", "AES-128", "AES-256" or "none".
std::string_view CryptMethodName(TqzCryptMethod method);
// Whether data encrypted with method keeps its length (AES adds an IV and padding).
bool CipherKeepsLength(TqzCryptMethod method);

class TqzCryptFilters {
public:
    // Every string and stream with method.
    static TqzCryptFilters Uniform(TqzCryptMethod method);
    // The filters of a /V 4 or /V 5 encryption dictionary; a method this handler does not know
    // raises EUnsupportedEncryption.
    static TqzCryptFilters FromDictionary(const TqzPDFDictObject& encrypt);
    // One crypt filter, /StdCF, for strings, streams and embedded files: how new encryption
    // with crypt filters is written.
    static TqzCryptFilters Standard(TqzCryptMethod method);

    // The method of stream data with dictionary. A /Crypt filter at the head of its /Filter is
    // applied here, so it is taken out of /Filter and /DecodeParms.
    TqzCryptMethod ForStream(TqzPDFDictObject& dictionary) const;
    // The method of a stream of type (its /Type, with the slash; empty for none) that names no
    // crypt filter of its own: embedded files and metadata may have their own.
    TqzCryptMethod ForStreamOfType(std::string_view type) const;
    // The filter named name (with its slash); /Identity is always known.
    TqzCryptMethod Named(std::string_view name) const;

    TqzCryptMethod Strings = TqzCryptMethod::RC4;
    TqzCryptMethod Streams = TqzCryptMethod::RC4;
    TqzCryptMethod EmbeddedFiles = TqzCryptMethod::RC4;
    bool EncryptMetadata = true;
    // The filters of /CF by name, and the names the defaults came from, for display.
    std::map<std::string, TqzCryptMethod> Filters;
    std::string StringFilterName, StreamFilterName, EmbeddedFileFilterName;
    // The /AuthEvent of the filters that give one: /EFOpen asks for the password only when an
    // embedded file is opened.
    std::map<std::string, std::string> AuthEvents;
};
