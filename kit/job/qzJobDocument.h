#pragma once

// One document of a run: opened once (asking for its password when it needs one), then
// described or written as the settings say, as often as asked.

#include "qzJobOutcome.h"
#include "qzJobSettings.h"
#include "qzOutputTarget.h"

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace qz {

// A signed document that may not be written again.
class ESignedDocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TJobDocument {
public:
    explicit TJobDocument(TJobEvents events = {});
    ~TJobDocument();
    TJobDocument(const TJobDocument&) = delete;
    TJobDocument& operator=(const TJobDocument&) = delete;

    // Loads input ("-" reads standard input whole), trying the settings' password first and then
    // asking the events' question after every refusal. Fills outcome's input size, pages and
    // encryption as soon as they are known, so that a file failing later still says what it was.
    // Answers false when the question was given up, which leaves no document.
    bool Open(const std::string& input, const TJobSettings& settings, TJobOutcome& outcome);
    bool IsOpen() const { return FDocument != nullptr; }
    // The file actually read: its name may have gained ".pdf".
    const std::string& FileName() const;
    TDocumentFacts Facts() const;
    // The questions and reports this document's loads and saves go through.
    const TJobEvents& Events() const { return FEvents; }

    // Writes the open document to target as settings.Mode asks; a signed one only when the
    // settings or the events' question allow breaking its signature. onlyBelow keeps a regular file
    // from being replaced by a new form that is not smaller than that many bytes; standard output
    // goes to standardOutput. Fills outcome's output, size, images and fonts; a form kept out by
    // onlyBelow makes it skipped. With a target size, a form that cannot fit fails the file and
    // is written all the same, unless target is the input itself (inPlace), which so large a form
    // does not replace.
    void Save(const TOutputTarget& target, const TJobSettings& settings, std::optional<uintmax_t> onlyBelow,
              bool inPlace, std::ostream& standardOutput, TJobOutcome& outcome);

private:
    void refuseBreakingSignature(const TJobSettings& settings) const;
    void saveWithinTarget(const TOutputTarget& target, const TJobSettings& settings,
                          std::optional<uintmax_t> onlyBelow, bool inPlace, std::ostream& standardOutput,
                          TJobOutcome& outcome);

    TJobEvents FEvents;
    TJobOutcome* FOutcome = nullptr;  // of the open or save under way
    std::unique_ptr<TqzPDFDocument> FDocument;
};

}  // namespace qz
