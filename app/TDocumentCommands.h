#pragma once

// What the window's commands do to the document, apart from any widget: load it (asking for its
// password), save it compressed or decoded, and say what happened. The window runs these off its
// interface thread, one at a time.

#include "qzJobDocument.h"

#include <cstdint>
#include <optional>
#include <string>

class TDocumentCommands {
public:
    // The events serve every load and save; their password question is asked after the empty
    // password was refused, again after every wrong answer.
    explicit TDocumentCommands(qz::TJobEvents events);

    // Loads fileName. Answers false when the user gave up at the password question, which leaves
    // no document.
    bool Load(const std::string& fileName);
    // A document is loaded and can be saved.
    bool HasDocument() const { return FDocument.IsOpen(); }
    // Size in bytes of the file the loaded document came from.
    int64_t InputSize() const { return FLoaded.BytesIn.value_or(0); }

    // Writes the loaded document as settings (a compress) ask to fileName (".pdf" added when it
    // has no such extension); the outcome carries what the load and the save told.
    qz::TJobOutcome Compress(const std::string& fileName, const qz::TJobSettings& settings);
    // Loads source again and writes it with every decodable stream stored decoded; the outcome
    // is skipped when the user gave up at the password question.
    qz::TJobOutcome Decompress(const std::string& source, const std::string& target);

private:
    qz::TJobDocument FDocument;
    qz::TJobOutcome FLoaded;  // what the load told
};
