// Deciding cheaply that compressing a large Flate stream again would not pay: most such streams
// are images their producer compressed as well as Flate can, and inflating and deflating them
// whole only to keep the bytes read costs most of a save's time.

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

// Smaller streams are cheap enough to compress again whole, which settles the question exactly.
constexpr size_t kSampledFrom = 256 * 1024;
// The sample is what this much of the data inflates to: enough for deflate's window to be
// filled a few times over.
constexpr size_t kSampleInput = 64 * 1024;
// Data that inflates to more than this from the sample's input compresses well; the whole stream
// path takes it.
constexpr size_t kLargestSample = 16 * kSampleInput;
constexpr size_t kSampleSlice = 4 * 1024;
// Compressing again pays when the sample shrinks by more than this share (1/50, 2%); less is
// not worth inflating and deflating the whole stream for.
constexpr size_t kWorthwhileShare = 50;

}  // namespace

bool TqzPDFWriter::RecompressingWouldNotPay(const TqzPDFStreamObject& stream)
{
    if (!Document.DecodeStreams || !Document.Compression->Enabled || Document.ASCIIEncoding->Enabled || !stream.Data ||
        !stream.Dictionary)
        return false;
    const std::string_view data = stream.Data->View();
    const TqzPDFDictObject& dict = *stream.Dictionary;
    const auto* filter = qz::KindCast<TqzPDFNameObject>(Document.ObjectStore->Dereference(dict.Lookup("/Filter")));
    if (data.size() < kSampledFrom || filter == nullptr || filter->Name != FilterNames[ftFlateDecode])
        return false;
    try {
        const TqzFilterChain filters = FilterChainOf(filter, dict.Lookup("/DecodeParms"), Document.ObjectStore.get());
        if (filters.Steps.size() != 1)
            return false;
        // The start of the data inflated, fed in slices so that the input behind the sample is
        // known. Data that inflates far beyond its size, or ends within the sample, is left to the
        // whole stream path, which settles the question exactly.
        std::string sample;
        qz::TStringSink sink(sample);
        const std::unique_ptr<qz::TStage> inflater = qz::MakeFlateDecoder(sink, 2 * kLargestSample);
        size_t sampleInput = 0;
        while (sampleInput < kSampleInput && sample.size() < kLargestSample) {
            inflater->Write(data.substr(sampleInput, kSampleSlice));
            sampleInput += kSampleSlice;
        }
        if (sampleInput < kSampleInput)
            return false;
        const qz::PredictorParams& predictor = filters.Steps.front().Predictor;
        if (qz::HasPredictor(predictor)) {
            sample.resize(sample.size() - sample.size() % qz::PredictedRowSize(predictor));
            sample = qz::DecodePredictor(sample, predictor);
        }
        const TqzCompression& compression = *Document.Compression;
        const std::string recompressed = CompressData(sample, compression.Algorithm, compression.Level);
        return recompressed.size() >= sampleInput - sampleInput / kWorthwhileShare;
    } catch (const Exception&) {
        return false;  // damaged data or bad parameters: the whole stream path reports them
    }
}
