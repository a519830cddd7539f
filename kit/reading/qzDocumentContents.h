#pragma once

// What a load fills and the document keeps: the registry of indirect objects, the
// cross-reference entries, trailer and catalog data, the pages, the outline, named destinations
// and form fields, the decryptor with the encryption settings, and what the file itself says of
// its version, page mode and layout. The document component derives from it; a loader
// (qzPDFLoader.h) fills it.

#include "ForwardPtr.h"
#include "qzDocumentErrors.h"
#include "qzPDFEncryptionSettings.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TqzPDFOutline;
class TqzPDFDecrypt;
class TqzPDFLoader;

enum TqzPDFVersion : uint8_t { pvPDF10, pvPDF11, pvPDF12, pvPDF13, pvPDF14, pvPDF15, pvPDF16, pvPDF17, pvPDF20 };
enum TqzPageMode : uint8_t { pmNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
enum TqzPageLayout : uint8_t { plNone, plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };

// One field of the interactive form: its full name and its object in the registry.
struct TqzAcroFormField {
    std::string Name;
    TqzPDFIndirectObject* Field = nullptr;
};

// One named destination: the name and its destination value (an array or a null object).
struct TqzNamedDestination {
    std::string Name;
    std::unique_ptr<TqzPDFObject> Destination;
};

class TqzDocumentContents {
public:
    // The document's own "unexpected object" error, raised by the structure reading. It is
    // nested because the object model's EUnexpectedObjectError (a plain Exception) has the same
    // name; inside the document's and the loader's member functions this one is found first.
    class EUnexpectedObjectError : public EPDFException {
    public:
        EUnexpectedObjectError() : EPDFException("Unexpected PDF object encountered") {}
        using EPDFException::EPDFException;
    };

    TqzDocumentContents();
    virtual ~TqzDocumentContents();
    TqzDocumentContents(const TqzDocumentContents&) = delete;
    TqzDocumentContents& operator=(const TqzDocumentContents&) = delete;

    bool IsLoaded() const { return FIsLoaded; }
    bool IsEncrypted() const { return FIsEncrypted; }
    TqzPDFVersion PDFVersion() const { return FPDFVersion; }
    void SetPDFVersion(TqzPDFVersion value) { FPDFVersion = value; }
    int32_t PageCount() const { return static_cast<int32_t>(Pages.size()); }
    TqzPageMode PageMode() const { return FPageMode; }
    void SetPageMode(TqzPageMode value) { FPageMode = value; }
    TqzPageLayout PageLayout() const { return FPageLayout; }
    void SetPageLayout(TqzPageLayout value) { FPageLayout = value; }
    // Replaced by the document's Reset: fetch it again after it.
    TqzPDFEncryptionSettings* Encryption() const { return FEncryption.get(); }
    void SetEncryption(std::unique_ptr<TqzPDFEncryptionSettings> value) { FEncryption = std::move(value); }
    // Identity of this document instance in every indirect object and reference it creates.
    int32_t DocumentID() const { return FDocumentID; }

    // The bytes a typed password stands for in the encrypted file being opened (known from the
    // password request on): UTF-8 for the 256-bit revisions 5 and 6, whose passwords are Unicode,
    // and the 8-bit code page for the older revisions, whose passwords are 8-bit text.
    std::string PasswordBytes(std::u16string_view typed) const;

    // The names of the page modes and layouts, in the order of their enumerations.
    static constexpr const char* PageModeNames[] = {"/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen"};
    static constexpr const char* PageLayoutNames[] = {"/None", "/SinglePage", "/OneColumn", "/TwoColumnLeft",
                                                      "/TwoColumnRight"};

    std::unique_ptr<TqzPDFObjectStore> ObjectStore;
    std::vector<TqzXRefItem> XRefItems;            // indexed by object number
    std::vector<TqzPDFIndirectObject*> Pages;      // in page order; the objects belong to ObjectStore
    std::unique_ptr<TqzPDFTrailer> Trailer;
    std::unique_ptr<TqzPDFCatalog> Catalog;
    std::unique_ptr<TqzPDFOutline> OutlineRoot;    // none when the file has no outlines
    std::vector<TqzNamedDestination> NamedDestinations;
    std::vector<std::unique_ptr<TqzAcroFormField>> FormFields;
    qz::ForwardPtr<TqzPDFDecrypt> Decryptor;       // none unless the file is encrypted

protected:
    // The loader sets what the file gives.
    friend class TqzPDFLoader;

    bool FIsLoaded = false;
    bool FIsEncrypted = false;
    TqzPDFVersion FPDFVersion = pvPDF14;
    TqzPageMode FPageMode = pmNone;
    TqzPageLayout FPageLayout = plNone;
    int32_t FDocumentID = 0;
    std::unique_ptr<TqzPDFEncryptionSettings> FEncryption;
};
