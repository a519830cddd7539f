#pragma once

// The stream reader: turns the bytes of a PDF file into PDF values, one object at a time, and
// reads the file frame (header, startxref, trailer).
//
// It works on the whole input held in memory: the bytes of an in-memory source are used in
// place, any other source is read once into a buffer of the reader's own. Peeking and reading
// a byte are then plain operations on a pointer and a position, and the reader's Position is
// its own cursor over those bytes (the source's position is not moved).

#include "qzClasses.h"
#include "qzLimits.h"
#include "qzObjectDecryptor.h"
#include "qzPDFObjects.h"
#include "qzReadingErrors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TqzPDFStreamReader final : public TqzRandomAccessFilter {
public:
    // source is not owned; nullptr raises EInvalidStream.
    TqzPDFStreamReader(int32_t documentID, TStream* source);

    // --- byte access ---------------------------------------------------------------------

    int64_t Read(void* buffer, int64_t count) override;
    // A position before the start raises EReadError; one past the end is allowed (reads then
    // find nothing).
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FSize; }

    // At the end of the data ReadByte and PeekByte raise EStreamReadError and do not move.
    uint8_t ReadByte() override
    {
        requireByte();
        return static_cast<uint8_t>(FData[FPosition++]);
    }
    uint8_t PeekByte() override
    {
        requireByte();
        return static_cast<uint8_t>(FData[FPosition]);
    }
    // Up to n bytes: fewer near the end of the data.
    std::string ReadBytes(int64_t n) override { return std::string(takeBytes(n)); }
    std::string PeekBytes(int64_t n) override { return std::string(bytesAhead(n)); }
    void Unread() override
    {
        if (FPosition > 0)
            --FPosition;
    }
    bool AtEnd() const { return FPosition >= FSize; }

    // The whole input.
    std::string_view Bytes() const { return std::string_view(FData, static_cast<size_t>(FSize)); }

    // --- object syntax -------------------------------------------------------------------

    // Skips whitespace and comments.
    void SkipWhitespace();
    // The bytes up to the next delimiter (the first byte is taken whatever it is), then the
    // whitespace behind them is skipped. Empty at the end of the data.
    std::string ReadToken();
    // The next token after whitespace, without consuming it (the whitespace stays skipped).
    std::string PeekToken();

    // The next value, or nullptr when a closing ")", ">", "]" or "}" comes next (not consumed).
    // "n g obj" gives a TqzPDFIndirectObject; when "stream" follows its body, the value is a
    // TqzPDFStreamObject without data and the reader stands before "stream".
    std::unique_ptr<TqzPDFObject> ReadObject();
    std::unique_ptr<TqzPDFStringObject> ReadString();
    std::unique_ptr<TqzPDFNameObject> ReadName();
    std::unique_ptr<TqzPDFArrayObject> ReadArray();
    std::unique_ptr<TqzPDFDictObject> ReadDictionary();
    // The data of a stream whose dictionary has just been read: "stream", exactly length bytes,
    // "endstream". The bytes are copied once, straight from the input. dictionary is the
    // stream's, for the decryptor.
    std::unique_ptr<TMemoryStream> ReadStreamData(int64_t length, int32_t objectNumber, int32_t generation,
                                                  TqzPDFDictObject* dictionary = nullptr);
    // Whether the data of a stream whose dictionary has just been read, taken as length bytes,
    // ends where "endstream" stands. The reader does not move.
    bool StreamLengthFits(int64_t length) const;
    // The length of that data up to the first "endstream" before offset limit, the line end in
    // front of the keyword left out; -1 when there is none.
    int64_t MeasureStreamData(int64_t limit) const;

    // --- file frame ----------------------------------------------------------------------

    // The version of the "%PDF-" header as a TqzPDFVersion code: 0..7 for 1.0..1.7, 8 for 2.0;
    // any other 1.x or 2.x gives 8, with a warning. A header found within the first 64 KB
    // becomes offset 0 of the reader's view. Without one, MissingHeader holds the error raised.
    int32_t ReadHeader();
    // The offset written after the last "startxref" of the file.
    int32_t FindStartXRef();
    // From the current position: the "trailer" keyword and its dictionary.
    std::unique_ptr<TqzPDFDictObject> ReadTrailer();
    // The object number of an "n g obj" header at offset, or -1 when there is none; the
    // reader does not move.
    int32_t ObjectNumberAt(int64_t offset) const;
    // Moves forward to the next decimal digit, or to the end of the data.
    void SkipToDigit();

    int32_t DocumentID;
    // Told about damage read past: a header of an unknown version, an object without a value.
    std::function<void(const std::string&)> OnWarning;
    // The header error when ReadHeader found no header, otherwise empty.
    std::string MissingHeader;
    // Not owned; set once a password has been accepted.
    qz::ObjectDecryptor* Decryptor = nullptr;
    // Number and generation of the last "n g obj" header read.
    int32_t CurrentObjectNumber = 0;
    int32_t CurrentGeneration = 0;

private:
    class NestingGuard;

    void requireByte() const;
    std::string_view takeBytes(int64_t n);
    std::string_view bytesAhead(int64_t n) const;
    std::string_view readTokenView();
    std::unique_ptr<TqzPDFObject> readKeyword(std::string_view keyword);
    // Decrypts the strings in value, a signature's /Contents left out; isSignature tells that
    // value is a signature field's /V.
    void decryptStrings(TqzPDFObject& value, bool isSignature);
    // The position behind the white space and comments from at.
    int64_t whitespaceEnd(int64_t at) const;
    // Whether keyword, as a whole token, stands at the position.
    bool keywordAhead(std::string_view keyword) const;
    // Where a stream's data starts behind the "stream" ahead, or -1 when there is no "stream".
    int64_t streamDataStart(int64_t length) const;
    std::unique_ptr<TqzPDFObject> readNumericForm();

    std::string FOwnedBytes;  // the input, when the source is not an in-memory stream
    const char* FData = nullptr;
    std::shared_ptr<const TBorrowedBytes> FBytesOwner;  // keeps borrowed input alive for the streams read from it
    int64_t FSize = 0;
    int64_t FPosition = 0;
    int FDepth = 0;
};
