#include "TDocumentCommands.h"

#include "Streams.h"

TDocumentCommands::TDocumentCommands()
{
    // The settings the window has always stored with its component: no dialogs, no viewer
    // started after a save, nothing mailed.
    PDFDOC.SetUseFileStreams(false);
    PDFDOC.SetOpenAfterSave(false);
    PDFDOC.SetMergeOptions(TqzMergeOptions{moIncludeOutlines, moIncludeFormFields});
    PDFDOC.SetPDFVersion(pvPDF15);
    PDFDOC.SetPageMode(pmNone);
    PDFDOC.SetPageLayout(plNone);
    PDFDOC.SetShowSetupDialog(false);
    PDFDOC.Encryption()->SetLevel(el40bit);
    PDFDOC.SetEMailAfterSave(false);
}

bool TDocumentCommands::Load(const std::string& fileName, const TPasswordPrompt& prompt)
{
    // Loading replaces whatever the component held, so until it succeeds there is nothing to save.
    FHasDocument = false;
    FInputSize = 0;

    int refusals = 0;
    bool asked = false;
    bool gaveUp = false;
    PDFDOC.OnPassword = [&](TqzCustomPDFDocument*, std::string& password, bool& carryOn) {
        asked = true;
        if (refusals == 0)
            return; // the empty password first: many files open with it and ask nothing
        const std::optional<std::u16string> answer = prompt(PDFDOC.WorkFileName(), refusals > 1);
        gaveUp = !answer;
        carryOn = !gaveUp;
        password = answer ? PDFDOC.PasswordBytes(*answer) : std::string();
    };
    struct HandlerRelease {
        TqzPDFDocument& document;
        ~HandlerRelease() { document.OnPassword = nullptr; }
    } handlerRelease{PDFDOC};

    for (;;) {
        asked = false;
        try {
            PDFDOC.LoadFromFile(fileName);
            break;
        } catch (const EPasswordError&) {
            if (!asked)
                throw; // refused before any password was given: another try cannot help
            ++refusals;
        }
    }
    if (gaveUp)
        return false;
    FInputSize = GetFileSizeOf(PDFDOC.WorkFileName());
    FHasDocument = true;
    return true;
}

int64_t TDocumentCommands::Compress(const std::string& fileName, uint8_t algorithm, uint8_t level,
                                    bool objectStreams, const qz::TImageOptions& images)
{
    PDFDOC.EnableStreamDecoding();
    PDFDOC.SetCompression(algorithm, level);
    PDFDOC.SetObjectStreams(objectStreams);
    PDFDOC.SetImageOptions(images);
    return Save(fileName);
}

std::optional<int64_t> TDocumentCommands::Decompress(const std::string& source, const std::string& target,
                                                     const TPasswordPrompt& prompt)
{
    // A fresh load leaves compression off, so every stream that can be decoded is written decoded.
    // The layout and image choice are settings a load keeps: a Compress before must not pack or
    // re-code this output, which is for reading.
    if (!Load(source, prompt))
        return std::nullopt;
    PDFDOC.EnableStreamDecoding();
    PDFDOC.SetObjectStreams(false);
    PDFDOC.SetImageOptions({});
    return Save(target);
}

int64_t TDocumentCommands::Save(const std::string& fileName)
{
    PDFDOC.SaveToFile(fileName);
    // The component may have added ".pdf": measure the file it wrote, not the name as given.
    return GetFileSizeOf(TqzCustomPDFDocument::SaveTargetName(fileName));
}

int64_t GetFileSizeOf(const std::string& fileName)
{
    TFileStream file(fileName, TFileMode::fmOpenRead);
    return file.Size();
}
