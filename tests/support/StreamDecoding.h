#pragma once

// The data of a stream decoded whole through every filter its dictionary names, for tests that
// compare what streams hold.

#include "Stages.h"
#include "qzPDFUtils.h"

#include <string>
#include <string_view>

namespace qz::test {

inline std::string DecodeStreamData(const TqzPDFDictObject& dictionary, std::string_view data)
{
    std::string out;
    TStringSink sink(out);
    DecodeStreamDataTo(dictionary, data, sink);
    return out;
}

}  // namespace qz::test
