#include "MappedFile.h"

#include <cstdint>
#include <string_view>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz {
namespace {

// Ranges smaller than this stay mapped: handing back a few pages costs a system call and a flush
// of every thread's address translations, more than the pages are worth. The input's small
// streams together stay within its own size.
constexpr size_t kSmallestReleasedRange = size_t{1} << 20;

class TMapping final : public TBorrowedBytes {
public:
    TMapping(void* address, size_t size) : address_(address), size_(size) {}
    ~TMapping() override { ::munmap(address_, size_); }
    TMapping(const TMapping&) = delete;
    TMapping& operator=(const TMapping&) = delete;

    std::string_view Bytes() const { return {static_cast<const char*>(address_), size_}; }

    // The mapping is private and never written, so dropped pages come back from the file as
    // they were; a range outside it is ignored, as that would drop memory that has no file.
    void ReleasePages(std::string_view bytes) const override
    {
        const auto start = reinterpret_cast<uintptr_t>(bytes.data());
        const auto base = reinterpret_cast<uintptr_t>(address_);
        if (bytes.size() < kSmallestReleasedRange || start < base || bytes.size() > size_ ||
            start - base > size_ - bytes.size())
            return;
        const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        const uintptr_t first = (start + page - 1) / page * page;
        const uintptr_t end = (start + bytes.size()) / page * page;
        if (first < end)
            ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    }

private:
    void* address_;
    size_t size_;
};

} // namespace

std::unique_ptr<TMemoryStream> MapOrReadFile(const std::string& fileName)
{
    TFileStream file(fileName, TFileMode::fmOpenRead);
    struct stat status {};
    if (::fstat(file.Handle(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        const auto size = static_cast<size_t>(status.st_size);
        void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Handle(), 0);
        if (address != MAP_FAILED) {
            auto mapping = std::make_shared<const TMapping>(address, size);
            const std::string_view bytes = mapping->Bytes();
            return std::make_unique<TMemoryStream>(bytes, std::move(mapping));
        }
    }
    auto memory = std::make_unique<TMemoryStream>();
    memory->LoadFromStream(file);
    return memory;
}

} // namespace qz
