#pragma once

// The inputs of a run over many files: the names given, the names listed by --files-from and,
// with --recursive, the PDF files found in the folders among them.


#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace qz {

struct TBatchInput {
    std::string Path;      // as given or found
    // Its name under an output folder: the base name of a file named on the command line, the
    // path of a listed file, the path below a folder walked.
    std::string Relative;
    std::string Skip;      // why it is passed over, or empty
    std::string Failure;   // why it cannot be worked on at all, or empty
};

// Where a run's inputs come from.
struct TInputSource {
    std::vector<std::string> Names;        // files and folders, in order; "-" is standard input
    std::optional<std::string> FilesFrom;  // a list of inputs, "-" for standard input
    bool NullSeparated = false;            // that list's names end in NUL rather than a line end
    bool Recursive = false;                // folders are walked for the PDF files in them
};

// Reads the list (from standardInput for "-") and walks folders; a list that cannot be read
// throws. Files found in folders that do not start as PDF files are marked skipped.
std::vector<TBatchInput> CollectInputs(const TInputSource& source, std::istream& standardInput);

// The output's name for input under an output folder: TEXT inserted before a final ".pdf" in any
// letter case, or TEXT and ".pdf" added to a name without one.
std::string OutputNameFor(const std::string& folder, const std::string& relative, const std::string& suffix);

}  // namespace qz
