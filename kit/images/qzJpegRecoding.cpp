#include "qzJpegRecoding.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include <jpeglib.h>

namespace qz {

namespace {

// The largest image re-coded, in samples: its coefficients are held whole while it is written.
constexpr uint64_t kMostSamples = uint64_t{1} << 29;
// What libjpeg may allocate for one image before it gives up (and the data stays as read).
constexpr long kMostMemory = 2L << 30;

// libjpeg reports errors by calling error_exit, which must not return. It jumps back to the
// code that started the work; the frames in between are libjpeg's C frames only.
struct JumpingErrors {
    jpeg_error_mgr Manager;
    std::jmp_buf* Back;
};

[[noreturn]] void jumpBack(j_common_ptr info)
{
    std::longjmp(*reinterpret_cast<JumpingErrors*>(info->err)->Back, 1);
}

// Warnings (damaged entropy data, a missing end marker) are not printed, only counted: data
// with any of them is left as it was. Level -1 is a warning; higher levels are trace messages.
void countWarnings(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

// errors made to jump to back on an error, and to count warnings.
void jumpBackOnErrors(JumpingErrors& errors, std::jmp_buf& back)
{
    jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = jumpBack;
    errors.Manager.emit_message = countWarnings;
    errors.Back = &back;
}

// One lossless re-coding of jpeg into a buffer that libjpeg allocates with malloc; the caller
// frees *out. Returns false when libjpeg failed or warned. No C++ object lives in this frame, so
// the jump from an error leaves nothing to unwind.
bool transcode(const unsigned char* jpeg, unsigned long size, bool progressive, unsigned char** out,
               unsigned long* outSize)
{
    jpeg_decompress_struct source;
    jpeg_compress_struct target;
    std::jmp_buf back;
    JumpingErrors sourceErrors;
    JumpingErrors targetErrors;
    jumpBackOnErrors(sourceErrors, back);
    jumpBackOnErrors(targetErrors, back);
    source.err = &sourceErrors.Manager;
    target.err = &targetErrors.Manager;
    jpeg_create_decompress(&source);
    jpeg_create_compress(&target);
    if (setjmp(back) != 0) {
        jpeg_destroy_compress(&target);
        jpeg_destroy_decompress(&source);
        return false;
    }
    source.mem->max_memory_to_use = kMostMemory;
    target.mem->max_memory_to_use = kMostMemory;
    jpeg_mem_src(&source, jpeg, size);
    jpeg_read_header(&source, TRUE);
    const uint64_t samples = uint64_t{source.image_width} * source.image_height *
                             static_cast<uint64_t>(source.num_components);
    bool written = false;
    if (samples <= kMostSamples) {
        jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
        if (sourceErrors.Manager.num_warnings == 0) {
            jpeg_copy_critical_parameters(&source, &target);
            // The markers as the input had them: a decoder infers the colour transform from
            // their presence as much as from their content.
            target.write_JFIF_header = source.saw_JFIF_marker;
            target.write_Adobe_marker = source.saw_Adobe_marker;
            target.optimize_coding = TRUE;
            if (progressive)
                jpeg_simple_progression(&target);
            jpeg_mem_dest(&target, out, outSize);
            jpeg_write_coefficients(&target, coefficients);
            jpeg_finish_compress(&target);
            written = true;
        }
        jpeg_finish_decompress(&source);
        written = written && sourceErrors.Manager.num_warnings == 0;
    }
    jpeg_destroy_compress(&target);
    jpeg_destroy_decompress(&source);
    return written;
}

std::optional<std::string> transcoded(std::string_view jpeg, bool progressive)
{
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const bool ok = transcode(reinterpret_cast<const unsigned char*>(jpeg.data()),
                              static_cast<unsigned long>(jpeg.size()), progressive, &out, &outSize);
    std::optional<std::string> result;
    if (ok)
        result.emplace(reinterpret_cast<const char*>(out), outSize);
    std::free(out);
    return result;
}

// The coefficients of jpeg as libjpeg stores them whole: each component's blocks, in whole
// units of its sampling factors. No C++ object lives in this frame either.
bool readCoefficientBytes(const unsigned char* jpeg, unsigned long size, size_t* bytes)
{
    jpeg_decompress_struct source;
    std::jmp_buf back;
    JumpingErrors errors;
    jumpBackOnErrors(errors, back);
    source.err = &errors.Manager;
    jpeg_create_decompress(&source);
    if (setjmp(back) != 0) {
        jpeg_destroy_decompress(&source);
        return false;
    }
    jpeg_mem_src(&source, jpeg, size);
    jpeg_read_header(&source, TRUE);
    *bytes = 0;
    for (int i = 0; i < source.num_components; ++i) {
        const jpeg_component_info& component = source.comp_info[i];
        const auto roundUp = [](JDIMENSION blocks, int factor) {
            const auto unit = static_cast<size_t>(factor);
            return (size_t{blocks} + unit - 1) / unit * unit;
        };
        *bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                  roundUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
    }
    jpeg_destroy_decompress(&source);
    return true;
}

}  // namespace

std::optional<size_t> JpegCoefficientBytes(std::string_view jpeg)
{
    size_t bytes = 0;
    if (!readCoefficientBytes(reinterpret_cast<const unsigned char*>(jpeg.data()),
                              static_cast<unsigned long>(jpeg.size()), &bytes))
        return std::nullopt;
    return bytes;
}

std::optional<std::string> RecodeJpegLosslessly(std::string_view jpeg)
{
    // Sequential scans with tables made for the image are what data written with stock tables
    // gains most from. Progressive scans are tried only where those gain nothing (the tables were
    // made for the image already): on other data they come out a few percent smaller on some
    // photos and larger on others, for two thirds more time.
    std::optional<std::string> recoded = transcoded(jpeg, false);
    if (recoded && recoded->size() >= jpeg.size())
        recoded = transcoded(jpeg, true);
    if (!recoded || recoded->size() >= jpeg.size())
        return std::nullopt;
    return recoded;
}

}  // namespace qz
