// The stream filters: the kinds of filter PDF names, the decoders and encoders of each as stages of
// a pipeline (Stages.h) taking plain parameters, and the filter classes, whose string forms run
// a whole buffer through the same stages.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Exception.h"
#include "MemoryBudget.h"
#include "qzLimits.h"
#include "qzPredictors.h"
#include "Stages.h"

class EUnsupportedFilterError : public Exception {
public:
    using Exception::Exception;
};

enum TqzDecodeFilter : uint8_t {
    ftASCIIHexDecode = 0,
    ftASCII85Decode = 1,
    ftFlateDecode = 2,
    ftRunLengthDecode = 3,
    ftCCITTFaxDecode = 4,  // not supported
    ftDCTDecode = 5,       // passes through unchanged
    ftLZWDecode = 6,
};

using TqzDecodeFilters = std::vector<TqzDecodeFilter>;

// Filter names indexed by TqzDecodeFilter; entries 0 to 3 and 6 are the decodable ones.
inline constexpr std::array<std::string_view, 7> FilterNames = {
    "/ASCIIHexDecode", "/ASCII85Decode", "/FlateDecode", "/RunLengthDecode", "/CCITTFaxDecode", "/DCTDecode",
    "/LZWDecode",
};

// One decoding step with its parameters: the predictor that Flate and LZW data may carry, and
// LZW's early change (true: the code width grows one code early, the PDF default).
struct TqzDecodeStep {
    TqzDecodeFilter Kind = ftFlateDecode;
    qz::PredictorParams Predictor;
    bool EarlyChange = true;
};

namespace qz {

// A filter's bound on its output (maxDecodedSize) as a size; a negative bound allows nothing.
inline size_t DecodedSizeLimit(int64_t maxDecodedSize)
{
    return static_cast<size_t>(std::max<int64_t>(maxDecodedSize, 0));
}

// Raises the error of a filter whose output would pass limit bytes.
[[noreturn]] void RaiseDecodedSizeLimit(std::string_view filterName, size_t limit);

// The byte that ends ASCIIHex data.
inline constexpr char kAsciiHexEndMarker = '>';

// The decoders. Each raises once its output would pass limit bytes; the Flate decoder inflates
// data it is given whole in one go when budget grants the memory for it.
std::unique_ptr<TStage> MakeFlateDecoder(TStage& next, size_t limit, TMemoryBudget* budget = nullptr);
std::unique_ptr<TStage> MakeLZWDecoder(TStage& next, bool earlyChange, size_t limit);
std::unique_ptr<TStage> MakeRunLengthDecoder(TStage& next, size_t limit);
std::unique_ptr<TStage> MakeASCIIHexDecoder(TStage& next);
std::unique_ptr<TStage> MakeASCII85Decoder(TStage& next, size_t limit);
// Drops the line ends (CR and LF) that end the data, as every decoder expects its data.
std::unique_ptr<TStage> MakeLineEndTrimmer(TStage& next);

// The encoders. Flate takes a level code (0 none, 1 fastest, 2 default, 3 maximum, 4 smallest);
// the smallest level holds data of up to kSmallestWholeBytes, for which it waits for memory from
// work (when given), and deflates larger data with zlib's strongest level as it comes.
inline constexpr size_t kSmallestWholeBytes = size_t{16} << 20;
std::unique_ptr<TStage> MakeFlateEncoder(TStage& next, uint8_t level, TMemoryBudget* work = nullptr);
std::unique_ptr<TStage> MakeRunLengthEncoder(TStage& next);
std::unique_ptr<TStage> MakeASCIIHexEncoder(TStage& next);
std::unique_ptr<TStage> MakeASCII85Encoder(TStage& next);

// Puts the decoders of steps, in order, in front of what chain holds: each decoder behind the
// trimming of line ends and ahead of its predictor. A DCT step passes its data on; a step the
// kit cannot decode raises EUnsupportedFilterError.
void AddDecoders(TStageChain& chain, const std::vector<TqzDecodeStep>& steps, size_t limit,
                 TMemoryBudget* budget = nullptr);

// The whole of data through the stage that make builds in front of a string.
template <class Make>
std::string ThroughStage(std::string_view data, Make&& make)
{
    std::string out;
    TStringSink sink(out);
    const std::unique_ptr<TStage> stage = make(sink);
    stage->WriteWhole(data);
    return out;
}

}  // namespace qz

// The filter family of whole buffers. Each filter is created for one call.
class TqzFilter {
public:
    virtual ~TqzFilter() = default;

    // Encoders with a compression level code. A filter that does not compress with levels returns
    // the empty string.
    virtual std::string EncodeString(std::string_view Data, uint8_t Level);
    // Encoders without a level. A filter that only encodes with levels returns the empty string.
    virtual std::string EncodeString(std::string_view Data);
    virtual std::string DecodeString(std::string_view Data) = 0;
};

// Flate (zlib format) compression; answers the level-taking encoder.
class TqzFlateFilter : public TqzFilter {
public:
    TqzFlateFilter() = default;
    explicit TqzFlateFilter(int64_t maxInflatedSize) : maxInflatedSize_(maxInflatedSize) {}

    using TqzFilter::EncodeString;
    std::string EncodeString(std::string_view Data, uint8_t Level) override;
    // Raises ECompressionError for damaged data and once the output would pass the limit; data
    // cut short yields what it holds.
    std::string DecodeString(std::string_view Data) override;

    int64_t MaxInflatedSize() const { return maxInflatedSize_; }
    void SetMaxInflatedSize(int64_t value) { maxInflatedSize_ = value; }

private:
    int64_t maxInflatedSize_ = qz::kDefaultMaxInflatedSize;
};

// RunLength encoding; answers the encoder without a level.
class TqzRLEFilter : public TqzFilter {
public:
    // Decoding raises Exception once the output would pass maxDecodedSize bytes.
    explicit TqzRLEFilter(int64_t maxDecodedSize = qz::kDefaultMaxInflatedSize) : maxDecodedSize_(maxDecodedSize) {}

    using TqzFilter::EncodeString;
    std::string EncodeString(std::string_view Data) override;
    std::string DecodeString(std::string_view Data) override;

private:
    int64_t maxDecodedSize_;
};

// Two hexadecimal digits per byte; answers the encoder without a level.
class TqzAsciiHexFilter : public TqzFilter {
public:
    using TqzFilter::EncodeString;
    std::string EncodeString(std::string_view Data) override;
    std::string DecodeString(std::string_view Data) override;
};

// Five base-85 digits per four bytes; answers the encoder without a level.
class TqzAscii85Filter : public TqzFilter {
public:
    // Decoding raises Exception once the output would pass maxDecodedSize bytes.
    explicit TqzAscii85Filter(int64_t maxDecodedSize = qz::kDefaultMaxInflatedSize) : maxDecodedSize_(maxDecodedSize)
    {
    }

    using TqzFilter::EncodeString;
    std::string EncodeString(std::string_view Data) override;
    std::string DecodeString(std::string_view Data) override;

private:
    int64_t maxDecodedSize_;
};

// LZW decoding; encodes nothing.
class TqzLZWFilter : public TqzFilter {
public:
    explicit TqzLZWFilter(bool earlyChange = true, int64_t maxDecodedSize = qz::kDefaultMaxInflatedSize)
        : earlyChange_(earlyChange), maxDecodedSize_(maxDecodedSize)
    {
    }

    // Raises Exception for a code used before it is defined, and once the output would pass
    // the size limit.
    std::string DecodeString(std::string_view Data) override;

private:
    bool earlyChange_;
    int64_t maxDecodedSize_;
};
