#pragma once

// The feature-rich inputs of the producer-files test: files made by the producers Debian ships
// (pdfTeX with hyperref, Ghostscript's pdfmark, cairo, qpdf's attachments and encryption) and
// three the test builds itself. Each maker writes its file into work and returns its path;
// a producer that fails raises std::runtime_error.

#include <filesystem>
#include <string>

namespace qz::test {

// The text of the attachment that alone is encrypted.
extern const std::string kSecretText;

std::filesystem::path pdftexFile(const std::filesystem::path& work);
std::filesystem::path ghostscriptFile(const std::filesystem::path& work);
std::filesystem::path cairoFile(const std::filesystem::path& work);
// base with a text file and 3000 pseudo-random bytes attached by qpdf.
std::filesystem::path withAttachments(const std::filesystem::path& base, const std::filesystem::path& work);
// base encrypted by qpdf with user password "user" and owner password "owner"; options are
// qpdf's key length and encryption options.
std::filesystem::path qpdfEncrypted(const std::filesystem::path& base, const std::string& options,
                                    const std::filesystem::path& work);
std::filesystem::path attachmentOnlyEncryptedFile(const std::filesystem::path& work);
std::filesystem::path smallAndLargeRealsFile(const std::filesystem::path& work);
std::filesystem::path outlineLoopFile(const std::filesystem::path& work);

}  // namespace qz::test
