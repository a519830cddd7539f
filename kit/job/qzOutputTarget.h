#pragma once

// Where a document is written: a new regular file that takes its name's place only once it is
// complete, a pipe or device that is written to as it stands, or standard output.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

class TqzPDFDocument;

namespace qz {
struct TSavedFile;
}

namespace qz {

enum class TTargetKind { File, Device, StandardOutput };

struct TOutputTarget {
    TTargetKind Kind = TTargetKind::File;
    std::string Name;  // the name written to; "-" for standard output
};

// The target that the OUTPUT given on the command line stands for. A regular file gets ".pdf"
// added unless its name ends in it; "-", a name under /dev and an existing pipe, socket or
// device are taken as they are.
TOutputTarget TargetFor(const std::string& given);

// Refuses, before any work is done, a file name that the file system would refuse at the end:
// the whole path, or its last part together with the temporary name written beside it.
void CheckNameFits(const TOutputTarget& target);

struct TSaveOptions {
    bool ReplaceReadOnly = false;
    // A regular file is replaced only by a smaller one: the new form is dropped when it would not
    // be smaller than this many bytes.
    std::optional<uintmax_t> OnlyBelow;
};

// Writes the document to target; standard output goes to standardOutput.
TSavedFile SaveDocument(TqzPDFDocument& document, const TOutputTarget& target, const TSaveOptions& options,
                        std::ostream& standardOutput);

// Writes a document already saved in memory to target, as SaveDocument would.
TSavedFile WriteSavedBytes(const TOutputTarget& target, std::string_view bytes, const TSaveOptions& options,
                           std::ostream& standardOutput);

}  // namespace qz
