#include "qzSmallestDeflate.h"

#include "Exception.h"

#include <libdeflate.h>

#include <memory>

namespace qz {

namespace {

// libdeflate's strongest level; measured against zopfli on PDF content it gives smaller data in
// a tenth of the time.
constexpr int kStrongestLevel = 12;

struct CompressorRelease {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

}  // namespace

std::string DeflateSmallest(std::string_view data)
{
    return DeflateWithLibdeflate(data, kStrongestLevel);
}

std::string DeflateWithLibdeflate(std::string_view data, int level)
{
    const std::unique_ptr<libdeflate_compressor, CompressorRelease> compressor(libdeflate_alloc_compressor(level));
    if (!compressor)
        throw ECompressionError("Not enough memory to compress at the smallest level");
    // The bound is about the size of the input, of which the output mostly uses a small part:
    // left uninitialised, the rest of it is never touched.
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), data.size());
    const std::unique_ptr<char[]> out(new char[bound]);
    const size_t written = libdeflate_zlib_compress(compressor.get(), data.data(), data.size(), out.get(), bound);
    if (written == 0)
        throw ECompressionError("error");
    return std::string(out.get(), written);
}

}  // namespace qz
