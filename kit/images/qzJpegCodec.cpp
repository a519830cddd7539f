/*
 * Decodes JPEG data into rows of samples and encodes samples as JPEG, raising libjpeg's failures
 * as exceptions. Each direction has two layers: an inner function makes the library calls and
 * returns false when one fails, and its caller owns the work struct and the C++ objects and throws
 * once the library's state is destroyed. DecodeJpeg collects the rows that DecodeJpegRows hands
 * over, and WithSmallerScans encodes once more to compare sizes. Each call sets up its own library
 * state, so calls share nothing here.
 */
#include "qzJpegCodec.h"

#include "Exception.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace qz {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the call that started the work, which then raises the error as an Exception. Only plain data
// lives between the jump's start and its landing, so nothing is skipped that needs destroying.
struct ErrorManager {
    // Has to stay the first member: libjpeg knows only this part's address, and jumpOnError casts
    // it back to the whole struct.
    jpeg_error_mgr Manager;
    std::jmp_buf Landing;
    char Message[JMSG_LENGTH_MAX] = {};
};

extern "C" void jumpOnError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->Message);
    // Makes the setjmp return a second time, now with 1. The message is formatted before this
    // because the landing destroys info.
    std::longjmp(errors->Landing, 1);
}

// Warnings (corrupt but readable data) are not printed.
extern "C" void ignoreMessage(j_common_ptr, int) {}

void installErrors(ErrorManager& errors)
{
    // Fills in every handler, so the two replacements have to come after it.
    jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = jumpOnError;
    errors.Manager.emit_message = ignoreMessage;
}

// Lives in the caller's frame, so its contents are still defined after a jump; locals of
// decodeInto changed since setjmp would not be.
struct DecodeWork {
    jpeg_decompress_struct Info;
    ErrorManager Errors;
    // Tells a refusal by decodeInto from a failure of libjpeg, since a refusal leaves no message.
    bool TooLarge = false;
};

// Returns false with the message in work.Errors when libjpeg fails.
constexpr unsigned kScaleDenominator = 8;

// The fewest eighths of size that still give at least need pixels out of stored ones.
unsigned eighthsFor(JDIMENSION stored, int32_t need)
{
    // Rounds up, as libjpeg does for its output size. For 300 pixels out of 1000, one and two
    // eighths give 125 and 250, and three give 375, so the answer is 3. A need above the stored
    // size ends at 8, the full size.
    for (unsigned eighths = 1; eighths < kScaleDenominator; ++eighths) {
        if ((uint64_t{stored} * eighths + kScaleDenominator - 1) / kScaleDenominator >= static_cast<uint64_t>(need))
            return eighths;
    }
    return kScaleDenominator;
}

bool decodeInto(DecodeWork& work, std::string_view data, int colorTransform, int64_t maxSamples, int32_t atLeastWidth,
                int32_t atLeastHeight, TJpegImage& image, const TJpegRowUse& use)
{
    jpeg_decompress_struct& info = work.Info;
    info.err = &work.Errors.Manager;
    // Set before the first library call, as creating the decompressor can already fail. The caller
    // zeroes Info, so destroying it is harmless even then.
    if (setjmp(work.Errors.Landing) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // The header has to be read first, because reading it sets a colour space guessed from the
    // markers, which this overrides. With -1, or a single component, the guess stands.
    if (colorTransform == 0 && info.num_components == 3)
        info.jpeg_color_space = JCS_RGB;
    else if (colorTransform == 0 && info.num_components == 4)
        info.jpeg_color_space = JCS_CMYK;
    else if (colorTransform == 1 && info.num_components == 3)
        info.jpeg_color_space = JCS_YCbCr;
    else if (colorTransform == 1 && info.num_components == 4)
        info.jpeg_color_space = JCS_YCCK;
    if (info.num_components == 3)
        info.out_color_space = JCS_RGB;
    else if (info.num_components == 4)
        info.out_color_space = JCS_CMYK;
    // Counts the stored size, before any scaling down, so asking for a small result does not lift
    // the limit. The first factor is widened so that the product is worked out in 64 bits.
    const int64_t samples = int64_t{info.image_width} * info.image_height * info.num_components;
    if (info.num_components == 2 || samples > maxSamples) {
        work.TooLarge = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    image.StoredWidth = static_cast<int32_t>(info.image_width);
    image.StoredHeight = static_cast<int32_t>(info.image_height);
    if (atLeastWidth > 0 && atLeastHeight > 0) {
        // The larger scale serves both directions: 1000 x 1000 with 300 x 600 needed asks for 3
        // and 5 eighths, and 5 gives 625 x 625.
        info.scale_num = std::max(eighthsFor(info.image_width, atLeastWidth), eighthsFor(info.image_height, atLeastHeight));
        info.scale_denom = kScaleDenominator;
    }
    jpeg_start_decompress(&info);
    // The output size is settled by jpeg_start_decompress, and use reads it from image, so the
    // shape is filled in between the start and the first row.
    image.Pixels.Width = static_cast<int32_t>(info.output_width);
    image.Pixels.Height = static_cast<int32_t>(info.output_height);
    image.Pixels.Components = info.output_components;
    image.AdobeMarker = info.saw_Adobe_marker != 0;
    // The row lives in libjpeg's pool, which the jump of an error frees with the rest.
    const auto rowBytes = static_cast<JDIMENSION>(info.output_width * static_cast<JDIMENSION>(info.output_components));
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, rowBytes, 1);
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, row, 1);
        // The same row buffer is filled again on the next turn, so use has to copy whatever it
        // keeps.
        use(image, row[0]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

struct EncodeWork {
    jpeg_compress_struct Info;
    ErrorManager Errors;
    // As this is null, jpeg_mem_dest allocates the buffer itself with malloc, so EncodeJpeg
    // releases it with std::free. The size is final once jpeg_finish_compress has run.
    unsigned char* Output = nullptr;
    unsigned long OutputSize = 0;
};

bool encodeInto(EncodeWork& work, const TPixels& pixels, int quality, TJpegScans scans)
{
    jpeg_compress_struct& info = work.Info;
    info.err = &work.Errors.Manager;
    if (setjmp(work.Errors.Landing) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &work.Output, &work.OutputSize);
    info.image_width = static_cast<JDIMENSION>(pixels.Width);
    info.image_height = static_cast<JDIMENSION>(pixels.Height);
    info.input_components = pixels.Components;
    info.in_color_space = pixels.Components == 1 ? JCS_GRAYSCALE : pixels.Components == 3 ? JCS_RGB : JCS_CMYK;
    // Picks the stored colour space and sampling from in_color_space, so that has to be set
    // before. It also resets quality, tables and scans, so those are set after.
    jpeg_set_defaults(&info);
    // TRUE holds the quantisation steps to 255, the most that baseline JPEG can store.
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = scans == TJpegScans::SequentialForMeasure ? FALSE : TRUE;
    if (scans == TJpegScans::Progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = static_cast<size_t>(pixels.Width) * static_cast<size_t>(pixels.Components);
    while (info.next_scanline < info.image_height) {
        // libjpeg's row type is not const, though the encoder only reads the row.
        auto row = const_cast<JSAMPROW>(pixels.Samples.data() + size_t{info.next_scanline} * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

// Rows may already have gone to use when damaged data makes this throw, so a caller has to discard
// what it gathered.
TJpegImage DecodeJpegRows(std::string_view data, int colorTransform, int64_t maxSamples, int32_t atLeastWidth,
                          int32_t atLeastHeight, const TJpegRowUse& use)
{
    DecodeWork work{};
    installErrors(work.Errors);
    TJpegImage image;
    if (!decodeInto(work, data, colorTransform, maxSamples, atLeastWidth, atLeastHeight, image, use)) {
        if (work.TooLarge)
            throw Exception("The JPEG image is larger than the limit, or has an unusual number of components");
        throw Exception(Format("Unreadable JPEG data: %s", {work.Errors.Message}));
    }
    return image;
}

TJpegImage DecodeJpeg(std::string_view data, int colorTransform, int64_t maxSamples, int32_t atLeastWidth,
                      int32_t atLeastHeight, std::vector<uint8_t> memory)
{
    std::vector<uint8_t> samples = std::move(memory);
    // Drops the contents but keeps the capacity, so a buffer from an earlier decoding of the same
    // size is filled without a new allocation.
    samples.clear();
    TJpegImage image = DecodeJpegRows(data, colorTransform, maxSamples, atLeastWidth, atLeastHeight,
                                      [&](const TJpegImage& shape, const uint8_t* row) {
                                          const size_t rowBytes = static_cast<size_t>(shape.Pixels.Width) *
                                                                  static_cast<size_t>(shape.Pixels.Components);
                                          // Only the first row finds samples empty. The size is
                                          // not known sooner, as scaling may have changed it.
                                          if (samples.empty())
                                              samples.reserve(rowBytes * static_cast<size_t>(shape.Pixels.Height));
                                          samples.insert(samples.end(), row, row + rowBytes);
                                      });
    image.Pixels.Samples = std::move(samples);
    return image;
}

std::string EncodeJpeg(const TPixels& pixels, int quality, TJpegScans scans)
{
    // encodeInto takes any count other than 1 and 3 for CMYK, so other counts have to be stopped
    // here.
    if (pixels.Components != 1 && pixels.Components != 3 && pixels.Components != 4)
        throw Exception("JPEG holds 1, 3 or 4 components here");
    EncodeWork work{};
    installErrors(work.Errors);
    const bool encoded = encodeInto(work, pixels, quality, scans);
    std::string result;
    if (encoded)
        result.assign(reinterpret_cast<const char*>(work.Output), work.OutputSize);
    // Comes before the throw so that the buffer is released on failure as well.
    std::free(work.Output);
    if (!encoded)
        throw Exception(Format("JPEG encoding failed: %s", {work.Errors.Message}));
    return result;
}

std::string WithSmallerScans(const TPixels& pixels, int quality, std::string sequential)
{
    std::string progressive = EncodeJpeg(pixels, quality, TJpegScans::Progressive);
    // The two are compared by size alone, so sequential has to come from the same pixels and
    // quality. It is kept when the sizes are equal.
    return progressive.size() < sequential.size() ? progressive : sequential;
}

}  // namespace qz
