#pragma once

// The choices of a run, the same for every file of it and for every front end: what is done to
// each file, how it is opened and how it is written.

#include "qzCompressionChoice.h"
#include "qzImageOptions.h"
#include "qzPDFEncryptionSettings.h"
#include "qzTargetSize.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qz {

enum class TJobMode { Info, Compress, Decompress };

// New encryption for the output: AES-256 unless the level says otherwise. Without an owner
// password the run must make one before it starts, so that every file gets the same.
struct TEncryptionRequest {
    bool Enabled = false;
    std::string UserPassword;
    std::optional<std::string> OwnerPassword;
    TqzPDFEncryptionLevel KeyLength = el256bitAES;
    TqzUserPermissions Allowed = TqzUserPermissions::FromBits(TqzPDFEncryptionSettings::kAllPermissions);
};

struct TJobSettings {
    TJobMode Mode = TJobMode::Compress;
    // Compress alone: how streams are re-encoded, how objects are laid out, what becomes of
    // images and fonts. Decompress stores streams decoded in the classic layout, for reading.
    TAlgorithm Algorithm = TAlgorithm::Flate;
    TLevel Level = TLevel::Maximum;
    bool ObjectStreams = true;
    TImageOptions Images;
    // The most faithful output no larger than this many bytes: images are reduced as far as that
    // needs, never below MinDpi; Images.Dpi stays a ceiling when the user named it.
    std::optional<int64_t> TargetSize;
    int32_t MinDpi = kDefaultMinDpi;
    bool ConvertFonts = false;
    // An encrypted input is written encrypted the same way unless one of these changes it; both
    // need the owner's rights.
    bool Decrypt = false;
    TEncryptionRequest Encrypt;
    // Tried first on an encrypted file; without it, the empty password.
    std::optional<std::string> Password;
    // Writing a signed file again breaks its signatures: it is refused unless the user knowingly
    // goes on, here or when the events' question asks.
    bool InvalidateSignatures = false;
    size_t SaveWorkers = 0;  // 0: one a core
    bool ReplaceReadOnly = false;
    // In place: the input is replaced even when its new form is not smaller.
    bool KeepLarger = false;
};

// What a run tells while it works. Every event is optional and is called on the thread working
// on the file.
struct TJobEvents {
    // Asked for fileName's password once the one tried was refused; wrongBefore tells that an
    // answer of the user's was. nullopt gives up, which skips the file.
    std::function<std::optional<std::u16string>(const std::string& fileName, bool wrongBefore)> AskPassword;
    // Whether to write fileName although that breaks its signature, which reason names; without
    // a question the signed file is refused.
    std::function<bool(const std::string& fileName, const std::string& reason)> ConfirmBreakingSignature;
    // What the file could be read or written only in part; the outcome keeps them too.
    std::function<void(const std::string& input, const std::string& warning)> OnWarning;
    // The save's streams done of all.
    std::function<void(int64_t done, int64_t total)> OnProgress;
    // Reading and writing, in percent, and what is being done.
    std::function<void(int32_t percent)> OnPercent;
    std::function<void(const std::string& status)> OnStatus;
};

}  // namespace qz
