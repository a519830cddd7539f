/*
 * Runs command-line tools through the shell and turns what they print or write into values a test
 * can compare. Everything started here goes through run, which gathers output and exit status;
 * pdfinfoPages and renderPages build their commands for it, and successStatus and withoutWarnings
 * work on the output it collected.
 */
#include "OracleTools.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string_view>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace qz::test {

// Works because run merges standard error into the output, where the warnings are searched for.
int successStatus(const RunResult& brevlet) {
    return brevlet.output.find("warning: ") == std::string::npos ? 0 : 3;
}

// The added redirection covers only the last command of a list, so a caller with several must
// group them in braces. The status stays -1 if the pipe cannot be opened.
RunResult run(const std::string& command) {
    RunResult result;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), ::pclose);
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) result.output.append(buffer, n);
    // Released first, so that the pipe is closed once and its status can be read; the deleter
    // serves only an early exit.
    int status = ::pclose(pipe.release());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string withoutWarnings(const std::string& output) {
    std::string kept;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // Keeps the newline with its line; a last line without one runs to the end of the output.
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string_view line(output.data() + start, end - start);
        if (!line.starts_with("brevlet-cli: warning: ")) kept += line;
        start = end;
    }
    return kept;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int pdfinfoPages(const fs::path& file) {
    RunResult r = run("pdfinfo " + file.string());
    std::smatch m;
    static const std::regex pages(R"(Pages:\s+(\d+))");
    if (r.status != 0 || !std::regex_search(r.output, m, pages)) return -1;
    return std::stoi(m[1]);
}

std::vector<std::string> renderPages(const fs::path& file, const fs::path& directory, const std::string& password) {
    fs::create_directories(directory);
    // Given as both, the password opens the file whichever of the two it is.
    const std::string passwords = password.empty() ? "" : " -opw '" + password + "' -upw '" + password + "'";
    // Every entry of directory is then taken for a page, so it should hold nothing beforehand. An
    // empty result means the tool failed or wrote no image.
    RunResult r = run("pdftoppm -r 50" + passwords + " " + file.string() + " " + (directory / "page").string());
    if (r.status != 0) return {};
    std::vector<fs::path> images;
    for (const auto& entry : fs::directory_iterator(directory)) images.push_back(entry.path());
    // pdftoppm pads the page numbers to one width, so the names sort in page order.
    std::sort(images.begin(), images.end());
    std::vector<std::string> pages;
    for (const auto& image : images) pages.push_back(readFile(image));
    return pages;
}

}  // namespace qz::test
