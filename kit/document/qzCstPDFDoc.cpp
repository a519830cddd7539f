/*
 * Manages the life of a document object: its contents are built, torn down and rebuilt as one set,
 * while settings such as the e-mail data and the setup dialog outlive a reset. Construction fills
 * the contents, and a reset releases them and fills them again under a new identity. Between those
 * two steps the owned parts are null, so methods that use them, such as the compression setter,
 * need a filled document.
 */
#include "qzCstPDFDoc.h"

#include "qzClasses.h"
#include "qzPDFDecrypt.h"
#include "qzPDFInfo.h"
#include "qzPDFLoader.h"
#include "qzPDFOutline.h"
#include "qzPDFParsers.h"
#include "qzPDFViewerPreferences.h"

#include <atomic>

namespace {

// Process-wide source of document identities; the first document gets 101. Documents may be
// made and reset on several threads at once, one document to a thread.
std::atomic<int32_t> gLastDocumentID{100};

} // namespace

TqzCustomPDFDocument::TqzCustomPDFDocument(TqzComponent* owner) : TqzComponent(owner)
{
    FMeasurementUnit = muPixels;
    FEMailInfo = std::make_unique<TqzEMailInfo>();
    // A virtual call made in a constructor runs this class's version, so a derived override does
    // not take part here.
    InitializeContents();
    FShowSetupDialog = true;
    FMergeOptions = {moIncludeOutlines, moIncludeFormFields};
}

TqzCustomPDFDocument::~TqzCustomPDFDocument()
{
    FEMailInfo.reset();
    TqzCustomPDFDocument::ReleaseContents();
}

void TqzCustomPDFDocument::InitializeContents()
{
    // The atomic increment gives each document and each reset its own number, even across threads.
    FDocumentID = ++gLastDocumentID;
    FIsLoaded = false;
    // Stream decoding and the compression settings made below go back to off, so a caller that
    // wants them must set them again after Reset.
    DecodeStreams = false;
    FWorkFileName.clear();
    OutlineRoot.reset();
    FormFields.clear();
    Decryptor.reset();
    Encryptor.reset();
    ObjectStore = std::make_unique<TqzPDFObjectStore>();
    Pages.clear();
    XRefItems.clear();

    FEncryption = std::make_unique<TqzPDFEncryptionSettings>();
    FEncryption->SetEnabled(false);
    FEncryption->SetLevel(el40bit);
    FEncryption->SetOwnerPassword("");
    FEncryption->SetUserPassword("");

    Compression = std::make_unique<TqzCompression>();
    ASCIIEncoding = std::make_unique<TqzASCIIEncode>();
    FPDFVersion = pvPDF14;
    FDocInfo = std::make_unique<TqzPDFInfo>(this);
    Catalog = std::make_unique<TqzPDFCatalog>();
    FViewerPreferences = std::make_unique<TqzPDFViewerPreferences>();
    Trailer = std::make_unique<TqzPDFTrailer>();

    PageTreeObjectNumber = -1;
    PageContentObjectNumber = -1;
}

void TqzCustomPDFDocument::ReleaseContents()
{
    // The registry goes first: pages, outlines and destinations only point into it or hold
    // copies.
    ObjectStore.reset();
    OutlineRoot.reset();
    NamedDestinations.clear();
    Pages.clear();
    Trailer.reset();
    Catalog.reset();
    FViewerPreferences.reset();
    FDocInfo.reset();
    FEncryption.reset();
    Encryptor.reset();
    Decryptor.reset();
    Compression.reset();
    ASCIIEncoding.reset();
    XRefItems.clear();
    // Only the reading ends here; the loader object itself is kept.
    if (FLoader)
        FLoader->EndReading();
}

void TqzCustomPDFDocument::Reset()
{
    ReleaseContents();
    InitializeContents();
}

void TqzCustomPDFDocument::SetCompression(uint8_t algorithm, uint8_t level)
{
    Compression->Enabled = true;
    Compression->Algorithm = algorithm;
    Compression->Level = level;
}

int TqzCustomPDFDocument::ExecuteSetupDialog()
{
    if (!FShowSetupDialog || FSetupDialog == nullptr)
        return qz::mrOK;
    // The dialog gives the document back however it ends.
    struct DocumentLoan {
        TqzBaseDlg* Dialog;
        ~DocumentLoan() { Dialog->SetDocument(nullptr); }
    };
    FSetupDialog->SetDocument(this);
    // The loan needs a name: an unnamed temporary would end at once and take the document back
    // before the dialog is shown.
    const DocumentLoan loan{FSetupDialog};
    return FSetupDialog->ShowModal();
}

bool TqzCustomPDFDocument::IsOwner() const
{
    // Without a decryptor no password limited the opening, so the caller counts as owner.
    return Decryptor == nullptr || Decryptor->OpenedAsOwner;
}

void TqzCustomPDFDocument::SetDocInfo(std::unique_ptr<TqzPDFInfo> value)
{
    FDocInfo = std::move(value);
}

void TqzCustomPDFDocument::DoStatusMessage(const std::string& message)
{
    if (OnStatusMessage)
        OnStatusMessage(this, message);
}
