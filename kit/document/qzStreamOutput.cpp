// Writing stream values: decoding through the filters Brevlet understands, compressing with the
// chosen method, and keeping /Filter, /DecodeParms and /Length true to the data written. The
// stages run as one pipeline over pieces of the data, so a stream of any size takes a bounded
// amount of memory; what they make is held within the save's budget or in a temporary file until
// its length, which the dictionary gives first, is known. Every stage works on copies: the loaded
// document's streams and shared values stay as read.

#include "qzPDFWriter.h"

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
#include <vector>

namespace {

// Codes of TqzCompression::Algorithm and TqzASCIIEncode::Encoding.
constexpr uint8_t kFlateAlgorithm = 0;
constexpr uint8_t kRunLengthAlgorithm = 1;
constexpr uint8_t kNoneLevel = 0;
constexpr uint8_t kASCIIHexEncoding = 0;
constexpr uint8_t kASCII85Encoding = 1;

// Indexed by the codes above.
constexpr std::array<std::string_view, 2> kCompressionFilters = {FilterNames[ftFlateDecode],
                                                                 FilterNames[ftRunLengthDecode]};
constexpr std::array<std::string_view, 2> kASCIIFilters = {FilterNames[ftASCIIHexDecode],
                                                           FilterNames[ftASCII85Decode]};

constexpr std::string_view kCCITTFaxFilter = FilterNames[ftCCITTFaxDecode];

constexpr const char* kKeptAsReadWarning = "%s: %s; the stream is written as it was read";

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

// /Length as a direct number; sizes past the 32-bit range are written as 64-bit integers.
void TqzPDFWriter::SetStreamLength(TqzPDFDictObject& dict, size_t length)
{
    if (length <= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        dict.SetInteger("/Length", static_cast<int32_t>(length));
    else
        dict.SetValue("/Length", std::make_unique<TqzPDFInt64Object>(static_cast<int64_t>(length)));
}

// The direct array under key, ready to change: an array given by reference is replaced by a
// copy in dict, so the shared original stays as it was.
TqzPDFArrayObject* TqzPDFWriter::OwnArrayEntry(TqzPDFDictObject& dict, std::string_view key)
{
    TqzPDFObject* value = dict.Lookup(key);
    if (auto* direct = qz::KindCast<TqzPDFArrayObject>(value))
        return direct;
    auto* resolved = qz::KindCast<TqzPDFArrayObject>(Document.ObjectStore->Dereference(value));
    if (resolved == nullptr)
        return nullptr;
    auto copy = resolved->Clone();
    TqzPDFArrayObject* owned = copy.get();
    dict.SetValue(key, std::move(copy));
    return owned;
}

// The end of a stream's stages: what they make is kept until its length is known.
class TqzSpillSink final : public qz::TStage {
public:
    explicit TqzSpillSink(qz::TSpillBuffer& spill) : FSpill(spill) {}
    void Write(std::string_view data) override { FSpill.Append(data); }
    void Finish() override {}

private:
    qz::TSpillBuffer& FSpill;
};

std::unique_ptr<qz::TSpillBuffer> TqzPDFWriter::NewSpillBuffer()
{
    return std::make_unique<qz::TSpillBuffer>(&HeldMemory, SpillDirectory.empty()
                                                                    ? qz::TSpillBuffer::DefaultDirectory()
                                                                    : SpillDirectory);
}

void TqzPDFWriter::AddCountedDecoders(qz::TStageChain& chain, const std::vector<TqzDecodeStep>& steps)
{
    const int64_t limit = Document.MaxDecodedBytesPerSave();
    chain.AddFront([this, limit](qz::TStage& next) {
        return std::make_unique<qz::TCountingStage>(next, DecodedBytesThisSave, limit, [this, limit] {
            DecodedBytesThisSave = limit;
            throw EPDFException(qz::Format("The streams decoded for this save pass the limit of %s bytes",
                                           {std::to_string(limit)}));
        });
    });
    qz::AddDecoders(chain, steps, qz::DecodedSizeLimit(qz::kDefaultMaxInflatedSize), &HeldMemory);
}

std::unique_ptr<qz::TSpillBuffer> TqzPDFWriter::RunStreamStages(std::string_view data,
                                                                        const std::vector<TqzDecodeStep>& steps,
                                                                        bool compress, bool asciiEncode)
{
    std::unique_ptr<qz::TSpillBuffer> made = NewSpillBuffer();
    TqzSpillSink sink(*made);
    qz::TStageChain chain(sink);
    if (asciiEncode)
        chain.AddFront([this](qz::TStage& next) { return MakeASCIIEncoder(next, Document.ASCIIEncoding->Encoding); });
    if (compress)
        chain.AddFront([this](qz::TStage& next) {
            return MakeCompressor(next, Document.Compression->Algorithm, Document.Compression->Level, &WorkMemory);
        });
    if (!steps.empty())
        AddCountedDecoders(chain, steps);
    chain.Head().WriteWhole(data);
    return made;
}

TqzPDFWriter::EncodedStream TqzPDFWriter::EncodeStream(const TqzPDFStreamObject& stream)
{
    const std::string_view loaded = stream.Data ? stream.Data->View() : std::string_view();
    // A reduced image is final: no later stage changes it.
    if (std::optional<qz::TReducedImage> reduced = ReduceImageStream(stream)) {
        EncodedStream made{std::move(reduced->Dictionary), {loaded, NewSpillBuffer()}};
        made.Payload.Made->Append(reduced->Data);
        SetStreamLength(*made.Dictionary, made.Payload.Size());
        return made;
    }
    auto original = [&stream] {
        return stream.Dictionary ? stream.Dictionary->Clone() : std::make_unique<TqzPDFDictObject>();
    };
    EncodedStream encoded{original(), {loaded, nullptr}};
    TqzPDFDictObject& dict = *encoded.Dictionary;
    // Data that cannot be decoded (damaged, or under parameters this program does not handle)
    // is written exactly as it was read: losing the whole save to one stream helps no one.
    auto keepAsRead = [&](const Exception& error) {
        DoWarning(qz::Format(kKeptAsReadWarning, {DescribeObjectBeingWritten(), error.what()}));
        encoded = EncodedStream{original(), {loaded, nullptr}};
    };
    std::vector<TqzDecodeStep> steps;
    if (Document.DecodeStreams) {
        try {
            steps = DecodeStreamFilters(dict, loaded);
        } catch (const Exception& error) {
            keepAsRead(error);
            return encoded;
        }
    }
    // An image to re-code needs its samples whole; once decoded they also feed the other stages,
    // which then decode nothing more.
    std::unique_ptr<qz::TSpillBuffer> decoded;
    std::string_view input = loaded;
    if (RecodesImage(stream)) {
        try {
            if (!steps.empty()) {
                decoded = DecodedStreamData(stream);
                input = decoded->View();
                steps.clear();
            }
        } catch (const EStreamError&) {
            throw;  // the temporary file failed, not the stream
        } catch (const Exception& error) {
            keepAsRead(error);
            return encoded;
        }
        if (std::optional<std::string> image = RecodeImageStream(stream, dict, input)) {
            encoded.Payload.Made = NewSpillBuffer();
            encoded.Payload.Made->Append(*image);
            SetStreamLength(dict, encoded.Payload.Size());
            return encoded;
        }
    } else if (RecompressingWouldNotPay(stream)) {
        encoded = EncodedStream{original(), {loaded, nullptr}};
        SetStreamLength(*encoded.Dictionary, loaded.size());
        return encoded;
    }
    const bool compress = Document.Compression->Enabled && CompressStream(dict);
    const bool asciiEncode = Document.ASCIIEncoding->Enabled && ASCIIEncodeStream(dict);
    if (steps.empty() && !compress && !asciiEncode) {
        if (!decoded)
            return encoded;
        encoded.Payload.Made = std::move(decoded);
    } else {
        try {
            encoded.Payload.Made = RunStreamStages(input, steps, compress, asciiEncode);
        } catch (const EStreamError&) {
            throw;  // the temporary file failed, not the stream
        } catch (const Exception& error) {
            if (steps.empty())
                throw;
            keepAsRead(error);
            return encoded;
        }
    }
    SetStreamLength(*encoded.Dictionary, encoded.Payload.Size());
    if (GrowsByCompressing(encoded.Payload.Size(), stream)) {
        encoded = EncodedStream{original(), {loaded, nullptr}};
        SetStreamLength(*encoded.Dictionary, loaded.size());
    }
    return encoded;
}

// Compressing never makes a stream larger: bytes that came out no smaller than those read (data
// that suits no compression, an image compressed well already, LZW that Flate cannot beat) give
// way to the bytes read, which every reader decodes under their own filters. ASCII encoding is
// exempt (text is what it asks for), and so is Flate at level none, which asks for stored data,
// except over data read as Flate, which has always kept its compressed bytes.
bool TqzPDFWriter::GrowsByCompressing(size_t written, const TqzPDFStreamObject& stream) const
{
    if (!Document.Compression->Enabled || Document.ASCIIEncoding->Enabled || !stream.Data)
        return false;
    if (Document.Compression->Algorithm == kFlateAlgorithm && Document.Compression->Level == kNoneLevel &&
        !usesFlate(*Document.ObjectStore, stream.Dictionary.get()))
        return false;
    return written >= stream.Data->View().size();
}

std::unique_ptr<qz::TSpillBuffer> TqzPDFWriter::DecodedStreamData(const TqzPDFStreamObject& stream)
{
    const TqzPDFDictObject* dict = stream.Dictionary.get();
    const TqzFilterChain filters =
        dict != nullptr ? FilterChainOf(dict->Lookup("/Filter"), dict->Lookup("/DecodeParms"), Document.ObjectStore.get())
                        : TqzFilterChain{};
    std::unique_ptr<qz::TSpillBuffer> decoded = NewSpillBuffer();
    TqzSpillSink sink(*decoded);
    qz::TStageChain chain(sink);
    AddCountedDecoders(chain, filters.Steps);
    chain.Head().WriteWhole(stream.Data ? stream.Data->View() : std::string_view());
    return decoded;
}

void TqzPDFWriter::SerializeStreamTo(std::string& out, int32_t number, const TqzPDFStreamObject& stream)
{
    const EncodedStream encoded = EncodeStream(stream);
    std::string data;
    data.reserve(encoded.Payload.Size());
    encoded.Payload.ReadPieces([&](std::string_view piece) { data += piece; });
    const bool encrypted = Document.EncryptsStream(*encoded.Dictionary);
    // AES adds an IV and padding, which /Length counts.
    if (encrypted && !Document.EncryptionKeepsLength())
        SetStreamLength(*encoded.Dictionary, Document.EncryptedSize(data.size()));
    SerializeDictionaryTo(out, number, *encoded.Dictionary);
    out += LineEnd + "stream" + LineEnd;
    if (encrypted)
        Document.AppendEncrypted(out, data, number);
    else
        out += data;
    out += LineEnd + "endstream";
}

std::string TqzPDFWriter::SerializeStream(int32_t number, const TqzPDFStreamObject& stream)
{
    std::string out;
    SerializeStreamTo(out, number, stream);
    return out;
}

// Sets the dictionary for the leading decodable filters and returns them as steps; /Length is set
// wherever the data changes (its value comes once the data has run), as it is for an array of
// filters of which none is decoded.
std::vector<TqzDecodeStep> TqzPDFWriter::DecodeStreamFilters(TqzPDFDictObject& dict, std::string_view data)
{
    const TqzFilterChain filters =
        FilterChainOf(dict.Lookup("/Filter"), dict.Lookup("/DecodeParms"), Document.ObjectStore.get());
    const auto decoded = static_cast<int32_t>(filters.Steps.size());
    const bool isArray =
        qz::KindCast<TqzPDFArrayObject>(Document.ObjectStore->Dereference(dict.Lookup("/Filter"))) != nullptr;
    if (decoded == 0) {
        if (isArray)
            SetStreamLength(dict, data.size());
        return {};
    }
    if (decoded == filters.Count) {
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
    SetStreamLength(dict, data.size());
    return filters.Steps;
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
void TqzPDFWriter::PrependFilter(TqzPDFDictObject& dict, std::string_view filterName)
{
    TqzPDFObject* filter = Document.ObjectStore->Dereference(dict.Lookup("/Filter"));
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

    TqzPDFObject* parms = Document.ObjectStore->Dereference(dict.Lookup("/DecodeParms"));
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

bool TqzPDFWriter::CompressStream(TqzPDFDictObject& dict)
{
    const uint8_t algorithm = Document.Compression->Algorithm;
    if (algorithm >= kCompressionFilters.size())
        return false;
    const std::string_view chosen = kCompressionFilters[algorithm];
    if (alreadyCompressed(Document.ObjectStore->Dereference(dict.Lookup("/Filter")), chosen))
        return false;
    SetStreamLength(dict, 0);
    PrependFilter(dict, chosen);
    return true;
}

bool TqzPDFWriter::ASCIIEncodeStream(TqzPDFDictObject& dict)
{
    const uint8_t encoding = Document.ASCIIEncoding->Encoding;
    if (encoding >= kASCIIFilters.size())
        return false;
    const std::string_view chosen = kASCIIFilters[encoding];
    TqzPDFObject* filter = Document.ObjectStore->Dereference(dict.Lookup("/Filter"));
    if (filter != nullptr) {
        if (const auto* name = qz::KindCast<TqzPDFNameObject>(filter)) {
            if (name->Name == chosen)
                return false;
        } else if (const auto* filters = qz::KindCast<TqzPDFArrayObject>(filter)) {
            if (filters->Count() > 0 && filterNameAt(*filters, 0).Name == chosen)
                return false;
        } else {
            raiseUnexpectedFilter(*filter);
        }
    }
    SetStreamLength(dict, 0);
    PrependFilter(dict, chosen);
    return true;
}

std::unique_ptr<qz::TStage> TqzPDFWriter::MakeCompressor(qz::TStage& next, uint8_t algorithm, uint8_t level,
                                                                 qz::TMemoryBudget* work)
{
    if (algorithm == kRunLengthAlgorithm)
        return qz::MakeRunLengthEncoder(next);
    return qz::MakeFlateEncoder(next, level, work);
}

std::unique_ptr<qz::TStage> TqzPDFWriter::MakeASCIIEncoder(qz::TStage& next, uint8_t encoding)
{
    if (encoding == kASCII85Encoding)
        return qz::MakeASCII85Encoder(next);
    return qz::MakeASCIIHexEncoder(next);
}

std::string TqzPDFWriter::CompressData(std::string_view data, uint8_t algorithm, uint8_t level)
{
    if (algorithm != kFlateAlgorithm && algorithm != kRunLengthAlgorithm)
        return std::string(data);
    return qz::ThroughStage(data, [&](qz::TStage& next) { return MakeCompressor(next, algorithm, level, nullptr); });
}

std::string TqzPDFWriter::ASCIIEncodeData(std::string_view data, uint8_t encoding)
{
    if (encoding != kASCIIHexEncoding && encoding != kASCII85Encoding)
        return std::string(data);
    return qz::ThroughStage(data, [&](qz::TStage& next) { return MakeASCIIEncoder(next, encoding); });
}
