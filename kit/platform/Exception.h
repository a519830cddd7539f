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
    explicit Exception(std::string message) : message_(std::move(message)), text_(message_) {}
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& Message() const noexcept { return text_; }

    // Where in a file's content the error arose, each named once by the innermost code that knows
    // it: the message then reads "FILE": PLACE: MESSAGE. Such a message quotes bytes of the file,
    // so those that are not printable text are escaped to keep them off the user's terminal.
    void SetFileName(std::string_view fileName);
    void SetPlace(std::string_view place);

private:
    void ComposeText();

    std::string message_;
    std::string fileName_;
    std::string place_;
    std::string text_;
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

// An existing file that may not be written, which a save replaces only when told to.
class EFReadOnlyError : public EFCreateError {
public:
    explicit EFReadOnlyError(std::string_view fileName) : EFCreateError(fileName, "The file is read-only") {}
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

// bytes with every byte that is not printable ASCII written as "\xNN".
std::string PrintableText(std::string_view bytes);

// A file name as every message shows it: in double quotes, its bytes as PrintableText writes
// them, so that a name cannot hide in the text around it nor send controls to a terminal.
std::string QuotedName(std::string_view name);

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
