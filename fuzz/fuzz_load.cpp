// The whole load from memory: header, cross-reference data, trailers, catalog, page tree,
// outlines, forms and name trees, with the empty password and with one that opens nothing.

#include "FuzzedDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qz::fuzz::LoadDocument(bytes, "");
    qz::fuzz::LoadDocument(bytes, "user");
    return 0;
}
