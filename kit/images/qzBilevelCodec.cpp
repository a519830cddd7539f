/*
 * Packs 1-bit rows as CCITT G4 by letting libtiff write a whole TIFF into a string and cutting the
 * one strip out of it. The callbacks stand in for a file and share one MemoryFile, while
 * keepMessage collects libtiff's text for the exceptions. The fields must be set before the strip
 * is written, and the strip copied before the TIFF is closed.
 */
#include "qzBilevelCodec.h"

#include "Exception.h"
#include "qzPixels.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>

#include <tiffio.h>

namespace qz {

namespace {

// The TIFF file libtiff writes, held in memory; only the strip's bytes are kept from it.
struct MemoryFile {
    std::string Bytes;
    toff_t Position = 0;
};

extern "C" tmsize_t readNothing(thandle_t, void*, tmsize_t)
{
    return 0;
}

extern "C" tmsize_t writeMemory(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const auto end = static_cast<size_t>(file->Position) + static_cast<size_t>(size);
    // The file grows but never shrinks, so libtiff can go back and rewrite earlier bytes without
    // losing later ones.
    if (file->Bytes.size() < end)
        file->Bytes.resize(end);
    std::memcpy(file->Bytes.data() + file->Position, buffer, static_cast<size_t>(size));
    file->Position = end;
    return size;
}

extern "C" toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // SEEK_SET needs no change, as offset already counts from the start.
    if (whence == SEEK_CUR)
        offset += file->Position;
    else if (whence == SEEK_END)
        offset += file->Bytes.size();
    file->Position = offset;
    return offset;
}

extern "C" int closeMemory(thandle_t)
{
    return 0;
}

extern "C" toff_t sizeOfMemory(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->Bytes.size();
}

extern "C" int mapNothing(thandle_t, void**, toff_t*)
{
    // Zero tells libtiff that the file cannot be mapped.
    return 0;
}

extern "C" void unmapNothing(thandle_t, void*, toff_t) {}

// libtiff's messages are kept for the error raised, not printed.
extern "C" int keepMessage(TIFF*, void* userData, const char*, const char* format, va_list arguments)
{
    auto* message = static_cast<std::string*>(userData);
    char text[256];
    // Longer messages are cut at 255 characters, and a later message replaces an earlier one.
    std::vsnprintf(text, sizeof text, format, arguments);
    *message = text;
    // Nonzero stops libtiff from passing the message on to its global handler as well.
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

std::string EncodeG4(std::string_view packedRows, int32_t width, int32_t height)
{
    const size_t rowBytes = PackedRowBytes(width, 1, 1);
    // The tests of width and height come first, so rowBytes is not zero when it divides. Rows
    // beyond height are accepted and ignored.
    if (width < 1 || height < 1 || packedRows.size() / rowBytes < static_cast<size_t>(height))
        throw Exception("The bilevel rows do not fill the image");
    std::string message;
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepMessage, &message);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), keepMessage, &message);
    // Declared before tiff, as are options and message, so that they outlive it: closing the TIFF
    // may still use the callbacks.
    MemoryFile file;
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("g4", "w", &file, readNothing, writeMemory, seekMemory,
                                                             closeMemory, sizeOfMemory, mapNothing, unmapNothing,
                                                             options.get()));
    if (!tiff)
        throw Exception(Format("libtiff could not start: %s", {message}));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff.get(), TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // All rows go in one strip, so the result is a single run of G4 data.
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
    const tmsize_t size = static_cast<tmsize_t>(rowBytes * static_cast<size_t>(height));
    if (TIFFWriteEncodedStrip(tiff.get(), 0, const_cast<char*>(packedRows.data()), size) < 0)
        throw Exception(Format("CCITT G4 encoding failed: %s", {message}));
    // Both arrays belong to tiff and are gone once it closes.
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_STRIPOFFSETS, &offsets) != 1 ||
        TIFFGetField(tiff.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || offsets == nullptr || counts == nullptr ||
        offsets[0] + counts[0] > file.Bytes.size())
        throw Exception("CCITT G4 encoding left no strip");
    return file.Bytes.substr(static_cast<size_t>(offsets[0]), static_cast<size_t>(counts[0]));
}

}  // namespace qz
