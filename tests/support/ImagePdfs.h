#pragma once

// Image-heavy files of real producers (img2pdf, Ghostscript, ImageMagick, qpdf), made by
// bench/make_image_pdfs.sh at a small scale once per build folder.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace qz::test {

// The folder holding them, or an empty path when they could not be made. Each test process
// (ctest runs one a case) finds them there; a process that loses the race to make them throws its
// own copy away.
inline std::filesystem::path MadeImagePdfs()
{
    namespace fs = std::filesystem;
    const fs::path directory = fs::path(BREVLET_BINARY_DIR) / "image-pdfs";
    if (fs::exists(directory / "manual.pdf"))
        return directory;
    const fs::path root = fs::path(BREVLET_FIXTURES_DIR).parent_path().parent_path();
    const fs::path making = directory.string() + "-" + std::to_string(::getpid());
    const std::string command =
        (root / "bench" / "make_image_pdfs.sh").string() + " " + making.string() + " 4 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    std::error_code ignored;
    fs::rename(making, directory, ignored);
    fs::remove_all(making, ignored);
    return directory;
}

}  // namespace qz::test
