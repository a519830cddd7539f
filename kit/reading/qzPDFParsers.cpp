/*
 * Turns PDF bytes into objects by recursive descent over one buffer, with FPosition as the shared
 * cursor into FData. ReadObject picks a reader by the first byte, and arrays and dictionaries call
 * back into it. ReadHeader may move the start of the buffer, so it belongs before any work with
 * file offsets. For a stream, ReadObject stops at the "stream" keyword; the caller then finds the
 * length and calls ReadStreamData. Strings are decrypted once the body of a numbered object is
 * complete, with the object numbers its header gave.
 */
#include "qzPDFParsers.h"

#include "CheckedCast.h"
#include "NumberText.h"
#include "qzObjectErrors.h"
#include "qzPDFSyntax.h"
#include "qzSignatures.h"
#include "qzBufferSearch.h"
#include "qzUtils.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr const char* kEndOfDataMessage = "Unexpected end of PDF data";
constexpr const char* kStringReadMessage = "Error reading PDF string (%s)";
constexpr const char* kNameReadMessage = "Error reading PDF name string (%s)";
constexpr const char* kStringTooLongMessage = "The PDF string at offset %d is longer than the limit of %d bytes";
constexpr const char* kNameTooLongMessage = "The PDF name at offset %d is longer than the limit of %d bytes";
constexpr const char* kArrayReadMessage = "Error reading PDF array (%s)";
constexpr const char* kDictionaryReadMessage = "Error reading PDF dictionary (%s)";
constexpr const char* kBooleanMessage = "Expected boolean (%s) object";
constexpr const char* kStreamReadMessage = "Error reading PDF stream";
constexpr const char* kStreamLengthMessage = "Invalid PDF stream length (%d)";
constexpr const char* kEndStreamMessage = "Expected PDF endstream";
constexpr const char* kInvalidObjectNoMessage = "Invalid object number";
constexpr const char* kIntegerMessage = "'%s' is not a valid integer value";
constexpr const char* kNestingMessage = "PDF arrays and dictionaries nested deeper than %d levels";
constexpr const char* kPositionMessage = "Position outside the PDF data (%d)";
constexpr const char* kHeaderMessage = "Invalid PDF Header (%s)";
constexpr const char* kVersionMessage = "Unsupported PDF Version (%s)";
constexpr const char* kNewerVersionMessage = "The header %s names a version this reader does not know; read as PDF %s";
constexpr const char* kStreamTypeMessage = "Unexpected Stream Type";
constexpr const char* kOffsetMessage = "Error reading document. Unable to read offset";
constexpr const char* kTrailerMessage = "Error reading PDF trailer";
constexpr const char* kEmptyObjectMessage = "Object %s %s has no value; read as null";

constexpr std::string_view kHeaderPrefix = "%PDF-";
// Readers accept a header that some junk (a mail header, a BOM, a producer's preamble) pushes
// down the file.
constexpr int64_t kLargestHeaderJunk = 64 * 1024;
// The versions read, in the order of their codes.
constexpr std::string_view kKnownVersions[] = {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "2.0"};
constexpr size_t kVersionTextSize = 3;
constexpr std::string_view kStartXRef = "startxref";
constexpr std::string_view kTrailer = "trailer";
constexpr std::string_view kStream = "stream";
constexpr std::string_view kEndStream = "endstream";
constexpr std::string_view kEndObj = "endobj";

using qz::IsDecimalDigit;
using qz::IsPDFDelimiter;
using qz::IsPDFWhitespace;

std::string byteText(char c)
{
    return std::string(1, c);
}

}  // namespace

// Counts the arrays and dictionaries being read inside each other and refuses one level too many.
class TqzPDFStreamReader::NestingGuard {
public:
    // The check comes before the guard exists, so a refused level leaves FDepth as it was. Error
    // lets arrays and dictionaries each raise their own exception type.
    template <class Error>
    static NestingGuard Enter(TqzPDFStreamReader& reader)
    {
        if (reader.FDepth >= qz::kMaxNestingDepth)
            throw Error(qz::Format(kNestingMessage, {qz::IntToStr(qz::kMaxNestingDepth)}));
        // Copying is deleted, so the guard is built directly in the caller's variable; a second
        // guard object would count the same level down twice.
        return NestingGuard(reader);
    }
    // Runs when an exception passes through as well, so a failed read leaves the depth balanced.
    // readNumericForm relies on that, since it refuses an object header at any depth above 0.
    ~NestingGuard() { --FReader.FDepth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    explicit NestingGuard(TqzPDFStreamReader& reader) : FReader(reader) { ++FReader.FDepth; }

    TqzPDFStreamReader& FReader;
};

TqzPDFStreamReader::TqzPDFStreamReader(int32_t documentID, TStream* source)
    : TqzRandomAccessFilter(source), DocumentID(documentID)
{
    // A memory stream is read where it lies, and its owner is kept so that ReadStreamData can hand
    // out parts of the same bytes without copying. Any other source is copied whole into
    // FOwnedBytes first, so the rest of the class works on FData alone.
    if (auto* memory = dynamic_cast<TMemoryStream*>(source)) {
        FData = memory->View().data();
        FSize = memory->Length();
        FBytesOwner = memory->Owner();
    } else {
        FOwnedBytes.resize(static_cast<size_t>(source->Size()));
        source->SetPosition(0);
        source->ReadBuffer(FOwnedBytes.data(), static_cast<int64_t>(FOwnedBytes.size()));
        FData = FOwnedBytes.data();
        FSize = static_cast<int64_t>(FOwnedBytes.size());
    }
}

// --- byte access -------------------------------------------------------------------------

int64_t TqzPDFStreamReader::Read(void* buffer, int64_t count)
{
    // The count is cut to what is left: at or past the end the result is 0 and buffer stays
    // untouched, with no exception.
    std::string_view bytes = takeBytes(count);
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    return static_cast<int64_t>(bytes.size());
}

int64_t TqzPDFStreamReader::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t target = offset;
    if (origin == TSeekOrigin::soCurrent)
        target += FPosition;
    else if (origin == TSeekOrigin::soEnd)
        target += FSize;
    // Only a target in front of the data is refused; one behind the end is accepted, and
    // bytesAhead then finds nothing. With 100 bytes, soEnd and -10 give 90.
    if (target < 0)
        throw EReadError(qz::Format(kPositionMessage, {qz::IntToStr(target)}));
    FPosition = target;
    return FPosition;
}

void TqzPDFStreamReader::requireByte() const
{
    if (FPosition >= FSize)
        throw EStreamReadError();
}

std::string_view TqzPDFStreamReader::bytesAhead(int64_t n) const
{
    // A Seek may have put FPosition behind FSize, so the difference is held at 0. With 5 bytes
    // left, asking for 9 gives 5, and a negative n gives none.
    const int64_t available = std::max<int64_t>(FSize - FPosition, 0);
    const int64_t count = std::clamp<int64_t>(n, 0, available);
    if (count == 0)
        return {};
    return std::string_view(FData + FPosition, static_cast<size_t>(count));
}

std::string_view TqzPDFStreamReader::takeBytes(int64_t n)
{
    std::string_view bytes = bytesAhead(n);
    // The position moves by what was really there, so a caller comparing the result with a keyword
    // sees data that breaks off as a plain mismatch.
    FPosition += static_cast<int64_t>(bytes.size());
    return bytes;
}

// --- tokens ------------------------------------------------------------------------------

void TqzPDFStreamReader::SkipWhitespace()
{
    FPosition = whitespaceEnd(FPosition);
}

// Works on an offset of its own and leaves FPosition alone, which lets the const methods that
// measure streams look ahead with it.
int64_t TqzPDFStreamReader::whitespaceEnd(int64_t at) const
{
    while (at < FSize) {
        const char c = FData[at];
        if (IsPDFWhitespace(c)) {
            ++at;
        } else if (c == '%') {
            // A comment counts as white space. The scan stops at the line end, which the outer
            // loop then skips like other blanks.
            while (at < FSize && FData[at] != '\r' && FData[at] != '\n')
                ++at;
        } else {
            break;
        }
    }
    return at;
}

std::string_view TqzPDFStreamReader::readTokenView()
{
    if (FPosition >= FSize)
        return {};
    // The first byte is taken whatever it is, so a token can begin with a delimiter: "/Type "
    // gives "/Type". It also means that white space in front is not skipped but becomes part of
    // the token, so callers have to stand on the token already. The view points into FData and
    // copies nothing.
    const int64_t start = FPosition++;
    while (FPosition < FSize && !IsPDFDelimiter(FData[FPosition]))
        ++FPosition;
    std::string_view token(FData + start, static_cast<size_t>(FPosition - start));
    // Leaves the position on the next token, so that calls can follow each other directly.
    SkipWhitespace();
    return token;
}

std::string TqzPDFStreamReader::ReadToken()
{
    return std::string(readTokenView());
}

std::string TqzPDFStreamReader::PeekToken()
{
    SkipWhitespace();
    int64_t end = FPosition;
    // Unlike readTokenView, a delimiter in front ends the scan at once, so "<<" gives an empty
    // token. Only the white space before the token is consumed.
    while (end < FSize && !IsPDFDelimiter(FData[end]))
        ++end;
    return std::string(FData + FPosition, static_cast<size_t>(end - FPosition));
}

// --- objects -----------------------------------------------------------------------------

std::unique_ptr<TqzPDFObject> TqzPDFStreamReader::ReadObject()
{
    SkipWhitespace();
    if (FPosition >= FSize)
        throw EReadError(kEndOfDataMessage);
    switch (FData[FPosition]) {
    case '[':
        return ReadArray();
    case '<':
        // One more byte tells a dictionary from a hexadecimal string, as both begin with "<".
        if (bytesAhead(2) == "<<")
            return ReadDictionary();
        return ReadString();
    case '(':
        return ReadString();
    case '/':
        return ReadName();
    case 't':
        return readKeyword("true");
    case 'f':
        return readKeyword("false");
    case 'n':
        return readKeyword("null");
    case ')':
    case '>':
    case ']':
    case '}':
        // A closing byte is no value. It stays unread, and nullptr tells ReadArray that the items
        // are over and ReadDictionary that the key has no value.
        return nullptr;
    default:
        return readNumericForm();
    }
}

// The keywords are recognised by their bytes alone; whatever follows them is left unread.
std::unique_ptr<TqzPDFObject> TqzPDFStreamReader::readKeyword(std::string_view keyword)
{
    // ReadObject chose the keyword by its first letter only, so the whole word is compared here:
    // "trap" is met as "true" and raises EBooleanError.
    const bool matches = takeBytes(static_cast<int64_t>(keyword.size())) == keyword;
    if (keyword == "null") {
        if (!matches)
            throw ENullObjectError();
        return std::make_unique<TqzPDFNullObject>();
    }
    if (!matches)
        throw EBooleanError(qz::Format(kBooleanMessage, {keyword}));
    return std::make_unique<TqzPDFBooleanObject>(keyword == "true");
}

// A number, "n g R" or "n g obj": two more tokens are looked at to tell them apart.
std::unique_ptr<TqzPDFObject> TqzPDFStreamReader::readNumericForm()
{
    SkipWhitespace();
    const std::string_view first = readTokenView();
    // The place to return to when the first token stands alone. For "12 0 5" three tokens are
    // read, neither form fits, and the position comes back to just before the 0, so only 12 is
    // consumed.
    const int64_t afterFirst = FPosition;
    const std::string_view second = readTokenView();
    const std::string_view third = readTokenView();

    if (third == "R") {
        const int32_t number = qz::StrToInt(first);
        const int32_t generation = qz::StrToInt(second);
        return std::make_unique<TqzPDFIndirectReference>(DocumentID, number, static_cast<uint16_t>(generation));
    }
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "OBJ" matches too. In "1 0
    // obj<<" the "<" ends the token, so the size is still 3.
    if (third.size() == 3 && (third[0] | 0x20) == 'o' && (third[1] | 0x20) == 'b' && (third[2] | 0x20) == 'j') {
        // Objects do not nest: a header inside an array or dictionary, or where an object's body
        // belongs, is damage (two objects run together), and the object around it cannot be read.
        if (FDepth > 0)
            throw EUnexpectedObjectError();
        const int32_t number = qz::StrToInt(first);
        const int32_t generation = qz::StrToInt(second);
        // Set before the body is read: strings in it are decrypted with these numbers.
        CurrentObjectNumber = number;
        CurrentGeneration = generation;
        std::unique_ptr<TqzPDFObject> body;
        // The white space behind "obj" is already skipped, so the position is on the body. Without
        // this test the "e" would send ReadObject into readNumericForm, which would fail on it as
        // a number.
        if (keywordAhead(kEndObj)) {
            // An object with nothing between its header and "endobj" is read as null, as a
            // missing object would be.
            if (OnWarning)
                OnWarning(qz::Format(kEmptyObjectMessage, {first, second}));
            body = std::make_unique<TqzPDFNullObject>();
        } else {
            body = ReadObject();
        }
        // Decryption starts from an object header only: a dictionary that ReadTrailer reads has
        // none and keeps its strings as they stand.
        if (Decryptor != nullptr && body)
            decryptStrings(*body, false);
        // The body is nullptr when a closing byte stands in its place, as in "3 0 obj ]". A second
        // header at depth 0, as in "3 0 obj 4 0 obj", passes the depth check above and is refused
        // here once it has been read.
        if (!body || body->IsIndirectObject())
            throw EUnexpectedObjectError();
        // PeekToken leaves the position on "stream". The data is not read here because /Length may
        // be a reference, and following it moves the reader; the caller comes back to this
        // position for ReadStreamData.
        if (PeekToken() == kStream) {
            // The cast runs while body still owns the object, so an exception from it leaks
            // nothing; body lets go only once dictionary has taken over.
            std::unique_ptr<TqzPDFDictObject> dictionary(qz::CheckedCast<TqzPDFDictObject>(body.get()));
            body.release();
            body = std::make_unique<TqzPDFStreamObject>(std::move(dictionary));
        }
        return std::make_unique<TqzPDFIndirectObject>(DocumentID, number, static_cast<uint16_t>(generation),
                                                      std::move(body));
    }

    FPosition = afterFirst;
    // A point makes the number real even when its value is whole, so "3.0" does not become an
    // integer object.
    if (first.find('.') != std::string_view::npos) {
        double value = 0;
        if (qz::TryStrToFloat(first, value))
            return std::make_unique<TqzPDFRealObject>(value);
        // Not a number after all (two points, say): kept as it was written.
        return std::make_unique<TqzPDFStringObject>(std::string(first));
    }
    // The narrow type is tried first: 2147483647 becomes a TqzPDFIntegerObject, 2147483648 a
    // TqzPDFInt64Object.
    int32_t value32 = 0;
    if (TryParseInteger(first, value32))
        return std::make_unique<TqzPDFIntegerObject>(value32);
    int64_t value64 = 0;
    if (TryParseInteger(first, value64))
        return std::make_unique<TqzPDFInt64Object>(value64);
    // Unknown words end here as well: for "abc" ReadObject has no case of its own, and neither
    // integer parse accepts it.
    throw Exception(qz::Format(kIntegerMessage, {first}));
}

std::unique_ptr<TqzPDFStringObject> TqzPDFStreamReader::ReadString()
{
    if (FPosition >= FSize)
        throw EReadError(kEndOfDataMessage);
    const int64_t start = FPosition;
    const char open = FData[FPosition++];
    if (open != '(' && open != '<')
        throw EStringReadError(qz::Format(kStringReadMessage, {byteText(open)}));
    const char close = open == '(' ? ')' : '>';

    std::string bytes;
    bool hasEscapes = false;
    int depth = 1;
    for (;;) {
        // Copy the run of ordinary bytes in one step.
        int64_t runEnd = FPosition;
        while (runEnd < FSize && FData[runEnd] != '\\' && FData[runEnd] != open && FData[runEnd] != close)
            ++runEnd;
        bytes.append(FData + FPosition, static_cast<size_t>(runEnd - FPosition));
        FPosition = runEnd;
        // bytes still holds the escapes as written, so the limit counts a pair such as "\n" as two
        // bytes.
        if (static_cast<int64_t>(bytes.size()) > qz::kMaxStringLength)
            throw EStringReadError(
                qz::Format(kStringTooLongMessage, {qz::IntToStr(start), qz::IntToStr(qz::kMaxStringLength)}));
        if (FPosition >= FSize)
            throw EReadError(kEndOfDataMessage);

        const char c = FData[FPosition++];
        if (c == '\\') {
            if (FPosition >= FSize)
                throw EReadError(kEndOfDataMessage);
            const char escaped = FData[FPosition++];
            // A backslash before a line end joins the lines (before CR LF only the CR goes).
            if (escaped == '\r' || escaped == '\n')
                continue;
            // The pair is kept as written and undone by UnescapeString after the loop. Taking both
            // bytes in one step keeps an escaped bracket from being counted: "(a\)b)" collects
            // a\)b and ends at the last ")".
            bytes += c;
            bytes += escaped;
            hasEscapes = true;
        } else if (c == open) {
            // Brackets without a backslash may nest: in "(a(b)c)" the inner "(" raises depth to 2,
            // its ")" brings it back to 1, and only the last ")" reaches 0.
            ++depth;
            bytes += c;
        } else {
            if (--depth == 0)
                break;
            bytes += c;
        }
    }

    const bool isHex = open == '<';
    if (!isHex && hasEscapes)
        bytes = UnescapeString(bytes);

    // The object's text carries its brackets. A "<4A4B>" string keeps its digits undecoded and is
    // marked by isHex, while a "(...)" string holds its unescaped bytes.
    std::string text;
    text.reserve(bytes.size() + 2);
    text += isHex ? '<' : '(';
    text += bytes;
    text += isHex ? '>' : ')';
    return std::make_unique<TqzPDFStringObject>(std::move(text), isHex);
}

// The strings of an object are decrypted once the whole object is read: whether a string is
// a signature's /Contents, which stays as it is, may only show in entries behind it.
void TqzPDFStreamReader::decryptStrings(TqzPDFObject& value, bool isSignature)
{
    // The recursion follows arrays and dictionaries that NestingGuard let through, so it goes no
    // deeper than reading did. Other kinds, references among them, are left alone.
    if (auto* string = qz::KindCast<TqzPDFStringObject>(&value)) {
        std::string bytes = string->Contents();
        if (bytes.empty())
            return;
        if (CurrentObjectNumber == -1 && CurrentGeneration == -1)
            throw EInvalidObjectNo(kInvalidObjectNoMessage);
        if (string->IsHex)
            bytes = HexToBytes(bytes);  // an odd final digit counts as followed by 0
        Decryptor->DecryptString(bytes, CurrentObjectNumber, CurrentGeneration);
        // The decrypted bytes are stored raw between parentheses even when the string was
        // hexadecimal, so IsHex has to be cleared or they would be taken for hex digits.
        string->Text = "(" + bytes + ")";
        string->IsHex = false;
    } else if (auto* array = qz::KindCast<TqzPDFArrayObject>(&value)) {
        for (int32_t i = 0; i < array->Count(); ++i)
            if (TqzPDFObject* item = array->Items(i))
                decryptStrings(*item, false);
    } else if (auto* dict = qz::KindCast<TqzPDFDictObject>(&value)) {
        // A signature is known by its own entries or by its place as the /V of a signature field,
        // which the level above passes down as isSignature.
        const bool signature = isSignature || qz::IsSignatureDictionary(*dict);
        const bool signatureField = qz::IsSignatureField(*dict);
        for (int32_t i = 0; i < dict->Count(); ++i) {
            const std::string& key = dict->Keys(i)->Name;
            TqzPDFObject* entry = dict->Values(i);
            // Only a /Contents that is itself a string is spared; the signature's other strings
            // are decrypted as usual.
            if (entry == nullptr || (signature && key == "/Contents" && entry->IsString()))
                continue;
            // The flag reaches one level down: it is set for the field's /V alone, and array items
            // get false.
            decryptStrings(*entry, signatureField && key == "/V");
        }
    }
}

std::unique_ptr<TqzPDFNameObject> TqzPDFStreamReader::ReadName()
{
    if (FPosition >= FSize)
        throw EReadError(kEndOfDataMessage);
    const int64_t start = FPosition;
    if (FData[FPosition++] != '/')
        throw ENameReadError(qz::Format(kNameReadMessage, {byteText(FData[start])}));
    while (FPosition < FSize && !IsPDFDelimiter(FData[FPosition]))
        ++FPosition;
    // start is on the slash, so the slash counts towards the limit. It also stays part of the
    // name, which is why keys are compared as "/Contents".
    if (FPosition - start > qz::kMaxNameLength)
        throw ENameReadError(qz::Format(kNameTooLongMessage, {qz::IntToStr(start), qz::IntToStr(qz::kMaxNameLength)}));
    auto name = std::make_unique<TqzPDFNameObject>(std::string(FData + start, static_cast<size_t>(FPosition - start)));
    // One white-space byte is taken at most; the callers that read on skip the rest themselves.
    if (FPosition < FSize && IsPDFWhitespace(FData[FPosition]))
        ++FPosition;
    return name;
}

std::unique_ptr<TqzPDFArrayObject> TqzPDFStreamReader::ReadArray()
{
    // Held until the method returns, so that FDepth is above 0 while the items are read and an "n
    // g obj" among them is refused.
    const auto guard = NestingGuard::Enter<EArrayReadError>(*this);
    if (FPosition >= FSize)
        throw EReadError(kEndOfDataMessage);
    const char open = FData[FPosition++];
    if (open != '[')
        throw EArrayReadError(qz::Format(kArrayReadMessage, {byteText(open)}));

    auto array = std::make_unique<TqzPDFArrayObject>();
    SkipWhitespace();
    for (;;) {
        // Where the data ends before a "]", ReadObject raises, so an unclosed array cannot loop
        // for ever. For "[]" the first call returns nullptr and the array stays empty.
        std::unique_ptr<TqzPDFObject> item = ReadObject();
        if (!item)
            break;
        array->Add(std::move(item));
        SkipWhitespace();
        if (FPosition < FSize && FData[FPosition] == ']')
            break;
    }
    // The "]", or the other closing byte that ended the items, is taken as the end.
    ++FPosition;
    return array;
}

std::unique_ptr<TqzPDFDictObject> TqzPDFStreamReader::ReadDictionary()
{
    const auto guard = NestingGuard::Enter<EDictionaryReadError>(*this);
    // Both bytes are checked here although ReadObject has seen them, because the method can also
    // be called directly.
    for (int i = 0; i < 2; ++i) {
        if (FPosition >= FSize)
            throw EReadError(kEndOfDataMessage);
        const char c = FData[FPosition++];
        if (c != '<')
            throw EDictionaryReadError(qz::Format(kDictionaryReadMessage, {byteText(c)}));
    }

    auto dictionary = std::make_unique<TqzPDFDictObject>();
    for (;;) {
        SkipWhitespace();
        // Looked for before the key, so that "<<>>" gives an empty dictionary.
        if (bytesAhead(2) == ">>") {
            FPosition += 2;
            break;
        }
        std::unique_ptr<TqzPDFNameObject> key = ReadName();
        // For "/Key >>" this returns nullptr with ">>" unread, and the next round ends the
        // dictionary. With "/Key ]" the next round finds "]" where a name belongs, and ReadName
        // raises.
        std::unique_ptr<TqzPDFObject> value = ReadObject();
        // A key written without a value ("/Key >>") is dropped: it means the same as no entry.
        if (value)
            dictionary->Append(std::move(key), std::move(value));
    }
    return dictionary;
}

// Behind "stream": blanks, then CR LF, CR or LF; data that is empty may be followed by any
// white space before "endstream".
int64_t TqzPDFStreamReader::streamDataStart(int64_t length) const
{
    // Returns an offset and leaves FPosition alone; -1 means that no "stream" keyword comes next.
    int64_t at = whitespaceEnd(FPosition);
    if (Bytes().substr(static_cast<size_t>(at), kStream.size()) != kStream)
        return -1;
    at += static_cast<int64_t>(kStream.size());
    if (length == 0)
        return whitespaceEnd(at);
    while (at < FSize && (FData[at] == ' ' || FData[at] == '\t'))
        ++at;
    // At most one CR and one LF are dropped, since a further line end already belongs to the data:
    // behind "stream" CR LF LF, the data begins with the second LF.
    if (at < FSize && FData[at] == '\r')
        ++at;
    if (at < FSize && FData[at] == '\n')
        ++at;
    return at;
}

bool TqzPDFStreamReader::keywordAhead(std::string_view keyword) const
{
    const size_t at = static_cast<size_t>(FPosition);
    // The byte behind the keyword must be a delimiter or the end of the data, so "endobjx" does
    // not pass for "endobj".
    return Bytes().substr(at, keyword.size()) == keyword &&
           (at + keyword.size() >= Bytes().size() || IsPDFDelimiter(Bytes()[at + keyword.size()]));
}

bool TqzPDFStreamReader::StreamLengthFits(int64_t length) const
{
    const int64_t dataStart = streamDataStart(length);
    if (dataStart < 0)
        return true;  // not a stream after all: reading its data says so
    // Comparing with the room left, and not adding length to dataStart, keeps a huge length from
    // overflowing.
    if (length < 0 || length > FSize - dataStart)
        return false;
    // substr raises for a start behind the end, which the length check above rules out for the
    // offsets used here.
    auto endStreamAt = [this](int64_t at) {
        return Bytes().substr(static_cast<size_t>(at), kEndStream.size()) == kEndStream;
    };
    // A one-byte length in front of "endstream" stands for an empty stream.
    return (length == 1 && endStreamAt(dataStart)) || endStreamAt(whitespaceEnd(dataStart + length));
}

int64_t TqzPDFStreamReader::MeasureStreamData(int64_t limit) const
{
    // The -1 stands for an unknown length: anything but 0 keeps white space at the start of the
    // data as data.
    const int64_t dataStart = streamDataStart(-1);
    if (dataStart < 0)
        return -1;
    // limit is an offset, not a size, and "endstream" must lie wholly in front of it. Clamping
    // keeps it between the start of the data and the end of the buffer.
    const std::string_view data = Bytes().substr(0, static_cast<size_t>(std::clamp<int64_t>(limit, dataStart, FSize)));
    const size_t found = data.find(kEndStream, static_cast<size_t>(dataStart));
    if (found == std::string_view::npos)
        return -1;
    // The line end in front of "endstream" belongs to the frame, not to the data.
    size_t end = found;
    // With data starting at 10 and "AB" CR LF "endstream", the keyword is found at 14, end drops
    // to 13 and then 12, and the length is 2. The comparison with dataStart keeps end from passing
    // the start when there is no data.
    if (end > static_cast<size_t>(dataStart) && data[end - 1] == '\n')
        --end;
    if (end > static_cast<size_t>(dataStart) && data[end - 1] == '\r')
        --end;
    return static_cast<int64_t>(end) - dataStart;
}

std::unique_ptr<TMemoryStream> TqzPDFStreamReader::ReadStreamData(int64_t length, int32_t objectNumber,
                                                                  int32_t generation, TqzPDFDictObject* dictionary)
{
    const int64_t dataStart = streamDataStart(length);
    if (dataStart < 0)
        throw EPDFStreamReadError(kStreamReadMessage);
    if (length < 0)
        throw EPDFStreamReadError(qz::Format(kStreamLengthMessage, {qz::IntToStr(length)}));
    FPosition = dataStart;

    auto data = std::make_unique<TMemoryStream>();
    // A one-byte length in front of "endstream" stands for an empty stream.
    const bool empty = length == 0 || (length == 1 && bytesAhead(static_cast<int64_t>(kEndStream.size())) == kEndStream);
    // An empty stream skips copying and decryption alike and is returned as a stream without
    // bytes.
    if (!empty) {
        if (length > FSize - FPosition)
            throw EStreamReadError();
        const std::string_view bytes(FData + FPosition, static_cast<size_t>(length));
        FPosition += length;
        // Decrypting works on the stream's own bytes; plain data is read where it lies.
        if (FBytesOwner && Decryptor == nullptr)
            data = std::make_unique<TMemoryStream>(bytes, FBytesOwner);
        else
            data->Assign(std::string(bytes));
        if (Decryptor != nullptr) {
            if (CurrentObjectNumber == -1 || CurrentGeneration == -1)
                throw EInvalidObjectNo(kInvalidObjectNoMessage);
            // The numbers used for decrypting are the caller's; the Current ones are only tested
            // to show that an object header was read.
            Decryptor->DecryptStream(*data, dictionary, objectNumber, generation);
        }
    }
    // Skips the line end in front of the keyword. If length was too short, the rest of the data
    // stands here instead and the read fails; StreamLengthFits tells this beforehand, and
    // MeasureStreamData finds a length from the keyword itself.
    SkipWhitespace();
    if (takeBytes(static_cast<int64_t>(kEndStream.size())) != kEndStream)
        throw EEndStreamError(kEndStreamMessage);
    return data;
}

// --- file frame --------------------------------------------------------------------------

int32_t TqzPDFStreamReader::ReadHeader()
{
    FPosition = 0;
    // The prefix size is added so that a header starting right behind 65536 bytes of junk is still
    // seen whole.
    const std::string_view start = bytesAhead(kLargestHeaderJunk + static_cast<int64_t>(kHeaderPrefix.size()));
    const size_t headerAt = start.find(kHeaderPrefix);
    if (headerAt != std::string_view::npos && headerAt > 0) {
        // Offsets in such a file count from the header, so the junk is left out of view.
        FData += headerAt;
        // FPosition stays 0 and now means the header. With 20 bytes of junk, what was byte 120 is
        // reached at 100 from here on, so an offset noted before this call no longer fits.
        FSize -= static_cast<int64_t>(headerAt);
    }
    // SkipWhitespace would pass over the header as a comment; readTokenView takes its first byte
    // unseen, and so returns the "%PDF-" text.
    const std::string_view token = readTokenView();
    const std::string_view prefix = token.substr(0, kHeaderPrefix.size() + 2);
    if (headerAt == std::string_view::npos || prefix.size() < kHeaderPrefix.size() + 2) {
        // The message stays in MissingHeader after the exception; a later call that finds a header
        // clears it.
        MissingHeader = qz::Format(kHeaderMessage, {prefix});
        throw EInvalidHeader(MissingHeader);
    }
    MissingHeader.clear();
    const std::string_view version = token.substr(kHeaderPrefix.size(), kVersionTextSize);
    // The code returned is the index in the list, so "1.4" gives 4 and "2.0" gives 8. "%PDF-1.12"
    // is not taken for 1.1, because a digit follows the three bytes compared; it goes on to the
    // rule for later versions.
    for (size_t code = 0; code < std::size(kKnownVersions); ++code) {
        // Bytes after the version digits ("%PDF-1.4x") are tolerated, as they always were.
        if (version == kKnownVersions[code] && (token.size() == kHeaderPrefix.size() + kVersionTextSize ||
                                                !IsDecimalDigit(token[kHeaderPrefix.size() + kVersionTextSize])))
            return static_cast<int32_t>(code);
    }
    // A later 1.x or 2.x keeps what the versions known here have (each version adds to the
    // one before), so the file is read as the newest of them.
    const std::string_view major = token.substr(kHeaderPrefix.size(), 2);
    if (major == "1." || major == "2.") {
        const int32_t newest = static_cast<int32_t>(std::size(kKnownVersions)) - 1;
        if (OnWarning)
            OnWarning(qz::Format(kNewerVersionMessage, {token, kKnownVersions[static_cast<size_t>(newest)]}));
        return newest;
    }
    throw EUnsupportedVersion(qz::Format(kVersionMessage, {token}));
}

int32_t TqzPDFStreamReader::FindStartXRef()
{
    if (dynamic_cast<TMemoryStream*>(Source()) == nullptr && dynamic_cast<TFileStream*>(Source()) == nullptr)
        throw Exception(kStreamTypeMessage);
    const int64_t found = SearchBuffer(FData, FSize, FSize, static_cast<int64_t>(kStartXRef.size()), kStartXRef,
                                       TqzSearchOptions{sbWholeWord});
    if (found < 0)
        throw EOffsetError(kOffsetMessage);
    // "startxref" holds no digit, so the scan stops at the number behind it, whatever stands
    // between.
    int64_t digitsStart = found;
    while (digitsStart < FSize && !IsDecimalDigit(FData[digitsStart]))
        ++digitsStart;
    int64_t digitsEnd = digitsStart;
    while (digitsEnd < FSize && IsDecimalDigit(FData[digitsEnd]))
        ++digitsEnd;
    int32_t offset = 0;
    // The number has to fit 32 bits, the type the loader uses for offsets.
    if (!TryParseInteger(std::string_view(FData + digitsStart, static_cast<size_t>(digitsEnd - digitsStart)), offset))
        throw EOffsetError(kOffsetMessage);
    return offset;
}

std::unique_ptr<TqzPDFDictObject> TqzPDFStreamReader::ReadTrailer()
{
    // A cross-reference table holds no "t", so the first one met starts the keyword.
    const void* t = FPosition < FSize ? std::memchr(FData + FPosition, 't', static_cast<size_t>(FSize - FPosition)) : nullptr;
    if (t == nullptr)
        throw ETrailerError(kTrailerMessage);
    // Only this "t" is tried: if another word starts here the call raises and does not search on.
    // The caller therefore has to stand in or behind the table, in front of its trailer.
    FPosition = static_cast<const char*>(t) - FData;
    if (takeBytes(static_cast<int64_t>(kTrailer.size())) != kTrailer)
        throw ETrailerError(kTrailerMessage);
    std::unique_ptr<TqzPDFObject> value = ReadObject();
    // value is nullptr when a closing byte follows the keyword.
    if (!value || !value->IsDictionary())
        throw EInvalidCast();
    return std::unique_ptr<TqzPDFDictObject>(static_cast<TqzPDFDictObject*>(value.release()));
}

int32_t TqzPDFStreamReader::ObjectNumberAt(int64_t offset) const
{
    int64_t at = offset;
    // Reads digits, then the whitespace behind them; false when there were no digits.
    auto digits = [&](int64_t& value) {
        const int64_t start = at;
        value = 0;
        // Ten digits at most keep value far inside 64 bits. An eleventh makes the next check fail,
        // and a ten-digit number above the 32-bit range is refused after both calls.
        while (at < FSize && IsDecimalDigit(FData[at]) && at - start < 10)
            value = value * 10 + (FData[at++] - '0');
        if (at == start || (at < FSize && IsDecimalDigit(FData[at])))
            return false;
        const int64_t digitsEnd = at;
        while (at < FSize && IsPDFWhitespace(FData[at]))
            ++at;
        // White space must follow the digits, so "12 0 obj" is accepted and "12 0obj" gives -1.
        return at > digitsEnd;
    };
    if (offset < 0 || offset >= FSize)
        return -1;
    while (at < FSize && IsPDFWhitespace(FData[at]))
        ++at;
    int64_t number = 0;
    int64_t generation = 0;
    if (!digits(number) || !digits(generation) || number > std::numeric_limits<int32_t>::max())
        return -1;
    constexpr std::string_view kObj = "obj";
    // Only these three bytes are compared, in small letters, and what follows them is not looked
    // at.
    if (Bytes().substr(static_cast<size_t>(at), kObj.size()) != kObj)
        return -1;
    return static_cast<int32_t>(number);
}

void TqzPDFStreamReader::SkipToDigit()
{
    // Signs and letters are passed over too; without a digit the position ends at the end of the
    // data.
    while (FPosition < FSize && !IsDecimalDigit(FData[FPosition]))
        ++FPosition;
}
