// Deciding cheaply that compressing a large Flate stream again would not pay: most such streams
// are images their producer compressed as well as Flate can, and inflating and deflating them
// whole only to keep the bytes read costs most of a save's time.

#include "qzCstPDFDoc.h"

#include "qzFilters.h"
#include "qzPDFObjects.h"
#include "qzPDFUtils.h"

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
// Compressing again pays when the sample shrinks by more than this share (1/50, 2%); less is
// not worth inflating and deflating the whole stream for.
constexpr size_t kWorthwhileShare = 50;

}  // namespace

bool TqzCustomPDFDocument::RecompressingWouldNotPay(const TqzPDFStreamObject& stream)
{
    if (!DecodeStreams || !Compression->Enabled || ASCIIEncoding->Enabled || !stream.Data || !stream.Dictionary)
        return false;
    const std::string_view data = stream.Data->View();
    const TqzPDFDictObject& dict = *stream.Dictionary;
    const auto* filter = qz::KindCast<TqzPDFNameObject>(ObjectStore->Dereference(dict.Lookup("/Filter")));
    if (data.size() < kSampledFrom || filter == nullptr || filter->Name != FilterNames[ftFlateDecode])
        return false;
    try {
        const TqzFilterChain filters = FilterChainOf(filter, dict.Lookup("/DecodeParms"), ObjectStore.get());
        if (filters.Steps.size() != 1)
            return false;
        // The start of the data inflated, and its predictor undone, without the end of the data:
        // rows cut short stay behind in the predictor's stage.
        std::string sample;
        qz::TStringSink sink(sample);
        qz::TStageChain chain(sink);
        qz::AddDecoders(chain, filters.Steps, kLargestSample);
        chain.Head().Write(data.substr(0, kSampleInput));
        const std::string recompressed = CompressData(sample, Compression->Algorithm, Compression->Level);
        return recompressed.size() >= kSampleInput - kSampleInput / kWorthwhileShare;
    } catch (const Exception&) {
        return false;  // damaged data, data that inflates far, or bad parameters: the whole path decides
    }
}
