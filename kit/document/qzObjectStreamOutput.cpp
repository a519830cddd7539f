// Packed output: objects that are not streams go into object streams (/Type /ObjStm), and the
// cross-reference table becomes a cross-reference stream (/Type /XRef) with fields as narrow as
// the file allows. Under encryption an object stream's data is encrypted as a whole, so the
// strings of the objects in it are written plain; the cross-reference stream is never encrypted.
// Signatures are not packed.

#include "qzPDFWriter.h"

#include "qzCstPDFDoc.h"

#include "qzFilters.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzSignatures.h"
#include "qzXRefEntryTypes.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// An object stream holds at most this many objects, so that a reader fetching one object
// inflates a bounded amount.
constexpr size_t kObjectsPerStream = 100;
constexpr uint8_t kPngUpRowTag = 2;
constexpr int kPngUpPredictor = 12;
constexpr int64_t kPackedOffset = -1;  // the mark in ObjectOffsets of an object that is packed
constexpr uint8_t kFlateAlgorithm = 0;
constexpr uint8_t kFastestLevel = 1;
constexpr uint8_t kDefaultLevel = 2;

// Bytes needed to write value big-endian (at least one).
int byteWidth(uint64_t value)
{
    int width = 1;
    while (value >>= 8)
        ++width;
    return width;
}

void appendBigEndian(std::string& out, uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out += static_cast<char>(value >> (8 * i));
}

// PNG "Up" rows: each row after a tag byte holds its bytes minus those of the row above, so that
// the slowly growing offsets of consecutive entries turn into runs of small numbers.
std::string predictUp(const std::string& rows, size_t rowSize)
{
    std::string out;
    out.reserve(rows.size() + rows.size() / rowSize);
    for (size_t row = 0; row < rows.size(); row += rowSize) {
        out += static_cast<char>(kPngUpRowTag);
        for (size_t i = 0; i < rowSize; ++i) {
            const auto above = row >= rowSize ? static_cast<uint8_t>(rows[row - rowSize + i]) : uint8_t{0};
            out += static_cast<char>(static_cast<uint8_t>(rows[row + i]) - above);
        }
    }
    return out;
}

}  // namespace

// A signature stays an object of its own: its /ByteRange leaves a gap in the file's bytes for
// its /Contents, which packed into an object stream would be compressed (and in an encrypted
// file encrypted) with the rest.
bool TqzPDFWriter::GoesIntoObjectStream(const TqzPDFIndirectObject& obj) const
{
    return Document.ObjectStreams() && obj.Value != nullptr && !obj.Value->IsStream() &&
           !qz::HoldsSignature(*obj.Value);
}

void TqzPDFWriter::EmitBody(int32_t number, std::string body)
{
    if (!Document.ObjectStreams()) {
        EmitObject(FrameObject(number, body), number);
        return;
    }
    RecordOffset(number, kPackedOffset);
    PackedObjects.push_back({number, std::move(body)});
}

// The data of object streams and of the cross-reference stream goes through Flate, whatever
// algorithm the other streams get (RunLength would make it larger, not smaller), at the chosen
// level but never below zlib's default. Producers pack their objects at that level or above; at
// the fastest one their object streams come out larger than they went in, which a file's other
// streams avoid by keeping the bytes read, and the time saved is small beside the save's.
uint8_t TqzPDFWriter::PackingLevel() const
{
    if (!Document.Compression->Enabled)
        return TqzCompression{}.Level;
    const uint8_t level = Document.Compression->Level;
    return level == kFastestLevel ? kDefaultLevel : level;
}

void TqzPDFWriter::WriteObjectStreams()
{
    PackedLocations.assign(FObjectOffsets.size() + 1, {0, 0});
    for (size_t first = 0; first < PackedObjects.size(); first += kObjectsPerStream) {
        const size_t last = std::min(first + kObjectsPerStream, PackedObjects.size());
        const int32_t number = NextOutputNumber();
        std::string header;
        std::string bodies;
        for (size_t i = first; i < last; ++i) {
            const PackedObject& packed = PackedObjects[i];
            header += std::to_string(packed.Number) + ' ' + std::to_string(bodies.size()) + ' ';
            bodies += packed.Body;
            bodies += '\n';
            PackedLocations[static_cast<size_t>(packed.Number)] = {number, static_cast<int32_t>(i - first)};
        }
        std::string data = CompressData(header + bodies, kFlateAlgorithm, PackingLevel());
        const TqzCryptMethod cipher = Document.StreamCipherOfType("/ObjStm");
        if (cipher != TqzCryptMethod::Identity) {
            std::string encrypted;
            Document.AppendEncrypted(encrypted, data, number, cipher);
            data = std::move(encrypted);
        }
        std::string dict;
        dict += FormatEntry("/Type", "/ObjStm");
        dict += FormatEntry("/N", std::to_string(last - first));
        dict += FormatEntry("/First", std::to_string(header.size()));
        dict += FormatEntry("/Filter", "/FlateDecode");
        dict += FormatEntry("/Length", std::to_string(data.size()));
        EmitObject(FrameStreamObject(number, dict, data), number);
    }
    PackedObjects.clear();
}

void TqzPDFWriter::WriteXRefStream(int32_t encryptNumber)
{
    const int32_t number = NextOutputNumber();
    const int64_t xrefOffset = OutputSize;
    RecordOffset(number, xrefOffset);
    PackedLocations.resize(FObjectOffsets.size() + 1, {0, 0});

    // The widest second and third fields decide the row layout.
    uint64_t largestSecond = 0;
    uint64_t largestThird = 0;
    for (size_t i = 0; i < FObjectOffsets.size(); ++i) {
        const PackedLocation& packed = PackedLocations[i + 1];
        if (FObjectOffsets[i] == kPackedOffset) {
            largestSecond = std::max<uint64_t>(largestSecond, static_cast<uint64_t>(packed.StreamNumber));
            largestThird = std::max<uint64_t>(largestThird, static_cast<uint64_t>(packed.Index));
        } else {
            largestSecond = std::max<uint64_t>(largestSecond, static_cast<uint64_t>(FObjectOffsets[i]));
        }
    }
    const std::array<int, 3> widths = {1, byteWidth(largestSecond), byteWidth(largestThird)};
    const size_t rowSize = static_cast<size_t>(widths[0] + widths[1] + widths[2]);

    std::string rows;
    rows.reserve((FObjectOffsets.size() + 1) * rowSize);
    auto appendRow = [&](uint8_t type, uint64_t second, uint64_t third) {
        appendBigEndian(rows, type, widths[0]);
        appendBigEndian(rows, second, widths[1]);
        appendBigEndian(rows, third, widths[2]);
    };
    appendRow(qz::xeFree, 0, 0);
    for (size_t i = 0; i < FObjectOffsets.size(); ++i) {
        const PackedLocation& packed = PackedLocations[i + 1];
        if (FObjectOffsets[i] == kPackedOffset)
            appendRow(qz::xePacked, static_cast<uint64_t>(packed.StreamNumber), static_cast<uint64_t>(packed.Index));
        else
            appendRow(qz::xeInFile, static_cast<uint64_t>(FObjectOffsets[i]), 0);
    }
    const std::string data = CompressData(predictUp(rows, rowSize), kFlateAlgorithm, PackingLevel());

    std::string dict;
    dict += FormatEntry("/Type", "/XRef");
    dict += FormatEntry("/Size", std::to_string(FObjectOffsets.size() + 1));
    dict += FormatEntry("/W", "[ " + std::to_string(widths[0]) + ' ' + std::to_string(widths[1]) + ' ' +
                                  std::to_string(widths[2]) + " ]");
    dict += FormatEntry("/Root", FormatReference(CatalogNumber));
    dict += FormatEntry("/Info", FormatReference(InfoNumber));
    if (Document.Trailer->FileID)
        dict += FormatEntry("/ID", SerializeObject(-1, Document.Trailer->FileID.get()));
    if (encryptNumber != -1)
        dict += FormatEntry("/Encrypt", FormatReference(encryptNumber));
    dict += FormatEntry("/Filter", "/FlateDecode");
    dict += FormatEntry("/DecodeParms", "<< /Columns " + std::to_string(rowSize) + " /Predictor " +
                                            std::to_string(kPngUpPredictor) + " >>");
    dict += FormatEntry("/Length", std::to_string(data.size()));
    WriteOutput(FrameStreamObject(number, dict, data));
    WriteOutput("startxref" + LineEnd + std::to_string(xrefOffset) + LineEnd + "%%EOF" + LineEnd);
}
