// Load, save in memory at each mode, load the output again: a document that loaded must save,
// or fail with the kit's error, and what it saved must load.

#include "FuzzedDocument.h"

#include <cstdlib>

namespace {

struct SaveMode {
    bool Decode;
    bool Compress;
    uint8_t Level;
    bool Pack;
    bool Fonts;  // font programs converted and subset to the glyphs the text draws
};

constexpr SaveMode kModes[] = {
    {true, false, 0, false, false}, {true, true, 1, false, false}, {true, true, 1, true, true}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const SaveMode& mode : kModes) {
        std::unique_ptr<TqzPDFDocument> document = qz::fuzz::LoadDocument(bytes, "");
        if (!document)
            return 0;
        if (mode.Decode)
            document->EnableStreamDecoding();
        if (mode.Compress)
            document->SetCompression(0, mode.Level);
        document->SetObjectStreams(mode.Pack);
        document->SetConvertFonts(mode.Fonts);
        TMemoryStream output;
        try {
            document->SaveToStream(output);
        } catch (const Exception&) {
            continue;
        }
        if (!qz::fuzz::LoadDocument(std::string(output.View()), ""))
            std::abort();  // Brevlet wrote a file it cannot read
    }
    return 0;
}
