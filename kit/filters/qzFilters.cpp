/*
 * Builds the decoding side of a stream pipeline from a list of steps, and gives the filter base
 * class default encoders that return an empty string. AddDecoders turns each step into a line-end
 * trimmer, a decoder and, for Flate or LZW data that has one, a predictor. Data then runs through
 * the steps in list order. The trimmer and the pass-through stage hold only a reference to the
 * next stage, which must outlive them.
 */
#include "qzFilters.h"

#include "Exception.h"

#include <string>
#include <utility>

std::string TqzFilter::EncodeString(std::string_view /*Data*/, uint8_t /*Level*/)
{
    return {};
}

std::string TqzFilter::EncodeString(std::string_view /*Data*/)
{
    return {};
}

namespace qz {
namespace {

// Longer runs of line ends than this are passed on rather than held: whatever follows them, they
// are part of the data, not the line end that closes it.
constexpr size_t kMostHeldLineEnds = size_t{64} << 10;

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

class LineEndTrimmer final : public TStage {
public:
    explicit LineEndTrimmer(TStage& next) : FNext(next) {}

    void Write(std::string_view data) override
    {
        size_t end = data.size();
        while (end > 0 && isLineEnd(data[end - 1]))
            --end;
        if (end > 0) {
            // Held line ends turn out to be data once another byte follows, so they go out first
            // to keep the order: "A\r" then "\nB" sends "A", "\r", "\nB".
            if (!FHeld.empty()) {
                FNext.Write(FHeld);
                FHeld.clear();
            }
            FNext.Write(data.substr(0, end));
        }
        FHeld.append(data.substr(end));
        if (FHeld.size() > kMostHeldLineEnds) {
            FNext.Write(FHeld);
            FHeld.clear();
        }
    }
    // Does not look at FHeld, so no Write may come before it. Handing the data on whole lets a
    // Flate decoder behind it inflate in one go.
    void WriteWhole(std::string_view data) override
    {
        while (!data.empty() && isLineEnd(data.back()))
            data.remove_suffix(1);
        FNext.WriteWhole(data);
    }
    // Line ends still held here closed the data and are dropped by not being written.
    void Finish() override { FNext.Finish(); }

private:
    TStage& FNext;
    std::string FHeld;
};

// DCT data is left as it is.
class PassThrough final : public TStage {
public:
    explicit PassThrough(TStage& next) : FNext(next) {}
    void Write(std::string_view data) override { FNext.Write(data); }
    void WriteWhole(std::string_view data) override { FNext.WriteWhole(data); }
    void Finish() override { FNext.Finish(); }

private:
    TStage& FNext;
};

std::unique_ptr<TStage> makeDecoder(TStage& next, const TqzDecodeStep& step, size_t limit, TMemoryBudget* budget)
{
    switch (step.Kind) {
    case ftASCIIHexDecode:
        // Takes no limit: two digits make one byte, so the output cannot outgrow the input.
        return MakeASCIIHexDecoder(next);
    case ftASCII85Decode:
        return MakeASCII85Decoder(next, limit);
    case ftFlateDecode:
        return MakeFlateDecoder(next, limit, budget);
    case ftRunLengthDecode:
        return MakeRunLengthDecoder(next, limit);
    case ftLZWDecode:
        return MakeLZWDecoder(next, step.EarlyChange, limit);
    case ftDCTDecode:
        return std::make_unique<PassThrough>(next);
    case ftCCITTFaxDecode:
        break;
    }
    throw EUnsupportedFilterError("Unsupported filter");
}

}  // namespace

void RaiseDecodedSizeLimit(std::string_view filterName, size_t limit)
{
    throw Exception(Format("%s data decodes beyond the limit of %s bytes", {filterName, std::to_string(limit)}));
}

std::unique_ptr<TStage> MakeLineEndTrimmer(TStage& next)
{
    return std::make_unique<LineEndTrimmer>(next);
}

void AddDecoders(TStageChain& chain, const std::vector<TqzDecodeStep>& steps, size_t limit, TMemoryBudget* budget)
{
    // AddFront puts each stage ahead of the earlier ones, so both the steps and the stages within
    // a step are added last first.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        // Only Flate and LZW data carries a predictor.
        const bool predicted = (step->Kind == ftFlateDecode || step->Kind == ftLZWDecode) && HasPredictor(step->Predictor);
        if (predicted)
            chain.AddFront([&](TStage& next) { return MakePredictorDecoder(next, step->Predictor); });
        chain.AddFront([&](TStage& next) { return makeDecoder(next, *step, limit, budget); });
        chain.AddFront([](TStage& next) { return MakeLineEndTrimmer(next); });
    }
}

}  // namespace qz
