// Large Flate streams are decoded and re-encoded a chunk at a time, straight into the output, so
// that a stream inflating to gigabytes never sits in memory. Their /Length must be known before
// their data: compressed data is held until it is complete (it is smaller than the stream as
// read), decoded data is counted before it is made again and written.

#include "qzCstPDFDoc.h"

#include "qzFilters.h"
#include "qzPDFObjects.h"
#include "qzPDFUtils.h"
#include "qzPredictors.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Streams that inflate to at most this many bytes are written whole, as every other stream is.
constexpr size_t kWholeStreamLimit = size_t{16} << 20;
// Deflate cannot expand a byte of its data to more than this many bytes, so shorter data can
// never pass the limit and is not even looked at.
constexpr size_t kMostInflatedPerByte = 1032;
constexpr uint8_t kFlateAlgorithm = 0;

using PieceSink = std::function<void(std::string_view piece)>;

// Whether the parameters of a lone /FlateDecode leave nothing but inflating to do.
bool withoutPredictor(const TqzPDFObjectStore& store, TqzPDFObject* decodeParms)
{
    const TqzPDFObject* parms = store.Dereference(decodeParms);
    if (parms == nullptr || parms->IsNull())
        return true;
    const auto* dict = qz::KindCast<TqzPDFDictObject>(parms);
    if (dict == nullptr)
        return false;
    try {
        return !qz::HasPredictor(qz::PredictorParamsOfDict(dict, &store));
    } catch (const qz::EPredictorError&) {
        return false;
    }
}

// Whether data inflates to more than the limit; damaged data counts as small, for the whole
// stream path to report.
bool inflatesPastLimit(std::string_view data)
{
    size_t inflated = 0;
    try {
        TqzFlateFilter().DecodeChunks(data, [&](std::string_view chunk, size_t) {
            inflated += chunk.size();
            return inflated <= kWholeStreamLimit;
        });
    } catch (const Exception&) {
        return false;
    }
    return inflated > kWholeStreamLimit;
}

size_t inflatedSize(std::string_view data)
{
    size_t inflated = 0;
    TqzFlateFilter().DecodeChunks(data, [&](std::string_view chunk, size_t) {
        inflated += chunk.size();
        return true;
    });
    return inflated;
}

void inflateInto(std::string_view data, const PieceSink& sink)
{
    TqzFlateFilter().DecodeChunks(data, [&](std::string_view chunk, size_t) {
        sink(chunk);
        return true;
    });
}

// The inflated data compressed again at level, given up (none) as soon as it grows as large
// as the data itself: such Flate data keeps its own bytes.
std::optional<std::string> compressedSmaller(std::string_view data, uint8_t level)
{
    std::string compressed;
    TqzFlateChunkEncoder encoder(level, [&](std::string_view piece) { compressed += piece; });
    bool smaller = true;
    TqzFlateFilter().DecodeChunks(data, [&](std::string_view chunk, size_t) {
        encoder.Write(chunk);
        smaller = compressed.size() < data.size();
        return smaller;
    });
    if (!smaller)
        return std::nullopt;
    encoder.Finish();
    if (compressed.size() >= data.size())
        return std::nullopt;
    return compressed;
}

}  // namespace

bool TqzCustomPDFDocument::IsChunkedStream(const TqzPDFStreamObject& stream)
{
    // Chunks serve a lone /FlateDecode without a predictor, decoded and then either stored or
    // deflated again; everything else, encrypted output and images being re-coded included, is
    // written whole.
    if (!DecodeStreams || ASCIIEncoding->Enabled || !stream.Data || !stream.Dictionary || RecodesImage(stream))
        return false;
    if (Compression->Enabled && Compression->Algorithm != kFlateAlgorithm)
        return false;
    const std::string_view data = stream.Data->View();
    TqzPDFDictObject& dict = *stream.Dictionary;  // not changed; lookups take it unqualified
    if (data.size() < kWholeStreamLimit / kMostInflatedPerByte || EncryptsStream(dict))
        return false;
    const auto* filter = qz::KindCast<TqzPDFNameObject>(ObjectStore->Dereference(dict.Lookup("/Filter")));
    return filter != nullptr && filter->Name == FilterNames[ftFlateDecode] &&
           withoutPredictor(*ObjectStore, dict.Lookup("/DecodeParms")) && inflatesPastLimit(data);
}

bool TqzCustomPDFDocument::WriteStreamInChunks(const std::string& frameStart, int32_t number,
                                               const TqzPDFStreamObject& stream)
{
    if (!IsChunkedStream(stream))
        return false;
    const std::string_view data = stream.Data->View();
    const TqzPDFDictObject& original = *stream.Dictionary;

    // The same changes to the dictionary as decoding and compressing it whole would make. The
    // compressed data is held (it is smaller than the stream as read); decoded data is counted
    // first and made again as it is written.
    auto dict = original.Clone();
    dict->Remove("/Filter");
    dict->Remove("/DecodeParms");
    std::optional<std::string> compressed;
    try {
        if (!Compression->Enabled) {
            SetStreamLength(*dict, inflatedSize(data));
        } else if ((compressed = compressedSmaller(data, Compression->Level))) {
            SetStreamLength(*dict, compressed->size());
            PrependFilter(*dict, FilterNames[ftFlateDecode]);
        } else {
            dict = original.Clone();
            SetStreamLength(*dict, data.size());
        }
    } catch (const Exception&) {
        return false;  // the whole stream path reports it and writes the stream as read
    }

    std::string head = frameStart;
    SerializeDictionaryTo(head, number, *dict);
    head += "\r\nstream\r\n";
    EmitObject(head, number);
    if (compressed)
        WriteOutput(*compressed);
    else if (Compression->Enabled)
        WriteOutput(data);
    else
        inflateInto(data, [this](std::string_view piece) { WriteOutput(piece); });
    WriteOutput("\r\nendstream");
    return true;
}
