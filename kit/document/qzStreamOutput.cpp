// Writing stream values: decoding through the filters Brevlet understands, compressing with the
// chosen method, and keeping /Filter, /DecodeParms and /Length true to the data written. The
// stages run as one pipeline over pieces of the data, so a stream of any size takes a bounded
// amount of memory; what they make is held within the save's budget or in a temporary file until
// its length, which the dictionary gives first, is known. Every stage works on copies: the loaded
// document's streams and shared values stay as read.

#include "qzPDFWriter.h"

#include "qzCstPDFDoc.h"
#include "qzStreamDictionary.h"

#include "CheckedCast.h"
#include "qzFilters.h"
#include "qzPDFCrypt.h"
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
    return EncodeStream(stream, PlanStream(stream));
}

TqzPDFWriter::EncodedStream TqzPDFWriter::EncodeStream(const TqzPDFStreamObject& stream, const StreamPlan& plan)
{
    if (plan.Fate == TqzStreamFate::KeepAsRead)
        return KeptAsRead(stream);
    if (plan.Fate == TqzStreamFate::Rewritten) {
        EncodedStream rewritten = RewrittenStream(*plan.Rewriter, stream);
        plan.Rewriter->Written(stream, rewritten.Payload.Size());
        return rewritten;
    }

    const std::string_view loaded = stream.Data ? stream.Data->View() : std::string_view();
    EncodedStream encoded{OriginalDictionary(stream), {loaded, nullptr}};
    std::vector<TqzDecodeStep> steps;
    if (Document.DecodeStreams) {
        try {
            steps = DecodeStreamFilters(*encoded.Dictionary, loaded);
        } catch (const Exception& error) {
            return KeptAfterError(stream, error);
        }
    }
    return RunStages(stream, std::move(encoded), steps, nullptr);
}

TqzPDFWriter::EncodedStream TqzPDFWriter::RewrittenStream(TqzStreamRewriter& rewriter,
                                                          const TqzPDFStreamObject& stream)
{
    TqzRewrite rewrite = rewriter.Rewrite(*this, ObjectBeingWritten, stream);
    const std::string_view loaded = stream.Data ? stream.Data->View() : std::string_view();
    switch (rewrite.Fate) {
    case TqzStreamFate::Rewritten: {
        EncodedStream made{std::move(rewrite.Dictionary), {loaded, NewSpillBuffer()}};
        made.Payload.Made->Append(rewrite.Data);
        qz::SetStreamLength(*made.Dictionary, made.Payload.Size());
        return made;
    }
    case TqzStreamFate::KeepAsRead:
        return KeptAsRead(stream);
    case TqzStreamFate::Reencode:
        break;
    }
    if (!rewrite.Decoded)
        return RunStages(stream, EncodedStream{OriginalDictionary(stream), {loaded, nullptr}}, {}, nullptr);
    // What the rewriter had decoded feeds the other stages, which then decode nothing more.
    return RunStages(stream, EncodedStream{std::move(rewrite.Decoded->Dictionary), {loaded, nullptr}}, {},
                     std::move(rewrite.Decoded->Data), rewrite.Decoded->NewForm);
}

std::unique_ptr<TqzPDFDictObject> TqzPDFWriter::OriginalDictionary(const TqzPDFStreamObject& stream)
{
    return stream.Dictionary ? stream.Dictionary->Clone() : std::make_unique<TqzPDFDictObject>();
}

TqzPDFWriter::EncodedStream TqzPDFWriter::KeptAsRead(const TqzPDFStreamObject& stream)
{
    const std::string_view loaded = stream.Data ? stream.Data->View() : std::string_view();
    EncodedStream kept{OriginalDictionary(stream), {loaded, nullptr}};
    qz::SetStreamLength(*kept.Dictionary, loaded.size());
    return kept;
}

// Data that cannot be decoded (damaged, or under parameters this program does not handle) is
// written exactly as it was read: losing the whole save to one stream helps no one.
TqzPDFWriter::EncodedStream TqzPDFWriter::KeptAfterError(const TqzPDFStreamObject& stream, const Exception& error)
{
    DoWarning(qz::Format(kKeptAsReadWarning, {DescribeObjectBeingWritten(), error.what()}));
    return EncodedStream{OriginalDictionary(stream), {stream.Data ? stream.Data->View() : std::string_view(), nullptr}};
}

TqzPDFWriter::EncodedStream TqzPDFWriter::RunStages(const TqzPDFStreamObject& stream, EncodedStream encoded,
                                                    const std::vector<TqzDecodeStep>& steps,
                                                    std::unique_ptr<qz::TSpillBuffer> decoded, bool newForm)
{
    const std::string_view input = decoded ? decoded->View() : encoded.Payload.AsRead;
    TqzPDFDictObject& dict = *encoded.Dictionary;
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
            return KeptAfterError(stream, error);
        }
    }
    qz::SetStreamLength(*encoded.Dictionary, encoded.Payload.Size());
    if (!newForm && GrowsByCompressing(encoded.Payload.Size(), stream))
        return KeptAsRead(stream);
    return encoded;
}

std::optional<TqzDecodedStream> TqzPDFWriter::Decode(const TqzPDFStreamObject& stream)
{
    TqzDecodedStream decoded{OriginalDictionary(stream), nullptr};
    if (!Document.DecodeStreams)
        return decoded;
    try {
        const std::string_view loaded = stream.Data ? stream.Data->View() : std::string_view();
        if (!DecodeStreamFilters(*decoded.Dictionary, loaded).empty())
            decoded.Data = DecodedStreamData(stream);
    } catch (const EStreamError&) {
        throw;  // the temporary file failed, not the stream
    } catch (const Exception& error) {
        DoWarning(qz::Format(kKeptAsReadWarning, {DescribeObjectBeingWritten(), error.what()}));
        return std::nullopt;
    }
    return decoded;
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
    const TqzCryptMethod cipher = Document.StreamCipher(*encoded.Dictionary);
    // AES adds an IV and padding, which /Length counts.
    if (!CipherKeepsLength(cipher))
        qz::SetStreamLength(*encoded.Dictionary, TqzBasePDFCrypt::EncryptedSize(cipher, data.size()));
    SerializeDictionaryTo(out, number, *encoded.Dictionary);
    out += LineEnd + "stream" + LineEnd;
    Document.AppendEncrypted(out, data, number, cipher);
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
            qz::SetStreamLength(dict, data.size());
        return {};
    }
    if (decoded == filters.Count) {
        dict.Remove("/Filter");
        dict.Remove("/DecodeParms");
    } else {
        TqzPDFArrayObject* remaining = qz::OwnArrayEntry(*Document.ObjectStore, dict, "/Filter");
        for (int32_t i = 0; i < decoded; ++i)
            remaining->Delete(0);
        // Parameters stay aligned item by item with the filters that are left.
        if (TqzPDFArrayObject* parms = qz::OwnArrayEntry(*Document.ObjectStore, dict, "/DecodeParms")) {
            for (int32_t i = 0; i < decoded && parms->Count() > 0; ++i)
                parms->Delete(0);
        } else {
            dict.Remove("/DecodeParms");
        }
    }
    qz::SetStreamLength(dict, data.size());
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
bool TqzPDFWriter::CompressStream(TqzPDFDictObject& dict)
{
    const uint8_t algorithm = Document.Compression->Algorithm;
    if (algorithm >= kCompressionFilters.size())
        return false;
    const std::string_view chosen = kCompressionFilters[algorithm];
    if (alreadyCompressed(Document.ObjectStore->Dereference(dict.Lookup("/Filter")), chosen))
        return false;
    qz::SetStreamLength(dict, 0);
    qz::PrependFilter(*Document.ObjectStore, dict, chosen);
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
    qz::SetStreamLength(dict, 0);
    qz::PrependFilter(*Document.ObjectStore, dict, chosen);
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
