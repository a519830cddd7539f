/*
 * Forwards calls to another stream and refuses one direction. The filters keep no position or data
 * of their own, so anything else that moves the wrapped stream moves them too, and that stream
 * must outlive them.
 */
#include "qzClasses.h"

namespace {

constexpr const char* kNullStreamMessage = "Invalid Stream! Cannot create with null stream";

// Called from the constructors' initialisers, so a filter over a null stream never comes into
// being.
TStream* RequireStream(TStream* stream)
{
    if (stream == nullptr)
        throw EInvalidStream(kNullStreamMessage);
    return stream;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TqzReadOnlyFilter

TqzReadOnlyFilter::TqzReadOnlyFilter(TStream* source) : FSource(RequireStream(source)) {}

int64_t TqzReadOnlyFilter::Read(void* buffer, int64_t count) { return FSource->Read(buffer, count); }

int64_t TqzReadOnlyFilter::Write(const void*, int64_t)
{
    throw EReadError("A read-only filter cannot write");
}

int64_t TqzReadOnlyFilter::Seek(int64_t offset, TSeekOrigin origin) { return FSource->Seek(offset, origin); }

int64_t TqzReadOnlyFilter::Size() { return FSource->Size(); }

uint8_t TqzReadOnlyFilter::ReadByte()
{
    uint8_t b;
    ReadBuffer(&b, 1);
    return b;
}

std::string TqzReadOnlyFilter::ReadBytes(int64_t n) { return qz::ReadUpTo(*this, n); }

uint8_t TqzReadOnlyFilter::PeekByte()
{
    uint8_t b;
    // At the end of the data this throws before the step back, so the position stays.
    FSource->ReadBuffer(&b, 1);
    FSource->Seek(-1, TSeekOrigin::soCurrent);
    return b;
}

std::string TqzReadOnlyFilter::PeekBytes(int64_t n)
{
    std::string bytes = qz::ReadUpTo(*FSource, n);
    // Steps back by what was read, not by n: with 3 bytes left and n of 10, by 3.
    FSource->Seek(-static_cast<int64_t>(bytes.size()), TSeekOrigin::soCurrent);
    return bytes;
}

// A step back from the very start is for the source to refuse; the memory and file streams raise
// EStreamError.
void TqzReadOnlyFilter::Unread() { FSource->Seek(-1, TSeekOrigin::soCurrent); }

// ---------------------------------------------------------------------------------------------
// TqzWriteOnlyFilter

TqzWriteOnlyFilter::TqzWriteOnlyFilter(TStream* target) : FTarget(RequireStream(target)) {}

int64_t TqzWriteOnlyFilter::Read(void*, int64_t)
{
    throw EReadError("A write-only filter cannot read");
}

int64_t TqzWriteOnlyFilter::Write(const void* buffer, int64_t count) { return FTarget->Write(buffer, count); }

int64_t TqzWriteOnlyFilter::Seek(int64_t offset, TSeekOrigin origin) { return FTarget->Seek(offset, origin); }

int64_t TqzWriteOnlyFilter::Size() { return FTarget->Size(); }
