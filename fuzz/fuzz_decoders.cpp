// Each decoder alone and filter chains, with a low inflate limit so that bombs show at once. The
// first byte chooses the filter (or the predictor), the rest is the data.

#include "Exception.h"
#include "qzPDFObjects.h"
#include "qzPDFUtils.h"
#include "qzPredictors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t kInflateLimit = 1 << 20;
constexpr TqzDecodeFilter kFilters[] = {ftASCIIHexDecode, ftASCII85Decode, ftFlateDecode, ftRunLengthDecode};
constexpr size_t kFilterCount = sizeof kFilters / sizeof kFilters[0];

// Two bits of choice pick each step's filter. With choice 39 (binary 100111) the steps get indexes
// 3, 1 and 2: run-length, ASCII85, then Flate. The top two bits are unused.
void decodeChain(uint8_t choice, const std::string& data)
{
    std::vector<TqzDecodeStep> steps(3);
    for (int i = 0; i < 3; ++i)
        steps[static_cast<size_t>(i)].Kind = kFilters[(choice >> (2 * i)) % kFilterCount];
    std::string out;
    qz::TStringSink sink(out);
    qz::TStageChain chain(sink);
    qz::AddDecoders(chain, steps, kInflateLimit);
    chain.Head().WriteWhole(data);
}

void undoPredictor(uint8_t choice, const std::string& data)
{
    qz::PredictorParams params;
    // The arithmetic keeps each parameter in a small range above zero: 1 to 4 colours, 1 to 16
    // bits, 1 to 256 columns. Choice 7 gives predictor 11, 4 colours, 4 bits and 8 columns.
    params.Predictor = choice % 2 == 0 ? 2 : 10 + choice % 6;
    params.Colors = 1 + choice % 4;
    params.BitsPerComponent = 1 << (choice % 5);
    params.Columns = 1 + choice;
    qz::DecodePredictor(data, params);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two bytes steer the run: data[0] picks the route and data[1] the filter or parameters. The
    // decoded data starts at the third byte and may be empty.
    if (size < 2)
        return 0;
    const uint8_t choice = data[1];
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    try {
        switch (data[0] % 3) {
        case 0:
            DecodeStringWithFilter(kFilters[choice % kFilterCount], bytes, kInflateLimit);
            break;
        case 1:
            decodeChain(choice, bytes);
            break;
        default:
            undoPredictor(choice, bytes);
            break;
        }
    } catch (const Exception&) {
    }
    return 0;
}
