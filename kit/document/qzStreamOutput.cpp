// Writing stream values: decoding through the filters Brevlet understands, compressing with the
// chosen method, and keeping /Filter, /DecodeParms and /Length true to the data written.
// Every stage works on copies: the loaded document's streams and shared values stay as read.

#include "qzCstPDFDoc.h"

#include "CheckedCast.h"
#include "qzFilters.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzPDFUtils.h"
#include "qzPredictors.h"

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int kLastKnownFilter = ftLZWDecode;

// Codes of TqzCompression::Algorithm and TqzASCIIEncode::Encoding.
constexpr uint8_t kFlateAlgorithm = 0;
constexpr uint8_t kRunLengthAlgorithm = 1;
constexpr uint8_t kASCIIHexEncoding = 0;
constexpr uint8_t kASCII85Encoding = 1;

// Indexed by the codes above.
constexpr std::array<std::string_view, 2> kCompressionFilters = {FilterNames[ftFlateDecode],
                                                                 FilterNames[ftRunLengthDecode]};
constexpr std::array<std::string_view, 2> kASCIIFilters = {FilterNames[ftASCIIHexDecode],
                                                           FilterNames[ftASCII85Decode]};

constexpr std::string_view kCCITTFaxFilter = FilterNames[ftCCITTFaxDecode];

constexpr const char* kKeptAsReadWarning = "%s: %s; the stream is written as it was read";

int decodableIndex(std::string_view name)
{
    const int index = IndexOfString(FilterNames, kLastKnownFilter, name);
    return index == ftCCITTFaxDecode || index == ftDCTDecode ? -1 : index;
}

[[noreturn]] void raiseUnexpectedFilter(const TqzPDFObject& filter)
{
    throw TqzCustomPDFDocument::EUnexpectedObjectError(
        qz::Format("Unexpected filter object, found (%s)", {filter.KindName()}));
}

const TqzPDFNameObject& filterNameAt(const TqzPDFArrayObject& filters, int32_t i)
{
    const auto* name = qz::KindCast<TqzPDFNameObject>(filters.Items(i));
    if (name == nullptr)
        throw TqzCustomPDFDocument::EUnexpectedObjectError(qz::Format(
            "The /Filter array holds a value that is not a filter name (%s)", {filters.Items(i)->KindName()}));
    return *name;
}

// Whether the stream as read is Flate data (among other filters or alone).
bool usesFlate(const TqzPDFObjectStore& store, const TqzPDFDictObject* dict)
{
    const TqzPDFObject* filter = dict != nullptr ? store.Dereference(dict->Lookup("/Filter")) : nullptr;
    if (const auto* name = qz::KindCast<TqzPDFNameObject>(filter))
        return name->Name == FilterNames[ftFlateDecode];
    if (const auto* filters = qz::KindCast<TqzPDFArrayObject>(filter)) {
        for (int32_t i = 0; i < filters->Count(); ++i) {
            const auto* item = qz::KindCast<TqzPDFNameObject>(filters->Items(i));
            if (item != nullptr && item->Name == FilterNames[ftFlateDecode])
                return true;
        }
    }
    return false;
}

}  // namespace

// A stream's bytes on their way to the output: the loaded data itself until a stage produces
// new bytes, so an untouched stream is never copied before it is framed.
class TqzStreamBytes {
public:
    explicit TqzStreamBytes(std::string_view loaded) : FLoaded(loaded) {}
    TqzStreamBytes(const TqzStreamBytes&) = delete;
    TqzStreamBytes& operator=(const TqzStreamBytes&) = delete;

    std::string_view View() const { return FOwned ? std::string_view(FBytes) : FLoaded; }
    void Replace(std::string bytes)
    {
        FBytes = std::move(bytes);
        FOwned = true;
    }
    // Back to the loaded data.
    void Restore()
    {
        FBytes.clear();
        FOwned = false;
    }

private:
    std::string_view FLoaded;
    std::string FBytes;
    bool FOwned = false;
};

// /Length as a direct number; sizes past the 32-bit range are written as 64-bit integers.
void TqzCustomPDFDocument::SetStreamLength(TqzPDFDictObject& dict, size_t length)
{
    if (length <= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        dict.SetInteger("/Length", static_cast<int32_t>(length));
    else
        dict.SetValue("/Length", std::make_unique<TqzPDFInt64Object>(static_cast<int64_t>(length)));
}

// The direct array under key, ready to change: an array given by reference is replaced by a
// copy in dict, so the shared original stays as it was.
TqzPDFArrayObject* TqzCustomPDFDocument::OwnArrayEntry(TqzPDFDictObject& dict, std::string_view key)
{
    TqzPDFObject* value = dict.Lookup(key);
    if (auto* direct = qz::KindCast<TqzPDFArrayObject>(value))
        return direct;
    auto* resolved = qz::KindCast<TqzPDFArrayObject>(ObjectStore->Dereference(value));
    if (resolved == nullptr)
        return nullptr;
    auto copy = resolved->Clone();
    TqzPDFArrayObject* owned = copy.get();
    dict.SetValue(key, std::move(copy));
    return owned;
}

void TqzCustomPDFDocument::SerializeStreamTo(std::string& out, int32_t number, const TqzPDFStreamObject& stream)
{
    TqzStreamBytes data(stream.Data ? stream.Data->View() : std::string_view());
    auto dict = stream.Dictionary ? stream.Dictionary->Clone() : std::make_unique<TqzPDFDictObject>();
    // A reduced image is final: no later stage changes it.
    std::optional<qz::TReducedImage> reduced = ReduceImageStream(stream);
    if (reduced) {
        dict = std::move(reduced->Dictionary);
        SetStreamLength(*dict, reduced->Data.size());
        data.Replace(std::move(reduced->Data));
    }
    // Data that cannot be decoded (damaged, or under parameters this program does not handle)
    // is written exactly as it was read: losing the whole save to one stream helps no one.
    bool keepAsRead = reduced.has_value();
    if (DecodeStreams && !keepAsRead) {
        try {
            DecodeStreamFilters(*dict, data);
        } catch (const Exception& error) {
            DoWarning(qz::Format(kKeptAsReadWarning, {DescribeObjectBeingWritten(), error.what()}));
            dict = stream.Dictionary ? stream.Dictionary->Clone() : std::make_unique<TqzPDFDictObject>();
            data.Restore();
            keepAsRead = true;
        }
    }
    bool imageRecoded = false;
    if (!keepAsRead) {
        if (std::optional<std::string> image = RecodeImageStream(stream, *dict, data.View())) {
            data.Replace(std::move(*image));
            imageRecoded = true;
        }
    }
    if (!keepAsRead && !imageRecoded) {
        if (Compression->Enabled)
            CompressStream(*dict, data);
        if (ASCIIEncoding->Enabled)
            ASCIIEncodeStream(*dict, data);
        // Flate data that Flate at the chosen level cannot make smaller (an image compressed
        // well already, say) keeps its own bytes: compressing never makes a stream larger.
        if (Compression->Enabled && Compression->Algorithm == kFlateAlgorithm && stream.Data &&
            data.View().size() >= stream.Data->View().size() && usesFlate(*ObjectStore, stream.Dictionary.get())) {
            dict = stream.Dictionary->Clone();
            data.Restore();
            SetStreamLength(*dict, data.View().size());
        }
    }
    const bool encrypted = EncryptsStream(*dict);
    const std::string_view bytes = data.View();
    // AES adds an IV and padding, which /Length counts.
    if (encrypted && !EncryptionKeepsLength())
        SetStreamLength(*dict, EncryptedSize(bytes.size()));
    SerializeDictionaryTo(out, number, *dict);
    out.reserve(out.size() + (encrypted ? EncryptedSize(bytes.size()) : bytes.size()) + 40);
    out += "\r\nstream\r\n";
    // The data is encrypted where it lies in the object's text, without another copy of it.
    if (encrypted)
        AppendEncrypted(out, bytes, number);
    else
        out += bytes;
    out += "\r\nendstream";
}

std::string TqzCustomPDFDocument::SerializeStream(int32_t number, const TqzPDFStreamObject& stream)
{
    std::string out;
    SerializeStreamTo(out, number, stream);
    return out;
}

namespace {

// The parameter dictionary that belongs to filter i, or nullptr.
const TqzPDFDictObject* parametersOf(const TqzPDFObjectStore& store, TqzPDFObject* decodeParms, int32_t i)
{
    TqzPDFObject* parms = store.Dereference(decodeParms);
    if (auto* array = qz::KindCast<TqzPDFArrayObject>(parms))
        return qz::KindCast<TqzPDFDictObject>(store.Dereference(array->Items(i)));
    return i == 0 ? qz::KindCast<TqzPDFDictObject>(parms) : nullptr;
}

}  // namespace

// Decodes data through one filter and undoes the predictor its parameters name, counted against
// what is left of the save's decoding budget (MaxDecodedBytesPerSave).
std::string TqzCustomPDFDocument::DecodeOneFilter(TqzDecodeFilter filter, const TqzPDFDictObject* parameters,
                                                  std::string_view data)
{
    auto budgetPassed = [this] {
        DecodedBytesThisSave = FMaxDecodedBytesPerSave;
        return EPDFException(qz::Format("The streams decoded for this save pass the limit of %s bytes",
                                        {std::to_string(FMaxDecodedBytesPerSave)}));
    };
    if (DecodedBytesThisSave >= FMaxDecodedBytesPerSave)
        throw budgetPassed();
    std::string decoded = DecodeStringWithParameters(filter, parameters, data);
    // Workers decode at the same time; each adds its share in one step.
    const auto size = static_cast<int64_t>(decoded.size());
    if (DecodedBytesThisSave.fetch_add(size) + size > FMaxDecodedBytesPerSave)
        throw budgetPassed();
    return decoded;
}

void TqzCustomPDFDocument::DecodeStreamFilters(TqzPDFDictObject& dict, TqzStreamBytes& data)
{
    TqzPDFObject* filter = ObjectStore->Dereference(dict.Lookup("/Filter"));
    if (filter == nullptr)
        return;
    TqzPDFObject* decodeParms = dict.Lookup("/DecodeParms");

    if (auto* name = qz::KindCast<TqzPDFNameObject>(filter)) {
        const int index = decodableIndex(name->Name);
        if (index < 0)
            return;
        std::string decoded = DecodeOneFilter(static_cast<TqzDecodeFilter>(index),
                                              parametersOf(*ObjectStore, decodeParms, 0), data.View());
        dict.Remove("/Filter");
        dict.Remove("/DecodeParms");
        SetStreamLength(dict, decoded.size());
        data.Replace(std::move(decoded));
        return;
    }

    auto* filters = qz::KindCast<TqzPDFArrayObject>(filter);
    if (filters == nullptr)
        raiseUnexpectedFilter(*filter);
    // Decode the leading decodable filters first; the dictionary changes only once all of them
    // succeeded, so a stream that cannot be decoded stays exactly as read.
    int32_t decoded = 0;
    std::string bytes;
    std::string_view current = data.View();
    const int32_t count = filters->Count();
    while (decoded < count) {
        const int index = decodableIndex(filterNameAt(*filters, decoded).Name);
        if (index < 0)
            break;
        bytes = DecodeOneFilter(static_cast<TqzDecodeFilter>(index),
                                parametersOf(*ObjectStore, decodeParms, decoded), current);
        current = bytes;
        ++decoded;
    }
    if (decoded > 0) {
        if (decoded == count) {
            dict.Remove("/Filter");
            dict.Remove("/DecodeParms");
        } else {
            TqzPDFArrayObject* remaining = OwnArrayEntry(dict, "/Filter");
            for (int32_t i = 0; i < decoded; ++i)
                remaining->Delete(0);
            // Parameters stay aligned item by item with the filters that are left.
            if (TqzPDFArrayObject* parms = OwnArrayEntry(dict, "/DecodeParms")) {
                for (int32_t i = 0; i < decoded && parms->Count() > 0; ++i)
                    parms->Delete(0);
            } else {
                dict.Remove("/DecodeParms");
            }
        }
        data.Replace(std::move(bytes));
    }
    SetStreamLength(dict, data.View().size());
}

namespace {

// Whether a compression stage must leave the stream alone, given its current /Filter.
bool alreadyCompressed(const TqzPDFObject* filter, std::string_view chosen)
{
    if (filter == nullptr)
        return false;
    if (const auto* name = qz::KindCast<TqzPDFNameObject>(filter))
        return name->Name == chosen || name->Name == kCCITTFaxFilter;
    const auto* filters = qz::KindCast<TqzPDFArrayObject>(filter);
    if (filters == nullptr)
        raiseUnexpectedFilter(*filter);
    for (int32_t i = 0; i < filters->Count(); ++i) {
        const std::string& item = filterNameAt(*filters, i).Name;
        if (item == kCompressionFilters[kFlateAlgorithm] || item == kCompressionFilters[kRunLengthAlgorithm] ||
            item == kCCITTFaxFilter)
            return true;
    }
    return false;
}

}  // namespace

// Puts a new first filter in front of the stream's filters, with a null in front of its
// parameters so that they keep describing the filters they belong to.
void TqzCustomPDFDocument::PrependFilter(TqzPDFDictObject& dict, std::string_view filterName)
{
    TqzPDFObject* filter = ObjectStore->Dereference(dict.Lookup("/Filter"));
    if (filter == nullptr) {
        // Parameters without a filter describe nothing; they must not attach to the new one.
        dict.Remove("/DecodeParms");
        dict.AddValue("/Filter", std::make_unique<TqzPDFNameObject>(std::string(filterName)));
        return;
    }
    if (auto* name = qz::KindCast<TqzPDFNameObject>(filter)) {
        auto filters = std::make_unique<TqzPDFArrayObject>();
        filters->Add(std::make_unique<TqzPDFNameObject>(std::string(filterName)));
        filters->Add(name->Clone());
        dict.SetValue("/Filter", std::move(filters));
    } else {
        OwnArrayEntry(dict, "/Filter")->Insert(0, std::make_unique<TqzPDFNameObject>(std::string(filterName)));
    }

    TqzPDFObject* parms = ObjectStore->Dereference(dict.Lookup("/DecodeParms"));
    if (parms == nullptr || parms->IsNull())
        return;
    if (const auto* list = qz::KindCast<TqzPDFArrayObject>(parms); list != nullptr && list->Count() == 0) {
        // An empty list gives no filter parameters; a null in it would stand for the new filter only.
        dict.Remove("/DecodeParms");
        return;
    }
    if (parms->IsArray()) {
        OwnArrayEntry(dict, "/DecodeParms")->Insert(0, std::make_unique<TqzPDFNullObject>());
    } else {
        auto aligned = std::make_unique<TqzPDFArrayObject>();
        aligned->Add(std::make_unique<TqzPDFNullObject>());
        aligned->Add(parms->Clone());
        dict.SetValue("/DecodeParms", std::move(aligned));
    }
}

void TqzCustomPDFDocument::CompressStream(TqzPDFDictObject& dict, TqzStreamBytes& data)
{
    const uint8_t algorithm = Compression->Algorithm;
    if (algorithm >= kCompressionFilters.size())
        return;
    const std::string_view chosen = kCompressionFilters[algorithm];
    if (alreadyCompressed(ObjectStore->Dereference(dict.Lookup("/Filter")), chosen))
        return;
    std::string compressed = CompressData(data.View(), algorithm, Compression->Level);
    SetStreamLength(dict, compressed.size());
    data.Replace(std::move(compressed));
    PrependFilter(dict, chosen);
}

void TqzCustomPDFDocument::ASCIIEncodeStream(TqzPDFDictObject& dict, TqzStreamBytes& data)
{
    const uint8_t encoding = ASCIIEncoding->Encoding;
    if (encoding >= kASCIIFilters.size())
        return;
    const std::string_view chosen = kASCIIFilters[encoding];
    TqzPDFObject* filter = ObjectStore->Dereference(dict.Lookup("/Filter"));
    if (filter != nullptr) {
        if (const auto* name = qz::KindCast<TqzPDFNameObject>(filter)) {
            if (name->Name == chosen)
                return;
        } else if (const auto* filters = qz::KindCast<TqzPDFArrayObject>(filter)) {
            if (filters->Count() > 0 && filterNameAt(*filters, 0).Name == chosen)
                return;
        } else {
            raiseUnexpectedFilter(*filter);
        }
    }
    std::string encoded = ASCIIEncodeData(data.View(), encoding);
    SetStreamLength(dict, encoded.size());
    data.Replace(std::move(encoded));
    PrependFilter(dict, chosen);
}

std::string TqzCustomPDFDocument::CompressData(std::string_view data, uint8_t algorithm, uint8_t level)
{
    switch (algorithm) {
    case kFlateAlgorithm:
        return TqzFlateFilter().EncodeString(data, level);
    case kRunLengthAlgorithm:
        return TqzRLEFilter().EncodeString(data);
    default:
        return std::string(data);
    }
}

std::string TqzCustomPDFDocument::ASCIIEncodeData(std::string_view data, uint8_t encoding)
{
    switch (encoding) {
    case kASCIIHexEncoding:
        return TqzAsciiHexFilter().EncodeString(data);
    case kASCII85Encoding:
        return TqzAscii85Filter().EncodeString(data);
    default:
        return std::string(data);
    }
}
