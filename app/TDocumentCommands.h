#pragma once

// What the window's commands do to the document, apart from any widget: load with a password
// prompt, save compressed or decoded, and measure the files read and written. The window runs
// these off its interface thread, one at a time.

#include "qzPDFDoc.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TDocumentCommands {
public:
    // Asks for the password of fileName as typed; wrongBefore tells that the last answer was
    // refused. nullopt means the user gave up.
    using TPasswordPrompt =
        std::function<std::optional<std::u16string>(const std::string& fileName, bool wrongBefore)>;

    TDocumentCommands();

    // The component, for wiring its progress and status events.
    TqzPDFDocument& Document() { return PDFDOC; }

    // Loads fileName. The empty password is tried first; only when the file refuses it is the
    // user asked, again after every wrong answer. Answers false when the user gave up, which
    // leaves no document.
    bool Load(const std::string& fileName, const TPasswordPrompt& prompt);
    // A document is loaded and can be saved.
    bool HasDocument() const { return FHasDocument; }
    // Size in bytes of the file the loaded document came from.
    int64_t InputSize() const { return FInputSize; }

    // Writes the loaded document with every decodable stream re-encoded and images as images
    // asks; answers the size of the file written (its name gains ".pdf" when it has no such
    // extension).
    int64_t Compress(const std::string& fileName, uint8_t algorithm, uint8_t level, bool objectStreams = false,
                     const qz::TImageOptions& images = {});
    // What the image choice of the last save made of its images.
    qz::TImageSavings ImageSavings() const { return PDFDOC.ImageSavings(); }
    // Loads source again and writes it with every decodable stream stored decoded; answers the
    // size of the file written, or nullopt when the user gave up at the password prompt.
    std::optional<int64_t> Decompress(const std::string& source, const std::string& target,
                                      const TPasswordPrompt& prompt);

private:
    int64_t Save(const std::string& fileName);

    TqzPDFDocument PDFDOC;
    bool FHasDocument = false;
    int64_t FInputSize = 0;
};

// Size in bytes of a file, as 64 bits; EFOpenError when it cannot be opened.
int64_t GetFileSizeOf(const std::string& fileName);
