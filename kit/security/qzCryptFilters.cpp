/*
 * Turns the entries of an encryption dictionary into a table of ciphers and answers, for a given
 * stream, which cipher covers its data. FromDictionary fills the table from /CF first and then
 * resolves the three default names through Named, so a default that names no entry fails while the
 * dictionary is read. ForStream lets a stream's own /Crypt filter win and falls back to
 * ForStreamOfType, which decides by /Type. Names keep their leading slash, both as map keys and in
 * comparisons.
 */
#include "qzCryptFilters.h"

#include "qzPDFObjects.h"
#include "qzUtils.h"

namespace {

constexpr std::string_view kIdentity = "/Identity";
constexpr std::string_view kCryptFilter = "/Crypt";
constexpr std::string_view kStandardFilter = "/StdCF";

// A value that is not a name gives an empty string, so callers treat an entry of the wrong kind
// like one that names nothing.
std::string nameOf(const TqzPDFObject* value)
{
    const auto* name = qz::KindCast<TqzPDFNameObject>(value);
    return name != nullptr ? name->Name : std::string();
}

TqzCryptMethod methodOf(const TqzPDFDictObject& filter, std::string_view filterName)
{
    const std::string method = nameOf(filter.Lookup("/CFM"));
    // A filter without /CFM counts as /None. An unknown method must throw below instead of landing
    // here, or ciphertext would pass as plain data.
    if (method.empty() || method == "/None")
        return TqzCryptMethod::Identity;
    if (method == "/V2")
        return TqzCryptMethod::RC4;
    if (method == "/AESV2")
        return TqzCryptMethod::AESV2;
    if (method == "/AESV3")
        return TqzCryptMethod::AESV3;
    throw EUnsupportedEncryption(
        qz::Format("Unsupported encryption: crypt filter %s uses %s.", {filterName, method}));
}

// The first filter of a stream when it is /Crypt, with the crypt filter's name from its
// parameters (/Identity when they name none); removes both from the dictionary.
std::string takeCryptFilter(TqzPDFDictObject& dictionary)
{
    TqzPDFObject* filter = dictionary.Lookup("/Filter");
    TqzPDFObject* parameters = dictionary.Lookup("/DecodeParms");
    // Single-name form: /Filter is /Crypt itself, so both entries go as a whole. The name is
    // copied out first because own points into the parameters being removed.
    if (nameOf(filter) == kCryptFilter) {
        const auto* own = qz::KindCast<TqzPDFDictObject>(parameters);
        std::string name = own != nullptr ? nameOf(own->Lookup("/Name")) : std::string();
        dictionary.Remove("/Filter");
        dictionary.Remove("/DecodeParms");
        return name.empty() ? std::string(kIdentity) : name;
    }
    auto* filters = qz::KindCast<TqzPDFArrayObject>(filter);
    // Empty means the stream has no crypt filter of its own; that differs from /Identity, which is
    // an explicit choice of no encryption.
    if (filters == nullptr || nameOf(filters->Items(0)) != kCryptFilter)
        return {};
    auto* parameterList = qz::KindCast<TqzPDFArrayObject>(parameters);
    const auto* own = parameterList != nullptr ? qz::KindCast<TqzPDFDictObject>(parameterList->Items(0)) : nullptr;
    std::string name = own != nullptr ? nameOf(own->Lookup("/Name")) : std::string();
    filters->Delete(0);
    // Filters and parameters match by position, so the first of each must go together. [/Crypt
    // /FlateDecode] with [<</Name /StdCF>> null] gives /StdCF and leaves [/FlateDecode] with
    // [null].
    if (parameterList != nullptr && parameterList->Count() > 0)
        parameterList->Delete(0);
    return name.empty() ? std::string(kIdentity) : name;
}

}  // namespace

std::string_view CryptMethodName(TqzCryptMethod method)
{
    switch (method) {
    case TqzCryptMethod::Identity:
        return "none";
    case TqzCryptMethod::RC4:
        return "RC4";
    case TqzCryptMethod::AESV2:
        return "AES-128";
    case TqzCryptMethod::AESV3:
        return "AES-256";
    }
    return "none";
}

bool CipherKeepsLength(TqzCryptMethod method)
{
    return method == TqzCryptMethod::Identity || method == TqzCryptMethod::RC4;
}

TqzCryptFilters TqzCryptFilters::Uniform(TqzCryptMethod method)
{
    TqzCryptFilters filters;
    // Filters and the default names stay empty, so Named then knows /Identity alone and throws for
    // other names.
    filters.Strings = filters.Streams = filters.EmbeddedFiles = method;
    return filters;
}

TqzCryptFilters TqzCryptFilters::Standard(TqzCryptMethod method)
{
    TqzCryptFilters filters = Uniform(method);
    // With the table entry, a stream whose /Crypt filter names /StdCF resolves through Named to
    // the same method as the defaults.
    filters.Filters[std::string(kStandardFilter)] = method;
    filters.StringFilterName = filters.StreamFilterName = filters.EmbeddedFileFilterName = kStandardFilter;
    return filters;
}

TqzCryptFilters TqzCryptFilters::FromDictionary(const TqzPDFDictObject& encrypt)
{
    TqzCryptFilters filters;
    if (const auto* table = qz::KindCast<TqzPDFDictObject>(encrypt.Lookup("/CF"))) {
        for (int32_t i = 0; i < table->Count(); ++i) {
            const std::string name = table->Keys(i)->Name;
            // An entry that is not a dictionary is skipped; a default that names it then throws in
            // Named.
            if (const auto* filter = qz::KindCast<TqzPDFDictObject>(table->Values(i))) {
                filters.Filters[name] = methodOf(*filter, name);
                const std::string event = nameOf(filter->Lookup("/AuthEvent"));
                if (!event.empty())
                    filters.AuthEvents[name] = event;
            }
        }
    }
    // Data without a default filter is not encrypted; embedded files follow the streams.
    const std::string streams = nameOf(encrypt.Lookup("/StmF"));
    const std::string strings = nameOf(encrypt.Lookup("/StrF"));
    const std::string embedded = nameOf(encrypt.Lookup("/EFF"));
    filters.StreamFilterName = streams.empty() ? std::string(kIdentity) : streams;
    filters.StringFilterName = strings.empty() ? std::string(kIdentity) : strings;
    // Uses the stream name already resolved above: /StmF /StdCF without /EFF gives embedded files
    // /StdCF.
    filters.EmbeddedFileFilterName = embedded.empty() ? filters.StreamFilterName : embedded;
    // Named searches Filters, so these lookups must follow the loop over /CF.
    filters.Streams = filters.Named(filters.StreamFilterName);
    filters.Strings = filters.Named(filters.StringFilterName);
    filters.EmbeddedFiles = filters.Named(filters.EmbeddedFileFilterName);
    if (const auto* flag = qz::KindCast<TqzPDFBooleanObject>(encrypt.Lookup("/EncryptMetadata")))
        filters.EncryptMetadata = flag->Value;
    return filters;
}

TqzCryptMethod TqzCryptFilters::Named(std::string_view name) const
{
    // Tested before the table, so a /CF entry called /Identity cannot change its meaning.
    if (name == kIdentity)
        return TqzCryptMethod::Identity;
    // The map compares std::string keys, so the view has to be copied for the search.
    const auto found = Filters.find(std::string(name));
    if (found == Filters.end())
        throw EUnsupportedEncryption(qz::Format("Unsupported encryption: crypt filter %s is not defined.", {name}));
    return found->second;
}

TqzCryptMethod TqzCryptFilters::ForStream(TqzPDFDictObject& dictionary) const
{
    // This edits the dictionary, so call ForStream once per stream: a second call no longer finds
    // the /Crypt filter and may answer with the default for the type.
    const std::string own = takeCryptFilter(dictionary);
    if (!own.empty())
        return Named(own);
    return ForStreamOfType(nameOf(dictionary.Lookup("/Type")));
}

TqzCryptMethod TqzCryptFilters::ForStreamOfType(std::string_view type) const
{
    // Cross-reference streams are never encrypted: the reader needs them before any key.
    if (type == "/XRef")
        return TqzCryptMethod::Identity;
    // With EncryptMetadata true, metadata falls through to the cipher of ordinary streams.
    if (type == "/Metadata" && !EncryptMetadata)
        return TqzCryptMethod::Identity;
    if (type == "/EmbeddedFile")
        return EmbeddedFiles;
    return Streams;
}
