#pragma once

// Running the tools that judge Brevlet's output: qpdf, pdfinfo and pdftoppm, and brevlet-cli
// itself, from command lines built of paths the tests chose (no spaces, no quotes).

#include <filesystem>
#include <string>
#include <vector>

namespace qz::test {

struct RunResult {
    int status = -1;
    std::string output;  // standard output and standard error together
};

RunResult run(const std::string& command);
// brevlet-cli's output without its warning lines.
std::string withoutWarnings(const std::string& output);
// The status brevlet-cli ends a successful run with: 3 when it warned about what it read or
// wrote, 0 when it did not.
int successStatus(const RunResult& brevlet);
std::string readFile(const std::filesystem::path& path);
// The page count pdfinfo reports, or -1.
int pdfinfoPages(const std::filesystem::path& file);
// Renders every page at 50 dpi, opening an encrypted file with password; the page images in
// page order.
std::vector<std::string> renderPages(const std::filesystem::path& file, const std::filesystem::path& directory,
                                     const std::string& password = "");

}  // namespace qz::test
