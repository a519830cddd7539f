// RunLength: literal runs (length byte 0..127), repeat runs (129..255) and the
// end-of-data byte 128.
#include <cstring>

#include "Exception.h"
#include "qzFilters.h"

namespace {

constexpr unsigned char kEndOfData = 128;
constexpr size_t kMaxRecord = 128;
constexpr unsigned char kLongestRepeat = 129;  // length byte of 128 copies
// A length byte L above 128 repeats the next byte 257 - L times.
constexpr unsigned kRepeatBase = 257;

class RunLengthWriter {
public:
    explicit RunLengthWriter(std::string& out) : out_(out) {}

    void literals(const char* bytes, size_t count)
    {
        while (count > kMaxRecord) {
            out_.push_back(static_cast<char>(kMaxRecord - 1));
            out_.append(bytes, kMaxRecord);
            bytes += kMaxRecord;
            count -= kMaxRecord;
        }
        if (count > 0) {
            out_.push_back(static_cast<char>(count - 1));
            out_.append(bytes, count);
        }
    }

    // A remainder of one copy becomes a one-byte literal run (length byte 0).
    void run(char value, size_t copies)
    {
        while (copies > kMaxRecord) {
            out_.push_back(static_cast<char>(kLongestRepeat));
            out_.push_back(value);
            copies -= kMaxRecord;
        }
        out_.push_back(static_cast<char>((kRepeatBase - copies) % 256));
        out_.push_back(value);
    }

private:
    std::string& out_;
};

}  // namespace

std::string TqzRLEFilter::EncodeString(std::string_view Data)
{
    std::string out;
    const size_t n = Data.size();
    out.reserve(n + n / kMaxRecord + 2);
    RunLengthWriter writer(out);
    if (n > 0) {
        const char* d = Data.data();
        // Pending literal bytes always sit directly before the current run: d[pendingStart, runStart).
        size_t pendingStart = 0;
        size_t runStart = 0;
        size_t runLength = 1;
        for (size_t pos = 1; pos < n; ++pos) {
            if (d[pos] == d[runStart]) {
                ++runLength;
                if (runLength == 3 && pendingStart < runStart) {
                    writer.literals(d + pendingStart, runStart - pendingStart);
                    pendingStart = runStart;
                }
                continue;
            }
            if (runLength >= 3) {
                writer.run(d[runStart], runLength);
                pendingStart = pos;
            } else if (runLength == 2) {
                const bool pairStartsNext = pos + 1 < n && d[pos + 1] == d[pos];
                if (pendingStart == runStart) {
                    writer.run(d[runStart], 2);
                    pendingStart = pos;
                } else if (pairStartsNext) {
                    writer.literals(d + pendingStart, runStart - pendingStart);
                    writer.run(d[runStart], 2);
                    pendingStart = pos;
                }
                // otherwise the pair joins the pending literal bytes
            }
            runStart = pos;
            runLength = 1;
        }
        if (runLength == 1) {
            writer.literals(d + pendingStart, n - pendingStart);
        } else {
            writer.literals(d + pendingStart, runStart - pendingStart);
            writer.run(d[runStart], runLength);
        }
    }
    out.push_back(static_cast<char>(kEndOfData));
    return out;
}

std::unique_ptr<TMemoryStream> TqzRLEFilter::EncodeStream(TStream& Source)
{
    return qz::NewMemoryStream(EncodeString(qz::ReadWholeStream(Source)));
}

std::string TqzRLEFilter::DecodeString(std::string_view Data)
{
    std::string out;
    if (Data.empty())
        return out;  // no data, nothing to decode
    const auto* d = reinterpret_cast<const unsigned char*>(Data.data());
    const size_t last = Data.size() - 1;
    if (d[last] != kEndOfData)
        throw Exception("EndOfData Marker is wrong");

    // Size the output first so that repeat runs fill memory without re-checking capacity.
    size_t decodedSize = 0;
    for (size_t pos = 0; pos < last;) {
        const unsigned length = d[pos];
        if (length < kEndOfData) {
            if (length + 1 > last - pos - 1)
                throw Exception("Unexpected EndOfFile found");
            decodedSize += length + 1;
            pos += length + 2;
        } else if (length == kEndOfData) {
            throw Exception("Premature EndOfData Marker found");
        } else {
            if (pos + 1 >= last)
                throw Exception("Unexpected EndOfFile found");
            decodedSize += kRepeatBase - length;
            pos += 2;
        }
    }

    const auto limit = qz::DecodedSizeLimit(maxDecodedSize_);
    if (decodedSize > limit)
        qz::RaiseDecodedSizeLimit("RunLength", limit);
    out.resize(decodedSize);
    char* dst = out.data();
    for (size_t pos = 0; pos < last;) {
        const unsigned length = d[pos];
        if (length < kEndOfData) {
            std::memcpy(dst, d + pos + 1, length + 1);
            dst += length + 1;
            pos += length + 2;
        } else {
            std::memset(dst, d[pos + 1], kRepeatBase - length);
            dst += kRepeatBase - length;
            pos += 2;
        }
    }
    return out;
}

std::unique_ptr<TMemoryStream> TqzRLEFilter::DecodeStream(TStream& Source)
{
    return qz::NewMemoryStream(DecodeString(qz::ReadWholeStream(Source)));
}
