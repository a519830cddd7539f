#pragma once

// Bytes whose size is not known in advance, such as a stream's data on its way to the output: held
// in memory while the budget allows, and in a nameless temporary file once it does not, so that a
// stream of gigabytes costs disk space rather than memory. The file has no name from the start,
// so nothing is left behind however the program ends.

#include "MemoryBudget.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qz {

class TSpillBuffer {
public:
    // The file, when one is needed, is made in directory.
    TSpillBuffer(TMemoryBudget* budget, std::string directory);
    ~TSpillBuffer();
    TSpillBuffer(const TSpillBuffer&) = delete;
    TSpillBuffer& operator=(const TSpillBuffer&) = delete;

    void Append(std::string_view bytes);
    size_t Size() const { return FSize; }
    bool InFile() const { return FFile >= 0; }
    // The bytes from the first, handed to use in pieces of bounded size.
    void ReadPieces(const std::function<void(std::string_view piece)>& use) const;
    // size bytes from offset on, fewer at the end.
    std::string Read(size_t offset, size_t size) const;
    // The same bytes where they are held in memory, else read into buffer: valid while the buffer
    // lives and is not appended to, and buffer is not changed.
    std::string_view Read(size_t offset, size_t size, std::string& buffer) const;
    // All the bytes as one range, valid while the buffer lives and is not appended to: the memory,
    // or the file mapped read-only.
    std::string_view View();

    // The folder for temporary files when no other is given: $TMPDIR, else /tmp.
    static std::string DefaultDirectory();

private:
    void MoveToFile();
    void WriteToFile(std::string_view bytes);

    TBudgetShare FShare;
    std::string FDirectory;
    std::string FMemory;
    size_t FSize = 0;
    int FFile = -1;
    void* FMapping = nullptr;
    size_t FMappedSize = 0;
};

}  // namespace qz
