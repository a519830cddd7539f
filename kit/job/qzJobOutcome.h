#pragma once

// What became of one file of a run, as every front end tells it: the command line as text or
// JSON, the window as its messages and result list.

#include "qzFontSavings.h"
#include "qzImageOptions.h"
#include "qzPDFCrypt.h"
#include "qzTargetSize.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TqzPDFDocument;

namespace qz {

enum class TJobStatus { Ok, Failed, Skipped };

// What a failure asks of the user, which each front end words its own way.
enum class TJobHint { None, Password, Force, InPlace, Signed };

// The input's encryption. An encrypted file whose password was wrong tells nothing more.
struct TEncryptionFacts {
    bool Known = false;
    TqzCryptMethod Method = TqzCryptMethod::Identity;
    int32_t KeyBits = 0;
    int32_t Revision = 0;
    bool OpenedAsOwner = false;
    TqzUserPermissions Permissions;
    // With crypt filters: which covers what ("/StdCF (AES-256) for streams and strings"), and
    // whether the metadata is encrypted.
    std::optional<std::string> CryptFilters;
    bool MetadataEncrypted = true;
};

// What info tells of a document beyond its pages and encryption.
struct TDocumentFacts {
    std::string PDFVersion;
    int64_t Objects = 0;
    bool HasOutline = false;
};

struct TJobOutcome {
    std::string Input;
    std::optional<std::string> Output;  // the file written; absent when none was
    TJobStatus Status = TJobStatus::Ok;
    std::string Message;                // why it failed or was skipped
    std::string Error;                  // a failure's whole text, which may name the file first
    TJobHint Hint = TJobHint::None;
    // What was read or written only in part: a file that was repaired says so.
    std::vector<std::string> Warnings;
    std::optional<int64_t> BytesIn;
    std::optional<int64_t> BytesOut;
    double Seconds = 0;
    std::optional<int64_t> Pages;
    std::optional<TEncryptionFacts> Encryption;  // absent when the input is not encrypted
    std::optional<TImageSavings> Images;         // when the save worked on images
    std::optional<TFontSavings> Fonts;           // when the save rewrote font programs
    std::optional<TTargetFit> Fit;               // what a target size chose
    std::optional<TDocumentFacts> Facts;         // info alone

    // The lines that tell a written file's result: the sizes, what a target size chose, then what
    // images and fonts saved.
    std::vector<std::string> ResultLines() const;
};

// "1000==>800 bytes (-20.0%)": both sizes and how much smaller (or larger) the second is.
std::string SizeText(int64_t inputSize, int64_t outputSize);

// The encryption of a loaded document; nullopt when it is not encrypted.
std::optional<TEncryptionFacts> EncryptionFactsOf(const TqzPDFDocument& document);

}  // namespace qz
