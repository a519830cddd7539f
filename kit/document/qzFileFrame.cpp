// The frame of the output file: the header before the first object, and the cross-reference
// table, trailer, startxref and end marker after the last.

#include "qzPDFWriter.h"

#include "qzCstPDFDoc.h"

#include "qzPDFObjects.h"
#include "qzPDFTypes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace {

// A cross-reference line: ten digits of offset, a space, five digits of generation, a space,
// the type letter and a two-byte line end.
constexpr size_t kOffsetDigits = 10;
constexpr size_t kGenerationDigits = 5;
constexpr size_t kXRefLineSize = 20;
constexpr int64_t kLargestXRefOffset = 9'999'999'999;
constexpr int32_t kFreeEntryGeneration = 65535;
constexpr std::string_view kLineEnd = "\r\n";

constexpr std::array<std::string_view, 9> kVersionTexts = {"1.0", "1.1", "1.2", "1.3", "1.4",
                                                           "1.5", "1.6", "1.7", "2.0"};

void appendPadded(std::string& out, int64_t value, size_t width)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const size_t length = static_cast<size_t>(result.ptr - digits);
    if (length < width)
        out.append(width - length, '0');
    out.append(digits, length);
}

// One entry without its line end, appended in place so that writing the table allocates no
// string per object.
void appendXRefEntry(std::string& out, int64_t offset, int32_t generation, char type)
{
    if (offset < 0 || offset > kLargestXRefOffset)
        throw EPDFException(qz::Format("Object offset %d does not fit in a cross-reference entry",
                                       {std::to_string(offset)}));
    appendPadded(out, offset, kOffsetDigits);
    out += ' ';
    appendPadded(out, generation, kGenerationDigits);
    out += ' ';
    out += type;
}

}  // namespace

std::string_view PDFVersionText(TqzPDFVersion version)
{
    const auto code = static_cast<size_t>(version);
    return code < kVersionTexts.size() ? kVersionTexts[code] : kVersionTexts[pvPDF14];
}

void TqzPDFWriter::WriteHeader()
{
    // Object streams and cross-reference streams came with PDF 1.5.
    const TqzPDFVersion loaded = Document.PDFVersion();
    const TqzPDFVersion version = Document.ObjectStreams() ? std::max(loaded, pvPDF15) : loaded;
    std::string header = "%PDF-";
    header += PDFVersionText(version);
    header += LineEnd + "%\xE2\xE3\xCF\xD3" + LineEnd;
    WriteOutput(header);
}

std::string TqzPDFWriter::FormatXRefEntry(int64_t offset, int32_t generation, char type)
{
    std::string entry;
    entry.reserve(kXRefLineSize);
    appendXRefEntry(entry, offset, generation, type);
    return entry;
}

void TqzPDFWriter::WriteXRefAndTrailer()
{
    if (Document.ObjectStreams())
        WriteObjectStreams();
    // The encryption dictionary is the last object and never packed; its strings are never
    // encrypted.
    int32_t encryptNumber = -1;
    if (Document.EncryptionActive()) {
        const std::unique_ptr<TqzPDFDictObject> encrypt = Document.BuildEncryptDictionary();
        encryptNumber = NextOutputNumber();
        EmitObject(FrameObject(encryptNumber, SerializeObject(-1, encrypt.get())), encryptNumber);
    }
    if (Document.ObjectStreams()) {
        WriteXRefStream(encryptNumber);
        return;
    }

    const int64_t xrefOffset = OutputSize;
    const int64_t size = static_cast<int64_t>(FObjectOffsets.size()) + 1;

    // The whole table is built in memory and written at once.
    std::string table;
    table.reserve(32 + static_cast<size_t>(size) * kXRefLineSize);
    table += "xref\r\n0 ";
    table += std::to_string(size);
    table += kLineEnd;
    appendXRefEntry(table, 0, kFreeEntryGeneration, 'f');
    table += kLineEnd;
    for (int64_t offset : FObjectOffsets) {
        appendXRefEntry(table, offset, 0, 'n');
        table += kLineEnd;
    }
    WriteOutput(table);

    std::string body;
    body += FormatEntry("/Size", std::to_string(size));
    body += FormatEntry("/Root", FormatReference(CatalogNumber));
    body += FormatEntry("/Info", FormatReference(InfoNumber));
    if (Document.Trailer->FileID)
        body += FormatEntry("/ID", SerializeObject(-1, Document.Trailer->FileID.get()));
    if (encryptNumber != -1)
        body += FormatEntry("/Encrypt", FormatReference(encryptNumber));

    std::string trailer = "trailer\r\n";
    trailer += FrameDictionary(body);
    trailer += "\r\nstartxref\r\n";
    trailer += std::to_string(xrefOffset);
    trailer += "\r\n%%EOF\r\n";
    WriteOutput(trailer);
}
