#include "qzRunInputs.h"

#include "Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz {

namespace {

// Readers accept up to this much junk before the header; so does the test for PDF files.
constexpr size_t kHeaderSearchBytes = 1024;
constexpr std::string_view kHeader = "%PDF-";

std::vector<std::string> readList(const std::string& source, bool nullSeparated, std::istream& standardInput)
{
    std::ifstream file;
    std::istream* in = &standardInput;
    if (source != "-") {
        file.open(source, std::ios::binary);
        if (!file)
            throw EFOpenError(source, std::strerror(errno));
        in = &file;
    }
    const std::string text{std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>()};
    const char separator = nullSeparated ? '\0' : '\n';
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

bool startsAsPdf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;  // let the load say why it cannot be read
    char buffer[kHeaderSearchBytes];
    ssize_t got;
    do {
        got = ::read(fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0)
        return got < 0;
    return std::string_view(buffer, static_cast<size_t>(got)).find(kHeader) != std::string_view::npos;
}

std::string baseName(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t separator = trimmed.find_last_of('/');
    return separator == std::string::npos ? trimmed : trimmed.substr(separator + 1);
}

// A listed name's place under an output folder: its own path, so that a list made by find is
// mirrored as a folder walked would be, without a leading "/" and "." parts. A name with ".."
// parts could reach out of the output folder; it keeps only its base name.
std::string listedRelative(const std::string& name)
{
    std::string relative;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string_view part(name.data() + start, end - start);
        if (part == "..")
            return baseName(name);
        if (!part.empty() && part != ".")
            relative += (relative.empty() ? "" : "/") + std::string(part);
        start = end + 1;
    }
    return relative;
}

// Appends the files below folder in name order, each with its path below root. Links to folders
// are not followed, so that a link back up cannot make the walk endless.
void walkFolder(const std::string& folder, const std::string& below, std::vector<TBatchInput>& inputs)
{
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        inputs.push_back({folder, below, "", std::string("Cannot read folder: ") + std::strerror(errno)});
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        const std::string relative = below.empty() ? name : below + "/" + name;
        struct stat link {};
        struct stat status {};
        if (::lstat(path.c_str(), &link) != 0 || ::stat(path.c_str(), &status) != 0)
            continue;  // gone, or a link that leads nowhere
        if (S_ISDIR(link.st_mode))
            walkFolder(path, relative, inputs);
        else if (S_ISREG(status.st_mode))
            inputs.push_back({path, relative, startsAsPdf(path) ? "" : "not a PDF file", ""});
    }
}

}  // namespace

std::vector<TBatchInput> CollectInputs(const TInputSource& source, std::istream& standardInput)
{
    // A name given on the line goes into the output folder as cp would put it there; a listed one
    // keeps its path.
    struct TName {
        std::string Name;
        std::string Relative;
        bool Listed;
    };
    std::vector<TName> names;
    for (const std::string& name : source.Names)
        names.push_back({name, baseName(name), false});
    if (source.FilesFrom) {
        for (std::string& name : readList(*source.FilesFrom, source.NullSeparated, standardInput)) {
            std::string relative = listedRelative(name);
            names.push_back({std::move(name), std::move(relative), true});
        }
    }
    std::vector<TBatchInput> inputs;
    for (const auto& [name, relative, listed] : names) {
        struct stat status {};
        const bool isFolder = name != "-" && ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        if (!isFolder)
            inputs.push_back({name, relative, "", ""});
        else if (source.Recursive)
            walkFolder(name, listed ? relative : "", inputs);
        else
            inputs.push_back({name, baseName(name), "", "is a folder; give -r to work on the PDF files in it"});
    }
    return inputs;
}

std::string OutputNameFor(const std::string& folder, const std::string& relative, const std::string& suffix)
{
    std::string name = relative;
    constexpr std::string_view kExtension = ".pdf";
    std::string tail = name.size() >= kExtension.size() ? name.substr(name.size() - kExtension.size()) : "";
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (tail == kExtension)
        name.insert(name.size() - kExtension.size(), suffix);
    else
        name += suffix + std::string(kExtension);
    return (folder.ends_with('/') ? folder : folder + "/") + name;
}

}  // namespace qz
