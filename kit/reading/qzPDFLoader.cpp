/*
 * Builds and frees the loader, and drops the state that only reading needs while Contents stays
 * filled.
 */
#include "qzPDFLoader.h"

#include "qzDocumentReading.h"

#include <utility>

TqzPDFLoader::TqzPDFLoader(TqzDocumentContents& contents, std::unique_ptr<TqzLoadHost> host)
    : Contents(contents), Host(std::move(host))
{
}

TqzPDFLoader::~TqzPDFLoader() = default;

void TqzPDFLoader::EndReading()
{
    Reader.reset();
    FLoading.reset();
}
