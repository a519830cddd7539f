// Object streams: many small objects stored together in one compressed stream, found through
// cross-reference entries that name the stream and the object's place in it. The decoded data is
// held within the load's memory budget or in a temporary file, and let go once every object of
// the stream has been read.

#include "qzCrossReference.h"

#include "qzDocumentReading.h"

#include "CheckedCast.h"
#include "NumberText.h"
#include "qzPDFUtils.h"
#include "SpillBuffer.h"
#include "Stages.h"

#include <algorithm>
#include <limits>

namespace {

constexpr const char* kNotAStreamMessage = "Object stream %d is not a stream";
constexpr const char* kHeaderMessage = "Object stream %d has a damaged list of its objects";
constexpr const char* kSelfReferenceMessage = "Object stream %d needs itself to be read";
constexpr const char* kMissingMemberMessage = "Object %d is not in object stream %d";
// An object is read through a window of this size first.
constexpr size_t kFirstWindow = size_t{64} << 10;
// The list of objects at the head of the stream is read whole, and refused past this size: real
// lists are a few bytes an object.
constexpr int64_t kLargestList = int64_t{64} << 20;
constexpr const char* kDecodedTooMuchMessage = "The object streams of this file decode to more than %s bytes";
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

// The decoded data of an object stream, counted against what the load may decode.
std::unique_ptr<qz::TSpillBuffer> decodedData(TqzPDFLoader& loader, const TqzPDFDictObject& dictionary,
                                              std::string_view raw)
{
    TqzPDFLoader::LoadingState& loading = loader.Loading();
    if (!loading.Memory)
        loading.Memory = std::make_unique<qz::TMemoryBudget>(loader.Host->MemoryBudget() / 3);
    auto data = std::make_unique<qz::TSpillBuffer>(loading.Memory.get(), qz::TSpillBuffer::DefaultDirectory());
    struct SpillSink final : qz::TStage {
        explicit SpillSink(qz::TSpillBuffer& spill) : Spill(spill) {}
        void Write(std::string_view bytes) override { Spill.Append(bytes); }
        void Finish() override {}
        qz::TSpillBuffer& Spill;
    } sink(*data);
    const int64_t limit = loader.Host->MaxDecodedBytesPerSave();
    qz::TCountingStage counted(sink, loading.DecodedBytes, limit, [limit] {
        throw ECrossReferenceError(qz::Format(kDecodedTooMuchMessage, {std::to_string(limit)}));
    });
    DecodeStreamDataTo(dictionary, raw, counted, loading.Memory.get());
    return data;
}

}  // namespace

qz::ObjectStream::ObjectStream(int32_t documentID, int32_t streamNumber, std::unique_ptr<TSpillBuffer> data,
                               const TqzPDFDictObject& dictionary)
    : FDocumentID(documentID), FStreamNumber(streamNumber), FData(std::move(data))
{
    const std::string damaged = qz::Format(kHeaderMessage, {qz::IntToStr(streamNumber)});
    const int64_t count = integerOf(dictionary, "/N", damaged);
    const int64_t first = integerOf(dictionary, "/First", damaged);
    const auto size = static_cast<int64_t>(FData->Size());
    if (first > size || first > kLargestList)
        throw ECrossReferenceError(damaged);
    // Each member takes at least four bytes of the list ("1 0 "), which bounds a damaged /N.
    if (count > first / 4 + 1)
        throw ECrossReferenceError(damaged);
    TMemoryStream list(FData->Read(0, static_cast<size_t>(first)));
    TqzPDFStreamReader reader(documentID, &list);
    FMembers.reserve(static_cast<size_t>(count));
    reader.SkipWhitespace();
    for (int64_t i = 0; i < count; ++i) {
        const int64_t number = headerNumber(reader, damaged);
        const int64_t offset = headerNumber(reader, damaged);
        if (number > qz::kLargestObjectNumber || offset > size - first)
            throw ECrossReferenceError(damaged);
        FMembers.push_back({static_cast<int32_t>(number), first + offset, size});
        FIndexOfNumber.emplace(static_cast<int32_t>(number), FMembers.size() - 1);
    }
    // Each object ends at the latest where the next one in the data starts.
    std::vector<int64_t> starts;
    starts.reserve(FMembers.size());
    for (const Member& member : FMembers)
        starts.push_back(member.Offset);
    std::sort(starts.begin(), starts.end());
    for (Member& member : FMembers) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), member.Offset);
        if (next != starts.end())
            member.End = *next;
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
    Member& member = FMembers[at];
    if (!member.Read) {
        member.Read = true;
        ++FReadCount;
    }
    // The window doubles until the object ends inside it, or holds all the bytes it may have.
    const auto range = static_cast<size_t>(member.End - member.Offset);
    for (size_t window = std::min(kFirstWindow, range);; window = std::min(window * 2, range)) {
        TMemoryStream bytes(FData->Read(static_cast<size_t>(member.Offset), window));
        TqzPDFStreamReader reader(FDocumentID, &bytes);
        std::unique_ptr<TqzPDFObject> value;
        try {
            value = reader.ReadObject();
        } catch (const Exception&) {
            if (window == range)
                throw;
            continue;
        }
        if (window < range && reader.Position() >= static_cast<int64_t>(window))
            continue;
        if (value == nullptr || value->IsIndirectObject() || value->Kind() == okStream)
            throw ECrossReferenceError(
                qz::Format(kMemberKindMessage, {qz::IntToStr(number), qz::IntToStr(FStreamNumber)}));
        return std::make_unique<TqzPDFIndirectObject>(FDocumentID, number, 0, std::move(value));
    }
}

qz::ObjectStream& qz::OpenObjectStream(TqzPDFLoader& loader, int32_t streamNumber)
{
    auto& streams = loader.Loading().ObjectStreams;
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
        const int32_t offset = loader.ObjectOffset(streamNumber);
        TqzPDFStreamReader& reader = *loader.Reader;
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
            loadedLength = loader.LoadValue(*reference);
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
                return std::make_unique<ObjectStream>(loader.Contents.DocumentID(), streamNumber,
                                                      decodedData(loader, *stream->Dictionary, raw->View()),
                                                      *stream->Dictionary);
            },
            [&] { return ReadingObject(object->ObjectNumber, object->Generation); });
    } catch (...) {
        streams.erase(streamNumber);
        throw;
    }
    return *slot;
}

std::unique_ptr<TqzPDFIndirectObject> qz::ReadFromObjectStream(TqzPDFLoader& loader, int32_t streamNumber,
                                                               int32_t number, int32_t index)
{
    ObjectStream& stream = OpenObjectStream(loader, streamNumber);
    std::unique_ptr<TqzPDFIndirectObject> object = stream.ReadObject(number, index);
    if (stream.AllRead())
        loader.Loading().ObjectStreams.erase(streamNumber);
    return object;
}
