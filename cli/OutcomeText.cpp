/*
 * Renders a finished job's outcome in two forms: plain lines for a reader and a JSON object for
 * scripts. DescriptionText and OutcomeJson work from the same TJobOutcome, and each has its own
 * helper for the encryption part. What was not learnt shows differently in the two: the
 * description leaves lines out, while the JSON writes null or drops the key.
 */
#include "OutcomeText.h"

#include "CommandLine.h"
#include "Exception.h"

#include <sstream>

namespace qz::cli {

namespace {

// Three cases stay apart for a script: nullopt, written as null, for a document without
// encryption; {"method":null} for one whose encryption details are unknown; the full set of
// members otherwise.
std::optional<TJsonObject> encryptionJson(const std::optional<TEncryptionFacts>& facts)
{
    if (!facts)
        return std::nullopt;
    TJsonObject json;
    if (!facts->Known)
        return json.AddNull("method");
    json.Add("method", CryptMethodName(facts->Method))
        .Add("key_bits", static_cast<int64_t>(facts->KeyBits))
        .Add("revision", static_cast<int64_t>(facts->Revision))
        .Add("opened_with", facts->OpenedAsOwner ? "owner" : "user")
        .Add("permissions", PermissionNames(facts->Permissions));
    if (facts->CryptFilters)
        json.Add("crypt_filters", *facts->CryptFilters).Add("metadata_encrypted", facts->MetadataEncrypted);
    return json;
}

// What a target size chose: the settings are null where the images were re-coded without loss.
TJsonObject targetJson(const TTargetFit& fit)
{
    TJsonObject json;
    json.Add("bytes", fit.Target).Add("reached", fit.Reached).Add("lossless", fit.Lossless);
    if (fit.Lossless)
        json.AddNull("dpi").AddNull("similarity");
    else
        json.Add("dpi", static_cast<int64_t>(fit.Dpi)).Add("similarity", fit.Similarity);
    return json;
}

void describeEncryption(const TEncryptionFacts& facts, std::ostream& out)
{
    // DescriptionText has already written "Encrypted: yes" by now, so unknown details add no
    // lines.
    if (!facts.Known) return;
    out << "Encryption: " << CryptMethodName(facts.Method) << ", " << facts.KeyBits << "-bit key, revision "
        << facts.Revision << '\n';
    if (facts.CryptFilters) {
        // The filters' names are the file's own bytes.
        out << "Crypt filters: " << PrintableText(*facts.CryptFilters)
            << (facts.MetadataEncrypted ? "" : "; metadata not encrypted") << '\n';
    }
    out << "Opened with: " << (facts.OpenedAsOwner ? "owner" : "user") << " password\n"
        << "Permissions: " << PermissionNames(facts.Permissions) << '\n';
}

}  // namespace

const char* StatusName(TJobStatus status)
{
    switch (status) {
    case TJobStatus::Ok: return "ok";
    case TJobStatus::Failed: return "failed";
    case TJobStatus::Skipped: return "skipped";
    }
    // Reached only by a value outside the enumerators; without a default case a compiler can warn
    // when a new status is not handled.
    return "";
}

std::string DescriptionText(const TJobOutcome& outcome)
{
    // Facts guards the dereferences below; without them the description is empty.
    if (!outcome.Facts)
        return {};
    std::ostringstream text;
    // An unknown page count prints as 0 here, while OutcomeJson writes it as null.
    text << "PDF version: " << outcome.Facts->PDFVersion << '\n'
         << "Pages: " << outcome.Pages.value_or(0) << '\n'
         << "Objects: " << outcome.Facts->Objects << '\n'
         << "Encrypted: " << (outcome.Encryption ? "yes" : "no") << '\n';
    if (outcome.Encryption)
        describeEncryption(*outcome.Encryption, text);
    text << "Outline: " << (outcome.Facts->HasOutline ? "yes" : "no") << '\n';
    return text.str();
}

TJsonObject OutcomeJson(const TJobOutcome& outcome)
{
    TJsonObject json;
    // These keys are written for every outcome, failed and skipped ones included, so a script can
    // count on them.
    json.Add("input", outcome.Input)
        .Add("output", outcome.Output)
        .Add("status", StatusName(outcome.Status))
        .Add("message", outcome.Message)
        .Add("warnings", outcome.Warnings)
        .Add("bytes_in", outcome.BytesIn)
        .Add("bytes_out", outcome.BytesOut)
        .Add("seconds", outcome.Seconds)
        .Add("pages", outcome.Pages)
        .Add("encryption", encryptionJson(outcome.Encryption));
    // Unlike the members above, the target and the document's facts are left out altogether when
    // absent.
    if (outcome.Fit)
        json.Add("target", targetJson(*outcome.Fit));
    if (outcome.Facts) {
        json.Add("pdf_version", outcome.Facts->PDFVersion)
            .Add("objects", outcome.Facts->Objects)
            .Add("outline", outcome.Facts->HasOutline);
    }
    return json;
}

}  // namespace qz::cli
