// Deciding cheaply whether compressing a Flate stream again can pay: most such streams are images
// their producer compressed as well as Flate can, and inflating and deflating them whole only to
// keep the bytes read costs most of a save's time. The start of the data is inflated and
// compressed again; what it gains stands for the whole stream.

#include "qzPDFWriter.h"

#include "qzCstPDFDoc.h"

#include "qzFilters.h"
#include "qzPDFObjects.h"
#include "qzPDFUtils.h"
#include "qzPredictors.h"

#include <memory>
#include <string>
#include <string_view>

namespace {

// The sample is what this much of the data inflates to: enough for deflate's window to be
// filled a few times over. Shorter data is sampled whole, which settles the question exactly.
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
    const auto* subtype = qz::KindCast<TqzPDFNameObject>(store->Dereference(dict.Lookup("/Subtype")));
    const bool image = subtype != nullptr && subtype->Name == "/Image";
    // Other streams than images (pages' text, fonts, character maps) differ one from the next, so
    // each is judged alone; below a sample's size, compressing it whole costs no more than that.
    if (!image && stream.Data->View().size() < kSampleInput)
        return std::nullopt;
    try {
        const TqzFilterChain filters = FilterChainOf(filter, dict.Lookup("/DecodeParms"), store);
        if (filters.Steps.size() != 1)
            return std::nullopt;
        const qz::PredictorParams& predictor = filters.Steps.front().Predictor;
        if (!image)
            return RecompressionCandidate{std::string(), predictor};
        // What the row width leaves alike: one producer's images of every size are one kind.
        std::string kind;
        for (const int parameter : {predictor.Predictor, predictor.Colors, predictor.BitsPerComponent,
                                    zlibLevelOf(stream.Data->View())})
            kind += std::to_string(parameter) + ' ';
        return RecompressionCandidate{std::move(kind), predictor};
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
        size_t sampleInput = 0;
        while (sampleInput < kSampleInput && sampleInput < data.size() && sample.size() < kLargestSample) {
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
