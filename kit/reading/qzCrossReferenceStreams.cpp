// Cross-reference streams: the binary form of the cross-reference table, whose rows of fixed
// width (/W) list the objects of the subsections that /Index names.

#include "qzCrossReference.h"

#include "CheckedCast.h"
#include "NumberText.h"
#include "qzDocumentErrors.h"
#include "qzPDFUtils.h"
#include "qzXRefEntryTypes.h"

#include <array>
#include <limits>

namespace {

constexpr const char* kNotAStreamMessage = "No cross-reference stream at offset %d";
constexpr const char* kLengthMessage = "Cross-reference stream %d has no direct /Length";
constexpr const char* kWidthsMessage = "Cross-reference stream %d has an unusable /W";
constexpr const char* kIndexMessage = "Cross-reference stream %d has an unusable /Index or /Size";
constexpr const char* kShortDataMessage = "Cross-reference stream %d holds fewer rows than it lists";
constexpr const char* kOffsetMessage = "Cross-reference stream %d lists an offset beyond 2 GB";

constexpr size_t kFieldCount = 3;
// A field wider than this cannot be an offset or number of this reader.
constexpr int32_t kLargestFieldWidth = 8;

// Generation written for a free entry.
constexpr int32_t kFreeGeneration = 65535;

int32_t integerAt(const TqzPDFArrayObject& array, int32_t i, const std::string& message)
{
    const auto* integer = qz::KindCast<TqzPDFIntegerObject>(array.Items(i));
    if (integer == nullptr)
        throw ECrossReferenceError(message);
    return integer->Value;
}

// The field widths of /W.
std::array<int32_t, kFieldCount> fieldWidths(const TqzPDFDictObject& dict, const std::string& message)
{
    const auto* widths = qz::KindCast<TqzPDFArrayObject>(dict.Lookup("/W"));
    if (widths == nullptr || widths->Count() < static_cast<int32_t>(kFieldCount))
        throw ECrossReferenceError(message);
    std::array<int32_t, kFieldCount> result{};
    for (size_t i = 0; i < kFieldCount; ++i) {
        result[i] = integerAt(*widths, static_cast<int32_t>(i), message);
        if (result[i] < 0 || result[i] > kLargestFieldWidth)
            throw ECrossReferenceError(message);
    }
    return result;
}

// The subsections of /Index as pairs of first number and count; [0 /Size] when absent.
std::vector<std::pair<int32_t, int32_t>> subsections(const TqzPDFDictObject& dict, const std::string& message)
{
    std::vector<std::pair<int32_t, int32_t>> result;
    if (const auto* index = qz::KindCast<TqzPDFArrayObject>(dict.Lookup("/Index"))) {
        for (int32_t i = 0; i + 1 < index->Count(); i += 2)
            result.emplace_back(integerAt(*index, i, message), integerAt(*index, i + 1, message));
    } else {
        const auto* size = qz::KindCast<TqzPDFIntegerObject>(dict.Lookup("/Size"));
        if (size == nullptr)
            throw ECrossReferenceError(message);
        result.emplace_back(0, size->Value);
    }
    for (const auto& [first, count] : result)
        if (first < 0 || count < 0 || first > qz::kLargestObjectNumber - count)
            throw ECrossReferenceError(message);
    return result;
}

uint64_t bigEndianField(const char* bytes, int32_t width)
{
    uint64_t value = 0;
    for (int32_t i = 0; i < width; ++i)
        value = (value << 8) | static_cast<uint8_t>(bytes[i]);
    return value;
}

// The bytes of the rows the stream lists, or no bound when its /W or /Index cannot say (reading
// the rows reports that).
size_t listedRowBytes(const TqzPDFDictObject& dict)
{
    try {
        const std::array<int32_t, kFieldCount> widths = fieldWidths(dict, {});
        const auto rowWidth = static_cast<size_t>(widths[0] + widths[1] + widths[2]);
        size_t rows = 0;
        for (const auto& [first, count] : subsections(dict, {}))
            rows += static_cast<size_t>(count);
        return rows * rowWidth;
    } catch (const ECrossReferenceError&) {
        return std::numeric_limits<size_t>::max();
    }
}

// Keeps the listed rows and lets what follows them go by, so that data decoding far beyond them
// takes no memory.
class RowsSink final : public qz::TStage {
public:
    RowsSink(std::string& rows, size_t wanted) : FRows(rows), FWanted(wanted) {}
    void Write(std::string_view data) override
    {
        if (FRows.size() < FWanted)
            FRows.append(data.substr(0, FWanted - FRows.size()));
    }
    void Finish() override {}

private:
    std::string& FRows;
    const size_t FWanted;
};

}  // namespace

std::string qz::ReadingObject(int32_t number, int32_t generation)
{
    return Format("reading object %d %d", {IntToStr(number), IntToStr(generation)});
}

qz::XRefStream qz::ReadXRefStream(TqzPDFStreamReader& reader, int64_t offset)
{
    reader.SetPosition(offset);
    std::unique_ptr<TqzPDFObject> value = reader.ReadObject();
    auto* object = qz::KindCast<TqzPDFIndirectObject>(value.get());
    auto* stream = object ? qz::KindCast<TqzPDFStreamObject>(object->Value.get()) : nullptr;
    if (stream == nullptr)
        throw ECrossReferenceError(qz::Format(kNotAStreamMessage, {qz::IntToStr(offset)}));
    const std::string number = qz::IntToStr(object->ObjectNumber);
    TqzPDFDictObject& dict = *stream->Dictionary;
    // The table itself cannot be consulted for a /Length given by reference.
    const auto* length = qz::KindCast<TqzPDFIntegerObject>(dict.Lookup("/Length"));
    if (length == nullptr)
        throw ECrossReferenceError(qz::Format(kLengthMessage, {number}));
    const std::unique_ptr<TMemoryStream> raw =
        reader.ReadStreamData(length->Value, object->ObjectNumber, object->Generation);
    const std::string rows = qz::NamingOutOfMemory(
        [&] {
            std::string decoded;
            RowsSink sink(decoded, listedRowBytes(dict));
            DecodeStreamDataTo(dict, raw->View(), sink);
            return decoded;
        },
        [&] { return ReadingObject(object->ObjectNumber, object->Generation); });

    const std::array<int32_t, kFieldCount> widths = fieldWidths(dict, qz::Format(kWidthsMessage, {number}));
    const size_t rowWidth = static_cast<size_t>(widths[0] + widths[1] + widths[2]);
    if (rowWidth == 0)
        throw ECrossReferenceError(qz::Format(kWidthsMessage, {number}));

    XRefStream result;
    size_t at = 0;
    for (const auto& [first, count] : subsections(dict, qz::Format(kIndexMessage, {number}))) {
        if (static_cast<size_t>(count) > (rows.size() - at) / rowWidth)
            throw ECrossReferenceError(qz::Format(kShortDataMessage, {number}));
        for (int32_t i = 0; i < count; ++i, at += rowWidth) {
            const char* row = rows.data() + at;
            // A row without a type field is an object in use.
            const uint64_t type = widths[0] == 0 ? uint64_t{qz::xeInFile} : bigEndianField(row, widths[0]);
            const uint64_t second = bigEndianField(row + widths[0], widths[1]);
            const uint64_t third = bigEndianField(row + widths[0] + widths[1], widths[2]);
            constexpr auto kLargest = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
            if (second > kLargest || third > kLargest)
                throw ECrossReferenceError(qz::Format(kOffsetMessage, {number}));
            const auto field2 = static_cast<int32_t>(second);
            const auto field3 = static_cast<int32_t>(third);
            if (type == qz::xeFree)
                result.Entries.push_back({first + i, TqzXRefItem(0, 'f', widths[2] == 0 ? kFreeGeneration : field3)});
            else if (type == qz::xeInFile)
                result.Entries.push_back({first + i, TqzXRefItem(field2, 'n', field3)});
            else if (type == qz::xePacked)
                result.Entries.push_back({first + i, TqzXRefItem::Compressed(field2, field3)});
            // Other types are reserved: such an object reads as null.
        }
    }
    result.Dictionary = std::move(stream->Dictionary);
    return result;
}
