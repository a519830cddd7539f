// Encrypting the output: the encryptor of a save, the encryption of strings and stream data,
// and the encryption dictionary with the new file identifier.

#include "qzCstPDFDoc.h"

#include "qzPDFEncryption.h"
#include "qzPDFInfo.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzStreamDictionary.h"
#include "qzUtils.h"

namespace {

// Every output object has generation 0.
constexpr int32_t kOutputGeneration = 0;

constexpr int32_t kBitsPerByte = 8;
// From this /V on, the dictionary names its ciphers through /CF, /StmF and /StrF; below it,
// AddCryptFilters is not called.
constexpr int kFirstCryptFilterVersion = 4;
constexpr int kFirst256BitRevision = 5;
constexpr std::string_view kOpeningTheDocument = "/DocOpen";
constexpr std::string_view kCryptFilterName = "/Crypt";
constexpr std::string_view kEmbeddedFileType = "/EmbeddedFile";

// A hexadecimal string text of bytes, upper-case digits.
std::string hexStringText(std::string_view bytes)
{
    return "<" + BytesToHex(bytes) + ">";
}

// The /CFM name of a method.
std::string_view cryptFilterMethodName(TqzCryptMethod method)
{
    // Identity leaves the switch and shares the /None result with a value outside the enumeration,
    // so the function returns a name in either case.
    switch (method) {
    case TqzCryptMethod::AESV3:
        return "/AESV3";
    case TqzCryptMethod::AESV2:
        return "/AESV2";
    case TqzCryptMethod::RC4:
        return "/V2";
    case TqzCryptMethod::Identity:
        break;
    }
    return "/None";
}

// The crypt filters as the encryptor has them: each filter of /CF, and the ones that cover
// streams, strings and, where they differ from the streams', embedded files.
void AddCryptFilters(TqzPDFDictObject& dict, const TqzPDFEncryption& encryptor)
{
    const TqzCryptFilters& filters = encryptor.Filters;
    auto table = std::make_unique<TqzPDFDictObject>();
    for (const auto& [name, method] : filters.Filters) {
        auto filter = std::make_unique<TqzPDFDictObject>();
        filter->AddName("/Type", "/CryptFilter");
        filter->AddName("/CFM", cryptFilterMethodName(method));
        // A filter with no recorded event is written with /DocOpen.
        const auto event = filters.AuthEvents.find(name);
        filter->AddName("/AuthEvent", event != filters.AuthEvents.end() ? event->second : kOpeningTheDocument);
        // Crypt filters give their key length in bytes.
        filter->AddInteger("/Length", static_cast<int32_t>(encryptor.KeyBytes));
        table->AddValue(name, std::move(filter));
    }
    dict.AddValue("/CF", std::move(table));
    dict.AddName("/StmF", filters.StreamFilterName);
    dict.AddName("/StrF", filters.StringFilterName);
    // A reader that finds no /EFF falls back to /StmF for embedded files, so the entry is needed
    // only when the two differ.
    if (filters.EmbeddedFileFilterName != filters.StreamFilterName)
        dict.AddName("/EFF", filters.EmbeddedFileFilterName);
    // The entry defaults to true in PDF, so only false has to be written.
    if (!encryptor.EncryptMetadata)
        dict.SetBoolean("/EncryptMetadata", false);
}

// The /Type of a stream's dictionary, with its slash; empty when it has none.
std::string_view streamType(const TqzPDFDictObject& dictionary)
{
    // A /Type that is absent or not a name gives the empty view. The result points into the
    // dictionary's own name object, so it must not be used after that entry is replaced.
    const auto* type = qz::KindCast<TqzPDFNameObject>(dictionary.Lookup("/Type"));
    return type != nullptr ? std::string_view(type->Name) : std::string_view();
}

// Names filterName, the crypt filter of an embedded file, at the head of dict's filters: readers
// that do not follow /EFF (qpdf among them) find it there.
void nameCryptFilter(const TqzPDFObjectStore& store, TqzPDFDictObject& dict, const std::string& filterName)
{
    auto parameters = std::make_unique<TqzPDFDictObject>();
    parameters->AddName("/Type", "/CryptFilterDecodeParms");
    parameters->AddName("/Name", filterName);
    // With no filter yet, a single name and a single parameter dictionary are enough, and no
    // arrays are built.
    if (store.Dereference(dict.Lookup("/Filter")) == nullptr) {
        dict.SetValue("/Filter", std::make_unique<TqzPDFNameObject>(std::string(kCryptFilterName)));
        dict.SetValue("/DecodeParms", std::move(parameters));
        return;
    }
    // This must come before the count below, which has to include /Crypt. A stream with only
    // /FlateDecode and no parameters then has two filters, gets two nulls, and ends with the crypt
    // parameters in slot 0 and null in slot 1.
    qz::PrependFilter(store, dict, kCryptFilterName);
    TqzPDFArrayObject* list = qz::OwnArrayEntry(store, dict, "/DecodeParms");
    if (list == nullptr) {
        const auto* filters = qz::KindCast<TqzPDFArrayObject>(dict.Lookup("/Filter"));
        auto nulls = std::make_unique<TqzPDFArrayObject>();
        for (int32_t i = 0; filters != nullptr && i < filters->Count(); ++i)
            nulls->Add(std::make_unique<TqzPDFNullObject>());
        // The pointer is taken before the move. Afterwards dict owns the array, and list still
        // reaches it.
        list = nulls.get();
        dict.SetValue("/DecodeParms", std::move(nulls));
    }
    // SetItem replaces what is in slot 0, so in a list that already existed this slot must belong
    // to /Crypt by now, or another filter's parameters would be lost.
    list->SetItem(0, std::move(parameters));
}

}  // namespace

bool TqzCustomPDFDocument::EncryptionActive() const
{
    return Encryption()->Enabled();
}

void TqzCustomPDFDocument::CreateEncryptor()
{
    // The old encryptor goes first, so if building the new one throws, none is left and
    // SaveEncryptor tries again.
    Encryptor.reset();
    const std::string creationDate = DocInfo()->CreationDate();
    Encryptor = qz::MakeForward<TqzPDFEncryption>(FileIdSeed, *Encryption(), creationDate);
}

// Creates the encryptor on first use and then hands out the same one, so that data and the
// encryption dictionary rest on the same keys. A reference from here ends when CreateEncryptor
// runs again.
TqzPDFEncryption& TqzCustomPDFDocument::SaveEncryptor()
{
    if (!Encryptor)
        CreateEncryptor();
    return *Encryptor;
}

// The number must be that of the object the bytes are written in: RC4 and AESV2 mix it into the
// key, and a reader derives the key from the number it finds in the file.
void TqzCustomPDFDocument::AppendEncrypted(std::string& out, std::string_view bytes, int32_t number,
                                           TqzCryptMethod cipher)
{
    SaveEncryptor().AppendEncryptedData(cipher, bytes, number, kOutputGeneration, out);
}

bool TqzCustomPDFDocument::EncryptsStrings()
{
    // The order of the tests keeps an unencrypted save from creating an encryptor.
    return EncryptionActive() && SaveEncryptor().Filters.Strings != TqzCryptMethod::Identity;
}

// Uses the string cipher without testing whether encryption is on; EncryptsStrings answers that.
std::string TqzCustomPDFDocument::EncryptBytes(std::string_view bytes, int32_t number)
{
    TqzPDFEncryption& encryptor = SaveEncryptor();
    return encryptor.EncryptData(encryptor.Filters.Strings, bytes, number, kOutputGeneration);
}

// Besides choosing the cipher, this may add /Crypt to the dictionary, so it has to run before the
// dictionary is written.
TqzCryptMethod TqzCustomPDFDocument::StreamCipher(TqzPDFDictObject& dictionary)
{
    const std::string_view type = streamType(dictionary);
    const TqzCryptMethod cipher = StreamCipherOfType(type);
    if (cipher != TqzCryptMethod::Identity && type == kEmbeddedFileType) {
        const TqzCryptFilters& filters = SaveEncryptor().Filters;
        if (filters.EmbeddedFileFilterName != filters.StreamFilterName)
            nameCryptFilter(*ObjectStore, dictionary, filters.EmbeddedFileFilterName);
    }
    return cipher;
}

// Chooses from the type alone and changes no dictionary.
TqzCryptMethod TqzCustomPDFDocument::StreamCipherOfType(std::string_view type)
{
    if (!EncryptionActive())
        return TqzCryptMethod::Identity;
    return SaveEncryptor().Filters.ForStreamOfType(type);
}

std::unique_ptr<qz::TStage> TqzCustomPDFDocument::EncryptingStage(TqzCryptMethod cipher, int32_t number,
                                                                  qz::TStage& next)
{
    return SaveEncryptor().EncryptingStage(cipher, number, kOutputGeneration, next);
}

// Also replaces the trailer's file identifier, so the trailer must be written after this call.
// Both come from one encryptor because, up to revision 4, a reader computes the key from the first
// identifier.
std::unique_ptr<TqzPDFDictObject> TqzCustomPDFDocument::BuildEncryptDictionary()
{
    const TqzPDFEncryption& encryptor = SaveEncryptor();
    // Key values are stored as names so that the writer copies their text and never encrypts it.
    auto dict = std::make_unique<TqzPDFDictObject>();
    dict->AddName("/Filter", "/Standard");
    if (encryptor.Revision >= kFirst256BitRevision) {
        const qz::TqzKeyValues256& values = encryptor.KeyValues256;
        dict->AddName("/O", hexStringText(values.Owner));
        dict->AddName("/U", hexStringText(values.User));
        dict->AddName("/OE", hexStringText(values.OwnerEncryptedKey));
        dict->AddName("/UE", hexStringText(values.UserEncryptedKey));
        dict->AddName("/Perms", hexStringText(values.Perms));
    } else {
        dict->AddName("/O", hexStringText(qz::BytesView(encryptor.OwnerKey.data(), encryptor.OwnerKey.size())));
        dict->AddName("/U", hexStringText(qz::BytesView(encryptor.UserKey.data(), encryptor.UserKey.size())));
    }
    dict->AddInteger("/P", encryptor.PermissionFlags());
    dict->AddInteger("/V", encryptor.Version);
    dict->AddInteger("/R", encryptor.Revision);
    // Here the length is in bits, unlike in the crypt filters: 16 key bytes give 128.
    dict->AddInteger("/Length", static_cast<int32_t>(encryptor.KeyBytes * kBitsPerByte));
    if (encryptor.Version >= kFirstCryptFilterVersion)
        AddCryptFilters(*dict, encryptor);

    auto fileIds = std::make_unique<TqzPDFArrayObject>();
    // The order matters: FileIdBytes must come first, since that is the element readers use for
    // the key.
    for (const TqzByteArray* id : {&encryptor.FileIdBytes, &encryptor.SaveIdBytes})
        fileIds->Add(std::make_unique<TqzPDFStringObject>(hexStringText(qz::BytesView(id->data(), id->size())), true));
    Trailer->FileID = std::move(fileIds);
    return dict;
}

int32_t TqzCustomPDFDocument::StringEncryptionNumber(int32_t number) const
{
    // Strings inside an object stream are not encrypted one by one in PDF, as the stream around
    // them is encrypted whole. Object 12 thus gives 12 without object streams and -1 with them.
    return ObjectStreams() ? -1 : number;
}
