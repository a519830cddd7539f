/*
 * Turns what is known of a file into facts and text for the front ends. EncryptionFactsOf copies a
 * loaded document's encryption into plain values, with cryptFilterUses wording its filters, while
 * ResultLines builds the result text from whichever parts of the outcome are filled.
 */
#include "qzJobOutcome.h"

#include "qzPDFDecrypt.h"
#include "qzPDFDoc.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

namespace qz {

namespace {

// Which filter covers what, each filter once: "/StdCF (AES-256) for streams, strings and
// embedded files".
std::string cryptFilterUses(const TqzCryptFilters& filters)
{
    const std::pair<const std::string*, std::string_view> uses[] = {
        {&filters.StreamFilterName, "streams"},
        {&filters.StringFilterName, "strings"},
        {&filters.EmbeddedFileFilterName, "embedded files"},
    };
    // A vector keeps the filters in order of first use. With /A for streams and embedded files and
    // /B for strings, /A is told first with both its uses, then /B.
    std::vector<std::pair<std::string, std::vector<std::string_view>>> groups;
    for (const auto& [name, use] : uses) {
        const std::string& filterName = *name;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&filterName](const auto& g) { return g.first == filterName; });
        if (group == groups.end())
            group = groups.insert(groups.end(), {filterName, {}});
        group->second.push_back(use);
    }
    std::string text;
    for (const auto& [name, names] : groups) {
        if (!text.empty()) text += "; ";
        text += name + " (" + std::string(CryptMethodName(filters.Named(name))) + ") for ";
        for (size_t i = 0; i < names.size(); ++i) {
            // Three uses read "streams, strings and embedded files": a comma before the second,
            // "and" before the last.
            if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
            text += names[i];
        }
    }
    return text;
}

}  // namespace

std::vector<std::string> TJobOutcome::ResultLines() const
{
    std::vector<std::string> lines{SizeText(BytesIn.value_or(0), BytesOut.value_or(0))};
    if (Fit)
        lines.push_back(TargetFitText(*Fit));
    if (Images)
        lines.push_back(ImageSavingsText(*Images));
    if (Fonts)
        lines.push_back(FontSavingsText(*Fonts));
    return lines;
}

std::string SizeText(int64_t inputSize, int64_t outputSize)
{
    std::string text = std::to_string(inputSize) + "==>" + std::to_string(outputSize) + " bytes";
    // An empty input has no percentage to tell, and the division below would be by zero.
    if (inputSize == 0)
        return text;
    // Growing from 3000 to 3100 bytes gives 100 * 100 / 3000, shown as (+3.3%).
    const double change = (static_cast<double>(outputSize) - static_cast<double>(inputSize)) * 100.0 /
                          static_cast<double>(inputSize);
    char percent[32];
    std::snprintf(percent, sizeof percent, " (%+.1f%%)", change);
    return text + percent;
}

std::optional<TEncryptionFacts> EncryptionFactsOf(const TqzPDFDocument& document)
{
    if (!document.IsEncrypted())
        return std::nullopt;
    TEncryptionFacts facts;
    const TqzPDFDecrypt* decryptor = document.Decryptor.get();
    // Encrypted, but with no decryptor to read from: Known stays false and the other fields mean
    // nothing.
    if (decryptor == nullptr)
        return facts;
    const TqzCryptFilters& filters = decryptor->CryptFilters();
    facts.Known = true;
    // Identity leaves data unencrypted, so when streams use it the method of the strings is told
    // instead.
    facts.Method = filters.Streams != TqzCryptMethod::Identity ? filters.Streams : filters.Strings;
    facts.KeyBits = static_cast<int32_t>(decryptor->KeyBytes) * 8;
    facts.Revision = static_cast<int32_t>(decryptor->Revision);
    facts.OpenedAsOwner = document.IsOwner();
    facts.Permissions = decryptor->Permissions;
    // Without named filters, CryptFilters stays absent and MetadataEncrypted keeps its default of
    // true.
    if (!filters.Filters.empty()) {
        facts.CryptFilters = cryptFilterUses(filters);
        facts.MetadataEncrypted = filters.EncryptMetadata;
    }
    return facts;
}

}  // namespace qz
