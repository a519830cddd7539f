// The security handler on fuzzed encryption dictionaries: the first line is the password, the
// rest a dictionary that goes through the same set-up as a file's /Encrypt entry.

#include "Exception.h"
#include "qzPDFDecrypt.h"
#include "qzPDFParsers.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = bytes.find('\n');
    // Without a line break lineEnd is npos: the whole input becomes the password and the
    // dictionary source is empty.
    const std::string password = bytes.substr(0, lineEnd);
    TMemoryStream source(lineEnd == std::string::npos ? std::string() : bytes.substr(lineEnd + 1));
    try {
        TqzPDFStreamReader reader(0, &source);
        const std::unique_ptr<TqzPDFObject> value = reader.ReadObject();
        // encrypt points into value, which therefore has to live until the end of the block.
        const auto* encrypt = qz::KindCast<TqzPDFDictObject>(value.get());
        if (encrypt == nullptr)
            return 0;
        qz::CheckEncryptionSupported(*encrypt);
        TqzPDFDecrypt decrypt;
        // The input carries only the dictionary, so the file identifier is a constant and the same
        // input takes the same path on each run.
        decrypt.SetFileId("0123456789abcdef");
        const auto* owner = qz::KindCast<TqzPDFStringObject>(encrypt->Lookup("/O"));
        const auto* user = qz::KindCast<TqzPDFStringObject>(encrypt->Lookup("/U"));
        // Everything taken from the dictionary is set before CheckPassword runs. An entry that is
        // absent or of the wrong type falls back to a default (an empty string, -4, version 1,
        // revision 2, length 40), so incomplete dictionaries still reach the password check.
        decrypt.SetOwnerKey(owner ? owner->Text : std::string());
        decrypt.SetUserKey(user ? user->Text : std::string());
        const auto* permissions = qz::KindCast<TqzPDFIntegerObject>(encrypt->Lookup("/P"));
        decrypt.SetPermissionValue(permissions ? permissions->Value : -4);
        const auto* version = qz::KindCast<TqzPDFIntegerObject>(encrypt->Lookup("/V"));
        const auto* revision = qz::KindCast<TqzPDFIntegerObject>(encrypt->Lookup("/R"));
        const auto* length = qz::KindCast<TqzPDFIntegerObject>(encrypt->Lookup("/Length"));
        const int versionValue = version ? version->Value : 1;
        // From version 4 on the crypt filters are read from the dictionary; below that RC4 is used
        // uniformly.
        decrypt.SetAlgorithm(versionValue, revision ? revision->Value : 2, length ? length->Value : 40,
                             versionValue >= 4 ? TqzCryptFilters::FromDictionary(*encrypt)
                                               : TqzCryptFilters::Uniform(TqzCryptMethod::RC4));
        const auto text = [&](const char* key) {
            const auto* value = qz::KindCast<TqzPDFStringObject>(encrypt->Lookup(key));
            return value ? value->Text : std::string();
        };
        decrypt.SetKeyValues256(text("/OE"), text("/UE"), text("/Perms"));
        TqzPDFEncryptionSettings settings;
        // Decryption is tried only once the password has been accepted, since it follows from a
        // successful check.
        if (decrypt.CheckPassword(settings, password)) {
            std::string sample = "(sample)";
            decrypt.DecryptString(sample, 1, 0);
        }
    } catch (const Exception&) {
    }
    return 0;
}
