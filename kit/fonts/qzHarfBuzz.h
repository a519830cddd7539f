#pragma once

// HarfBuzz objects owned as unique pointers, and a face read from program bytes in memory.

#include <hb.h>

#include <memory>
#include <string_view>

namespace qz {

template <typename T, void (*Destroy)(T*)>
struct THbDestroy {
    void operator()(T* object) const { Destroy(object); }
};

using THbBlob = std::unique_ptr<hb_blob_t, THbDestroy<hb_blob_t, hb_blob_destroy>>;
using THbFace = std::unique_ptr<hb_face_t, THbDestroy<hb_face_t, hb_face_destroy>>;
using THbFont = std::unique_ptr<hb_font_t, THbDestroy<hb_font_t, hb_font_destroy>>;

// The first face of a TrueType or OpenType program; program must outlive it. HarfBuzz answers
// an unreadable program with an empty face, which has no glyphs.
inline THbFace FaceOf(std::string_view program)
{
    const THbBlob blob(hb_blob_create(program.data(), static_cast<unsigned>(program.size()),
                                      HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    return THbFace(hb_face_create(blob.get(), 0));
}

inline std::string_view BytesOf(hb_blob_t* blob)
{
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    return {data, data != nullptr ? length : 0};
}

}  // namespace qz
