#include "qzFilters.h"

#include "Exception.h"

#include <string>
#include <utility>

std::unique_ptr<TMemoryStream> TqzFilter::EncodeStream(TStream& /*Source*/, uint8_t /*Level*/)
{
    return nullptr;
}

std::string TqzFilter::EncodeString(std::string_view /*Data*/, uint8_t /*Level*/)
{
    return {};
}

std::unique_ptr<TMemoryStream> TqzFilter::EncodeStream(TStream& /*Source*/)
{
    return nullptr;
}

std::string TqzFilter::EncodeString(std::string_view /*Data*/)
{
    return {};
}

namespace qz {

std::string ReadWholeStream(TStream& source)
{
    const int64_t size = source.Size();
    source.SetPosition(0);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0)
        source.ReadBuffer(bytes.data(), size);
    return bytes;
}

void RaiseDecodedSizeLimit(std::string_view filterName, size_t limit)
{
    throw Exception(Format("%s data decodes beyond the limit of %s bytes", {filterName, std::to_string(limit)}));
}

std::unique_ptr<TMemoryStream> NewMemoryStream(std::string bytes)
{
    return std::make_unique<TMemoryStream>(std::move(bytes));
}

}  // namespace qz
