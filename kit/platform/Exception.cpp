#include "Exception.h"

namespace qz {

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args)
{
    std::string result;
    result.reserve(pattern.size() + 16);
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%' || i + 1 == pattern.size()) {
            result += c;
            continue;
        }
        const char conversion = pattern[i + 1];
        if (conversion == '%') {
            result += '%';
            ++i;
        } else if ((conversion == 's' || conversion == 'd') && next != args.end()) {
            result += *next++;
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace qz

EListError::EListError(int64_t index)
    : Exception(qz::Format("List index out of bounds (%d)", {std::to_string(index)}))
{
}

EOutOfMemory::EOutOfMemory(std::string_view activity)
    : Exception(qz::Format("Out of memory while %s", {activity}))
{
}

EFOpenError::EFOpenError(std::string_view fileName, std::string_view reason)
    : EStreamError(qz::Format("Cannot open file \"%s\". %s", {fileName, reason}))
{
}

EFCreateError::EFCreateError(std::string_view fileName, std::string_view reason)
    : EStreamError(qz::Format("Cannot create file \"%s\". %s", {fileName, reason}))
{
}
