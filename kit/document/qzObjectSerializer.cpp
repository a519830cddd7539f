// Turning PDF values into the bytes of the output file: the text of every value kind, the framing
// of indirect objects, renumbered references, the recorded object offsets and text strings.

#include "qzPDFWriter.h"
#include "RestoreOnExit.h"

#include "qzCstPDFDoc.h"
#include "qzStreamDictionary.h"

#include "CodePage.h"
#include "qzClasses.h"
#include "qzPDFObjects.h"
#include "qzPDFEncryption.h"
#include "qzPDFTypes.h"
#include "qzReferenceChain.h"
#include "qzSignatures.h"
#include "qzUtils.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Stream data up to this size is written together with its object's text.
constexpr size_t kJoinedDataSize = size_t{1} << 20;
// Every output object has generation 0.
constexpr int32_t kOutputGeneration = 0;
constexpr const char* kNotFiniteWarning = "%s holds the number %s, which PDF cannot write; 0 was written";

void appendDecimal(std::string& out, int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// The inside of a stored string's text: the bytes between its delimiters.
std::string_view stringContents(const TqzPDFStringObject& s)
{
    std::string_view text = s.Text;
    return text.size() < 2 ? std::string_view() : text.substr(1, text.size() - 2);
}

// The two halves of an object's frame: a line end, "n 0 obj" and a line end before the body, and
// a line end, "endobj" and a line end after it.
void appendFrameStart(std::string& out, int32_t number, std::string_view lineEnd)
{
    out += lineEnd;
    out += TqzPDFWriter::FormatObjectHeader(number);
    out += lineEnd;
}

void appendFrameEnd(std::string& out, std::string_view lineEnd)
{
    out += lineEnd;
    out += "endobj";
    out += lineEnd;
}

// What memory ran out for while obj was written.
std::string writingObject(const TqzPDFIndirectObject& obj)
{
    return "writing object " + std::to_string(obj.ObjectNumber) + " " + std::to_string(obj.Generation);
}

bool isPageDictionary(const TqzPDFDictObject& dict)
{
    const auto* type = qz::KindCast<TqzPDFNameObject>(dict.Lookup("/Type"));
    return type != nullptr && type->Name == "/Page";
}

}  // namespace

std::string TqzPDFWriter::SerializeObject(int32_t number, const TqzPDFObject* value)
{
    std::string out;
    SerializeObjectTo(out, number, value);
    return out;
}

void TqzPDFWriter::SerializeObjectTo(std::string& out, int32_t number, const TqzPDFObject* value)
{
    if (value == nullptr)
        return;
    switch (value->Kind()) {
    case okBoolean:
        out += static_cast<const TqzPDFBooleanObject*>(value)->Value ? "true" : "false";
        break;
    case okInteger:
        appendDecimal(out, static_cast<const TqzPDFIntegerObject*>(value)->Value);
        break;
    case okInt64:
        appendDecimal(out, static_cast<const TqzPDFInt64Object*>(value)->Value);
        break;
    case okReal: {
        const auto* real = static_cast<const TqzPDFRealObject*>(value);
        if (std::isfinite(real->Value)) {
            out += real->AsString();
        } else {
            // PDF has no text for these; 0 at least keeps the file readable.
            DoWarning(qz::Format(kNotFiniteWarning, {DescribeObjectBeingWritten(), real->AsString()}));
            out += '0';
        }
        break;
    }
    case okString: {
        const auto* s = static_cast<const TqzPDFStringObject*>(value);
        if (number != -1 && Document.EncryptsStrings()) {
            // The string's own bytes are encrypted, so that no text is narrowed on the way.
            const std::string bytes = s->IsHex ? HexToBytes(stringContents(*s)) : std::string(stringContents(*s));
            out += '(';
            out += EscapeString(Document.EncryptBytes(bytes, number));
            out += ')';
        } else if (s->IsHex) {
            out += s->Text;
        } else {
            out += '(';
            out += EscapeString(stringContents(*s));
            out += ')';
        }
        break;
    }
    case okName:
        out += static_cast<const TqzPDFNameObject*>(value)->Name;
        break;
    case okArray:
        SerializeArrayTo(out, number, *static_cast<const TqzPDFArrayObject*>(value));
        break;
    case okDictionary:
        SerializeDictionaryTo(out, number, *static_cast<const TqzPDFDictObject*>(value));
        break;
    case okStream:
        SerializeStreamTo(out, number, *static_cast<const TqzPDFStreamObject*>(value));
        break;
    case okNull:
        out += "null";
        break;
    case okIndirectReference:
        SerializeReferenceTo(out, *static_cast<const TqzPDFIndirectReference*>(value));
        break;
    case okIndirectObject:
        // A nested indirect object becomes a top-level object of its own and leaves no text here.
        WriteIndirectObject(*static_cast<const TqzPDFIndirectObject*>(value));
        break;
    }
}

// A value inside a container that is missing altogether is written as null, so that the
// container stays well formed.
void TqzPDFWriter::SerializeItemTo(std::string& out, int32_t number, const TqzPDFObject* value)
{
    if (value == nullptr)
        out += "null";
    else
        SerializeObjectTo(out, number, value);
}

std::string TqzPDFWriter::SerializeArray(int32_t number, const TqzPDFArrayObject& array)
{
    std::string out;
    SerializeArrayTo(out, number, array);
    return out;
}

void TqzPDFWriter::SerializeArrayTo(std::string& out, int32_t number, const TqzPDFArrayObject& array)
{
    out += "[ ";
    for (int32_t i = 0; i < array.Count(); ++i) {
        SerializeItemTo(out, number, array.Items(i));
        out += ' ';
    }
    out += ']';
}

std::string TqzPDFWriter::SerializeDictionary(int32_t number, const TqzPDFDictObject& dict)
{
    std::string out;
    SerializeDictionaryTo(out, number, dict);
    return out;
}

void TqzPDFWriter::SerializeDictionaryTo(std::string& out, int32_t number, const TqzPDFDictObject& dict,
                                                 bool isSignature)
{
    // A signature's /Contents is never encrypted (-1 writes it plain).
    const bool signature = isSignature || qz::IsSignatureDictionary(dict);
    const bool signatureField = qz::IsSignatureField(dict);
    const bool page = isPageDictionary(dict);
    out += "<<";
    out += LineEnd;
    for (int32_t i = 0; i < dict.Count(); ++i) {
        const std::string& key = dict.Keys(i)->Name;
        const TqzPDFObject* value = dict.Values(i);
        // A page's own /Parent gives way to the one page tree node written below: a page that
        // the page tree never reached (as in a file whose cross-reference data was rebuilt)
        // still has the one it was read with.
        if (page && key == "/Parent")
            continue;
        out += key;
        out += ' ';
        if (signatureField && key == "/V" && value != nullptr && value->IsDictionary())
            SerializeDictionaryTo(out, number, *static_cast<const TqzPDFDictObject*>(value), true);
        else
            SerializeItemTo(out, signature && key == "/Contents" && value != nullptr && value->IsString() ? -1 : number,
                            value);
        out += LineEnd;
    }
    // Pages are written flat under the one page tree node.
    if (page)
        out += FormatEntry("/Parent", FormatReference(PagesNumber));
    out += ">>";
}

std::string TqzPDFWriter::SerializeReference(const TqzPDFIndirectReference& ref) const
{
    std::string out;
    SerializeReferenceTo(out, ref);
    return out;
}

// An object whose value is only a reference to another is not written (readers take such an
// object for a number); a reference to it is written as a reference to the object at the end
// of the chain.
void TqzPDFWriter::SerializeReferenceTo(std::string& out, const TqzPDFIndirectReference& ref) const
{
    auto find = [this](const TqzPDFObject* wanted) {
        TqzPDFIndirectObject* found = Document.ObjectStore->Find(wanted);
        if (found == nullptr && FSaveObjects != nullptr)
            found = FSaveObjects->Find(wanted);
        return found;
    };
    // A chain that loops ends nowhere: the reference is written as null.
    TqzPDFIndirectObject* target =
        qz::EndOfReferenceChain(find(&ref), find, [](const TqzPDFIndirectObject&) { return nullptr; });
    if (target == nullptr || target->OutputNumber == 0) {
        out += "null";
        return;
    }
    appendDecimal(out, target->OutputNumber);
    out += " 0 R";
}

void TqzPDFWriter::WriteIndirectObject(const TqzPDFIndirectObject& obj)
{
    const qz::TRestoreOnExit<const TqzPDFIndirectObject*> writing(ObjectBeingWritten, &obj);
    const int32_t n = obj.OutputNumber;
    // A stream's data decoded or compressed is where memory runs out, if anywhere.
    qz::NamingOutOfMemory(
        [&] {
            if (GoesIntoObjectStream(obj)) {
                EmitBody(n, SerializeObject(Document.StringEncryptionNumber(n), WrittenValue(obj)));
                return;
            }
            EmitFramed(FrameIndirectObject(obj), n);
        },
        [&] { return writingObject(obj); });
}

std::string TqzPDFWriter::SerializeIndirectObject(const TqzPDFIndirectObject& obj)
{
    // The frame is built around the value in place, so a stream's data is copied only once.
    std::string text;
    appendFrameStart(text, obj.OutputNumber, LineEnd);
    SerializeObjectTo(text, obj.OutputNumber, WrittenValue(obj));
    appendFrameEnd(text, LineEnd);
    return text;
}

qz::WorkResult TqzPDFWriter::FrameIndirectObject(const TqzPDFIndirectObject& obj, const StreamPlan* plan)
{
    qz::WorkResult framed;
    const auto* stream = qz::KindCast<TqzPDFStreamObject>(obj.Value.get());
    if (stream == nullptr) {
        framed.Text = SerializeIndirectObject(obj);
        return framed;
    }
    const int32_t n = obj.OutputNumber;
    EncodedStream encoded = plan != nullptr ? EncodeStream(*stream, *plan) : EncodeStream(*stream);
    framed.PayloadCipher = Document.StreamCipher(*encoded.Dictionary);
    // AES adds an IV and padding, which /Length counts.
    if (!CipherKeepsLength(framed.PayloadCipher))
        qz::SetStreamLength(*encoded.Dictionary, TqzBasePDFCrypt::EncryptedSize(framed.PayloadCipher, encoded.Payload.Size()));
    appendFrameStart(framed.Text, n, LineEnd);
    SerializeDictionaryTo(framed.Text, n, *encoded.Dictionary);
    framed.Text += LineEnd + "stream" + LineEnd;
    framed.Tail = LineEnd + "endstream";
    appendFrameEnd(framed.Tail, LineEnd);
    // Small plain data joins the text, so that the object is written with one write.
    const bool inMemory = !encoded.Payload.Made || !encoded.Payload.Made->InFile();
    if (framed.PayloadCipher == TqzCryptMethod::Identity && inMemory && encoded.Payload.Size() <= kJoinedDataSize) {
        framed.Text.reserve(framed.Text.size() + encoded.Payload.Size() + framed.Tail.size());
        encoded.Payload.ReadPieces([&](std::string_view piece) { framed.Text += piece; });
        framed.Text += framed.Tail;
        framed.Tail.clear();
        return framed;
    }
    framed.Payload = std::move(encoded.Payload);
    return framed;
}

namespace {

// The end of the pipeline that encrypts a stream's data as it is written.
class OutputSink final : public qz::TStage {
public:
    explicit OutputSink(std::function<void(std::string_view)> write) : FWrite(std::move(write)) {}
    void Write(std::string_view data) override { FWrite(data); }
    void Finish() override {}

private:
    std::function<void(std::string_view)> FWrite;
};

}  // namespace

void TqzPDFWriter::EmitFramed(const qz::WorkResult& framed, int32_t number)
{
    EmitObject(framed.Text, number);
    if (framed.PayloadCipher != TqzCryptMethod::Identity) {
        OutputSink sink([this](std::string_view bytes) { WriteOutput(bytes); });
        const std::unique_ptr<qz::TStage> cipher = Document.EncryptingStage(framed.PayloadCipher, number, sink);
        framed.Payload.ReadPieces([&](std::string_view piece) { cipher->Write(piece); });
        cipher->Finish();
    } else {
        framed.Payload.ReadPieces([this](std::string_view piece) { WriteOutput(piece); });
    }
    WriteOutput(framed.Tail);
}

qz::WorkResult TqzPDFWriter::EncodeStreamObject(const TqzPDFIndirectObject& obj, const StreamPlan& plan)
{
    std::vector<std::string> warnings;
    // Names the object being written, for messages, and keeps the warnings raised on this
    // thread in a list, until the scope ends.
    const qz::TRestoreOnExit<const TqzPDFIndirectObject*> writing(ObjectBeingWritten, &obj);
    const qz::TRestoreOnExit<std::vector<std::string>*> held(HeldWarnings, &warnings);
    qz::WorkResult result;
    try {
        result = qz::NamingOutOfMemory([&] { return FrameIndirectObject(obj, &plan); }, [&] { return writingObject(obj); });
    } catch (...) {
        result.Error = std::current_exception();
    }
    result.Warnings = std::move(warnings);
    return result;
}

// Warnings first: a serial save reports them while the object is made, before what fails it.
void TqzPDFWriter::WriteEncodedObject(const TqzPDFIndirectObject& obj, qz::WorkResult encoded)
{
    for (const std::string& warning : encoded.Warnings)
        DoWarning(warning);
    if (encoded.Error)
        std::rethrow_exception(encoded.Error);
    EmitFramed(encoded, obj.OutputNumber);
}

std::string TqzPDFWriter::FormatEntry(std::string_view key, std::string_view value) const
{
    if (value.empty())
        return {};
    std::string line;
    line.reserve(key.size() + value.size() + 3);
    line += key;
    line += ' ';
    line += value;
    line += LineEnd;
    return line;
}

std::string TqzPDFWriter::FormatObjectHeader(int32_t number)
{
    return std::to_string(number) + " 0 obj";
}

std::string TqzPDFWriter::FormatReference(int32_t number)
{
    return std::to_string(number) + " 0 R";
}

std::string TqzPDFWriter::FrameObject(int32_t number, std::string_view body) const
{
    std::string text;
    text.reserve(body.size() + 32);
    appendFrameStart(text, number, LineEnd);
    text += body;
    appendFrameEnd(text, LineEnd);
    return text;
}

std::string TqzPDFWriter::FrameStreamObject(int32_t number, std::string_view entries, std::string_view data) const
{
    std::string body = FrameDictionary(entries);
    body += LineEnd + "stream" + LineEnd;
    body += data;
    body += LineEnd + "endstream";
    return FrameObject(number, body);
}

std::string TqzPDFWriter::FrameDictionary(std::string_view body) const
{
    std::string text;
    text.reserve(body.size() + 6);
    text += "<<";
    text += LineEnd;
    text += body;
    text += ">>";
    return text;
}

std::string TqzPDFWriter::DescribeObjectBeingWritten()
{
    if (ObjectBeingWritten == nullptr)
        return "An object";
    return "Object " + std::to_string(ObjectBeingWritten->ObjectNumber) + " " +
           std::to_string(ObjectBeingWritten->Generation);
}

// Offsets are kept by number: packed output writes its objects in another order than their
// numbers. Every number from 1 to the last is written, so no entry stays unset.
void TqzPDFWriter::RecordOffset(int32_t number, int64_t offset)
{
    const auto index = static_cast<size_t>(number) - 1;
    if (index >= FObjectOffsets.size())
        FObjectOffsets.resize(index + 1);
    FObjectOffsets[index] = offset;
}

void TqzPDFWriter::EmitObject(std::string_view text, int32_t number)
{
    RecordOffset(number, OutputSize);
    WriteOutput(text);
}

// Small writes gather into one, so that a file of many small objects costs few system calls.
void TqzPDFWriter::WriteOutput(std::string_view bytes)
{
    OutputSize += static_cast<int64_t>(bytes.size());
    if (PendingOutput.size() + bytes.size() > kPendingOutputSize)
        FlushOutput();
    if (bytes.size() >= kPendingOutputSize)
        OutputFilter.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    else
        PendingOutput += bytes;
}

void TqzPDFWriter::FlushOutput()
{
    if (PendingOutput.empty())
        return;
    OutputFilter.WriteBuffer(PendingOutput.data(), static_cast<int64_t>(PendingOutput.size()));
    PendingOutput.clear();
}
