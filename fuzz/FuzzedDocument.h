#pragma once

// What the document targets share: loading a fuzzed file from memory, where the only acceptable
// way to fail is the kit's own error.

#include "Exception.h"
#include "Streams.h"
#include "qzPDFDoc.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qz::fuzz {

// The document read from bytes with password, or nullptr when the kit refused the file.
inline std::unique_ptr<TqzPDFDocument> LoadDocument(const std::string& bytes, const std::string& password)
{
    auto document = std::make_unique<TqzPDFDocument>(nullptr);
    document->OnPassword = [password](TqzCustomPDFDocument*, std::string& given, bool&) { given = password; };
    TMemoryStream input(bytes);
    try {
        if (!document->LoadFromStream(input))
            return nullptr;
    } catch (const Exception&) {
        return nullptr;
    }
    return document;
}

}  // namespace qz::fuzz
