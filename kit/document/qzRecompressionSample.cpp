// Deciding cheaply whether compressing a Flate stream again can pay: most such streams are images
// their producer compressed as well as Flate can, and inflating and deflating them whole only to
// keep the bytes read costs most of a save's time. The data, or the start of a large stream's, is
// inflated and compressed again; what it gains stands for the whole stream, and with the stream's
// kind (kindOf) for the streams of that kind after it.

#include "qzPDFWriter.h"

#include "qzCstPDFDoc.h"

#include "qzFilters.h"
#include "qzPDFObjects.h"
#include "qzPDFUtils.h"
#include "qzPredictors.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Smaller streams are sampled whole, which settles the question exactly: a sample of their start
// can miss a gain of a fraction of a percent that the whole stream path would keep.
constexpr size_t kSampledInPartFrom = 256 * 1024;
// The sample of a larger stream is what this much of its data inflates to: enough for deflate's
// window to be filled a few times over.
constexpr size_t kSampleInput = 64 * 1024;
// Data that inflates to more than this from the sample's input compresses well; the whole stream
// path takes it.
constexpr size_t kLargestSample = 16 * kSampleInput;
constexpr size_t kSampleSlice = 4 * 1024;
// Compressing again pays when the start of the data shrinks by more than this share (1/50, 2%):
// the sample's ends make a smaller gain noise, and it is not worth inflating and deflating the
// whole stream for. Data sampled whole pays when it shrinks at all, as the whole stream path
// keeps whatever is smaller.
constexpr size_t kWorthwhileShare = 50;

// The compression level the producer gave in a zlib header (0 fastest to 3 strongest), or -1.
int zlibLevelOf(std::string_view data)
{
    constexpr unsigned kDeflateMethod = 8, kHeaderCheck = 31, kLevelShift = 6;
    if (data.size() < 2)
        return -1;
    const unsigned first = static_cast<unsigned char>(data[0]), second = static_cast<unsigned char>(data[1]);
    if ((first & 0x0F) != kDeflateMethod || (first * 256 + second) % kHeaderCheck != 0)
        return -1;
    return static_cast<int>(second >> kLevelShift);
}

// What sets streams apart that fare alike when compressed again: their type and the entries of
// their dictionaries (pages' text, a font program, a character map, an image), the predictor but
// for its row width, the level their producer compressed them at, and their size within a power
// of two (small and large text gain differently).
std::string kindOf(const TqzPDFDictObject& dict, const TqzPDFObjectStore& store, const qz::PredictorParams& predictor,
                   std::string_view data)
{
    std::vector<std::string> keys;
    for (int32_t i = 0; i < dict.Count(); ++i) {
        const std::string& key = dict.Keys(i)->Name;
        if (key == "/Type" || key == "/Subtype") {
            const auto* name = qz::KindCast<TqzPDFNameObject>(store.Dereference(dict.Values(i)));
            keys.push_back(key + (name != nullptr ? name->Name : std::string()));
        } else if (key != "/Length" && key != "/Filter" && key != "/DecodeParms") {
            keys.push_back(key);
        }
    }
    std::sort(keys.begin(), keys.end());
    std::string kind;
    for (const std::string& key : keys)
        kind += key;
    for (const int parameter : {predictor.Predictor, predictor.Colors, predictor.BitsPerComponent,
                                zlibLevelOf(data), static_cast<int>(std::bit_width(data.size()))})
        kind += ' ' + std::to_string(parameter);
    return kind;
}

}  // namespace

std::optional<TqzPDFWriter::RecompressionCandidate>
TqzPDFWriter::RecompressionCandidateOf(const TqzPDFStreamObject& stream) const
{
    if (!Document.DecodeStreams || !Document.Compression->Enabled || Document.ASCIIEncoding->Enabled || !stream.Data ||
        !stream.Dictionary)
        return std::nullopt;
    const TqzPDFDictObject& dict = *stream.Dictionary;
    const TqzPDFObjectStore* store = Document.ObjectStore.get();
    const auto* filter = qz::KindCast<TqzPDFNameObject>(store->Dereference(dict.Lookup("/Filter")));
    if (filter == nullptr || filter->Name != FilterNames[ftFlateDecode])
        return std::nullopt;
    try {
        const TqzFilterChain filters = FilterChainOf(filter, dict.Lookup("/DecodeParms"), store);
        if (filters.Steps.size() != 1)
            return std::nullopt;
        const qz::PredictorParams& predictor = filters.Steps.front().Predictor;
        return RecompressionCandidate{kindOf(dict, *store, predictor, stream.Data->View()), predictor};
    } catch (const Exception&) {
        return std::nullopt;  // bad parameters: the whole stream path reports them
    }
}

std::optional<bool> TqzPDFWriter::SampleShowsRecompressingPays(const TqzPDFStreamObject& stream,
                                                                const qz::PredictorParams& predictor) const
{
    const std::string_view data = stream.Data->View();
    try {
        // The start of the data inflated, fed in slices so that the input behind the sample is
        // known. Data that inflates far beyond its size is left to the whole stream path.
        std::string sample;
        qz::TStringSink sink(sample);
        const std::unique_ptr<qz::TStage> inflater = qz::MakeFlateDecoder(sink, 2 * kLargestSample);
        const size_t sampleSize = data.size() < kSampledInPartFrom ? data.size() : kSampleInput;
        size_t sampleInput = 0;
        while (sampleInput < sampleSize && sample.size() < kLargestSample) {
            inflater->Write(data.substr(sampleInput, kSampleSlice));
            sampleInput = std::min(sampleInput + kSampleSlice, data.size());
        }
        if (sample.size() >= kLargestSample)
            return true;
        const bool whole = sampleInput == data.size();
        if (whole)
            inflater->Finish();
        if (qz::HasPredictor(predictor)) {
            sample.resize(sample.size() - sample.size() % qz::PredictedRowSize(predictor));
            sample = qz::DecodePredictor(sample, predictor);
        }
        const TqzCompression& compression = *Document.Compression;
        const size_t recompressed = CompressData(sample, compression.Algorithm, compression.Level).size();
        return recompressed < (whole ? sampleInput : sampleInput - sampleInput / kWorthwhileShare);
    } catch (const Exception&) {
        return std::nullopt;  // damaged data: the whole stream path reports it
    }
}
