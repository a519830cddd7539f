#include "MappedFile.h"

#include <string_view>

#include <sys/mman.h>
#include <sys/stat.h>

namespace qz {
namespace {

class TMapping {
public:
    TMapping(void* address, size_t size) : address_(address), size_(size) {}
    ~TMapping() { ::munmap(address_, size_); }
    TMapping(const TMapping&) = delete;
    TMapping& operator=(const TMapping&) = delete;

    std::string_view Bytes() const { return {static_cast<const char*>(address_), size_}; }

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
