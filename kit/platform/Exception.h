#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

// The base of every error the kit raises; what() is the one message it carries.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EInvalidCast : public Exception {
public:
    EInvalidCast() : Exception("Invalid class typecast") {}
};

class EListError : public Exception {
public:
    explicit EListError(int64_t index);
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// A read that could not deliver every byte asked for.
class EStreamReadError : public EStreamError {
public:
    EStreamReadError() : EStreamError("Stream read error") {}
};

class EStreamWriteError : public EStreamError {
public:
    EStreamWriteError() : EStreamError("Stream write error") {}
    using EStreamError::EStreamError;
};

class EFOpenError : public EStreamError {
public:
    EFOpenError(std::string_view fileName, std::string_view reason);
};

class EFCreateError : public EStreamError {
public:
    EFCreateError(std::string_view fileName, std::string_view reason);
};

// Memory ran out; the message says what was being done, never the allocator's own words.
class EOutOfMemory : public Exception {
public:
    // activity completes "Out of memory while ...", e.g. "reading object 12 0".
    explicit EOutOfMemory(std::string_view activity);
};

class EZlibError : public Exception {
public:
    using Exception::Exception;
};

class ECompressionError : public EZlibError {
public:
    ECompressionError() : EZlibError("error") {}
    using EZlibError::EZlibError;
};

class EDecompressionError : public EZlibError {
public:
    EDecompressionError() : EZlibError("error") {}
    using EZlibError::EZlibError;
};

namespace qz {

// Fills a message pattern: each "%s" or "%d" takes the next argument in order, "%%" is a
// percent sign. Arguments are already text, so the pattern alone decides nothing about types.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args);

// Runs work and gives what it returns. Running out of memory in it (std::bad_alloc, or
// std::length_error from a size no container can take) raises EOutOfMemory for the activity
// that describe() names.
template <class Work, class Describe>
decltype(auto) NamingOutOfMemory(Work&& work, Describe&& describe)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(describe());
    } catch (const std::length_error&) {
        throw EOutOfMemory(describe());
    }
}

}  // namespace qz
