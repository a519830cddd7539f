// Object streams: many small objects stored together in one compressed stream, found through
// cross-reference entries that name the stream and the object's place in it.

#include "qzCrossReference.h"

#include "qzDocumentReading.h"

#include "CheckedCast.h"
#include "NumberText.h"
#include "qzPDFUtils.h"

#include <limits>

namespace {

constexpr const char* kNotAStreamMessage = "Object stream %d is not a stream";
constexpr const char* kHeaderMessage = "Object stream %d has a damaged list of its objects";
constexpr const char* kSelfReferenceMessage = "Object stream %d needs itself to be read";
constexpr const char* kMissingMemberMessage = "Object %d is not in object stream %d";
constexpr const char* kMemberKindMessage = "Object %d in object stream %d is not a plain value";

int64_t integerOf(const TqzPDFDictObject& dict, std::string_view key, const std::string& message)
{
    const auto* integer = qz::KindCast<TqzPDFIntegerObject>(dict.Lookup(key));
    if (integer == nullptr || integer->Value < 0)
        throw ECrossReferenceError(message);
    return integer->Value;
}

// A header token that must be a non-negative decimal number.
int64_t headerNumber(TqzPDFStreamReader& reader, const std::string& message)
{
    int64_t value = 0;
    if (!qz::TryStrToInt64(reader.ReadToken(), value) || value < 0)
        throw ECrossReferenceError(message);
    return value;
}

}  // namespace

qz::ObjectStream::ObjectStream(int32_t documentID, int32_t streamNumber, std::string data,
                               const TqzPDFDictObject& dictionary)
    : FStreamNumber(streamNumber), FData(std::move(data)), FReader(documentID, &FData)
{
    const std::string damaged = qz::Format(kHeaderMessage, {qz::IntToStr(streamNumber)});
    const int64_t count = integerOf(dictionary, "/N", damaged);
    const int64_t first = integerOf(dictionary, "/First", damaged);
    if (first > FReader.Size())
        throw ECrossReferenceError(damaged);
    // Each member takes at least four bytes of the list ("1 0 "), which bounds a damaged /N.
    if (count > first / 4 + 1)
        throw ECrossReferenceError(damaged);
    FMembers.reserve(static_cast<size_t>(count));
    FReader.SetPosition(0);
    FReader.SkipWhitespace();
    for (int64_t i = 0; i < count; ++i) {
        const int64_t number = headerNumber(FReader, damaged);
        const int64_t offset = headerNumber(FReader, damaged);
        if (number > qz::kLargestObjectNumber || offset > FReader.Size() - first)
            throw ECrossReferenceError(damaged);
        FMembers.push_back({static_cast<int32_t>(number), first + offset});
        FIndexOfNumber.emplace(static_cast<int32_t>(number), FMembers.size() - 1);
    }
}

std::vector<int32_t> qz::ObjectStream::ObjectNumbers() const
{
    std::vector<int32_t> numbers;
    numbers.reserve(FMembers.size());
    for (const Member& member : FMembers)
        numbers.push_back(member.Number);
    return numbers;
}

std::unique_ptr<TqzPDFIndirectObject> qz::ObjectStream::ReadObject(int32_t number, int32_t index)
{
    // Some writers get the index wrong; the list in the stream names every object it holds.
    size_t at = static_cast<size_t>(index);
    if (index < 0 || at >= FMembers.size() || FMembers[at].Number != number) {
        const auto found = FIndexOfNumber.find(number);
        if (found == FIndexOfNumber.end())
            throw ECrossReferenceError(
                qz::Format(kMissingMemberMessage, {qz::IntToStr(number), qz::IntToStr(FStreamNumber)}));
        at = found->second;
    }
    FReader.SetPosition(FMembers[at].Offset);
    std::unique_ptr<TqzPDFObject> value = FReader.ReadObject();
    if (value == nullptr || value->IsIndirectObject() || value->Kind() == okStream)
        throw ECrossReferenceError(
            qz::Format(kMemberKindMessage, {qz::IntToStr(number), qz::IntToStr(FStreamNumber)}));
    return std::make_unique<TqzPDFIndirectObject>(FReader.DocumentID, number, 0, std::move(value));
}

qz::ObjectStream& qz::OpenObjectStream(TqzCustomPDFDocument& document, int32_t streamNumber)
{
    auto& streams = document.Loading().ObjectStreams;
    const auto [found, added] = streams.try_emplace(streamNumber);
    // A reference, unlike an iterator, survives the map growing while further streams open.
    std::unique_ptr<ObjectStream>& slot = found->second;
    if (!added) {
        // An empty slot is a stream still being opened further up: its /Length leads back to it.
        if (slot == nullptr)
            throw ECrossReferenceError(qz::Format(kSelfReferenceMessage, {qz::IntToStr(streamNumber)}));
        return *slot;
    }
    try {
        const int32_t offset = document.ObjectOffset(streamNumber);
        TqzPDFStreamReader& reader = *document.Reader;
        reader.SetPosition(offset);
        std::unique_ptr<TqzPDFObject> value = offset > 0 ? reader.ReadObject() : nullptr;
        auto* object = qz::KindCast<TqzPDFIndirectObject>(value.get());
        auto* stream = object ? qz::KindCast<TqzPDFStreamObject>(object->Value.get()) : nullptr;
        if (stream == nullptr)
            throw ECrossReferenceError(qz::Format(kNotAStreamMessage, {qz::IntToStr(streamNumber)}));
        // Read without the collection walk: the stream and what only it refers to (/Extends)
        // are not part of the document.
        const int64_t dataStart = reader.Position();
        TqzPDFObject* lengthEntry = stream->Dictionary->Lookup("/Length");
        std::unique_ptr<TqzPDFObject> loadedLength;
        if (const auto* reference = qz::KindCast<TqzPDFIndirectReference>(lengthEntry)) {
            loadedLength = document.LoadValue(*reference);
            lengthEntry = loadedLength.get();
        }
        const auto* length = qz::KindCast<TqzPDFIntegerObject>(lengthEntry);
        if (length == nullptr)
            throw ECrossReferenceError(qz::Format(kNotAStreamMessage, {qz::IntToStr(streamNumber)}));
        reader.SetPosition(dataStart);
        const std::unique_ptr<TMemoryStream> raw =
            reader.ReadStreamData(length->Value, object->ObjectNumber, object->Generation);
        slot = qz::NamingOutOfMemory(
            [&] {
                return std::make_unique<ObjectStream>(document.DocumentID(), streamNumber,
                                                      DecodeStreamData(*stream->Dictionary, raw->View()),
                                                      *stream->Dictionary);
            },
            [&] { return ReadingObject(object->ObjectNumber, object->Generation); });
    } catch (...) {
        streams.erase(streamNumber);
        throw;
    }
    return *slot;
}
