#include "qzFontRewriter.h"

#include "qzFontConversion.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"

#include <array>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace {

constexpr std::string_view kType1Program = "/FontFile";
constexpr std::string_view kCompactProgram = "/FontFile3";
// The entries of a Type 1 program's dictionary that describe its data, which the CFF program
// replaces: its parts' lengths and its filters.
constexpr std::array<std::string_view, 5> kProgramEntries = {"/Length1", "/Length2", "/Length3", "/Filter",
                                                             "/DecodeParms"};

std::optional<size_t> lengthEntry(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict, std::string_view key)
{
    const auto* value = qz::KindCast<TqzPDFIntegerObject>(store.Dereference(dict.Lookup(key)));
    if (value == nullptr || value->Value < 0)
        return std::nullopt;
    return static_cast<size_t>(value->Value);
}

bool isFontDescriptor(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict)
{
    const auto* type = qz::KindCast<TqzPDFNameObject>(store.Dereference(dict.Lookup("/Type")));
    return type != nullptr && type->Name == "/FontDescriptor";
}

// The descriptor with its /FontFile entry renamed /FontFile3, in its place among the others.
std::unique_ptr<TqzPDFDictObject> namingCompactProgram(const TqzPDFDictObject& descriptor)
{
    auto renamed = std::make_unique<TqzPDFDictObject>();
    for (int32_t i = 0; i < descriptor.Count(); ++i) {
        const std::string& key = descriptor.Keys(i)->Name;
        renamed->AddValue(key == kType1Program ? kCompactProgram : std::string_view(key),
                          descriptor.Values(i)->Clone());
    }
    return renamed;
}

// The CFF form of a Type 1 program, or nothing to keep it as it is.
std::optional<std::string> convertedProgram(TqzRewriteHost& host, const TqzPDFStreamObject& program)
{
    const TqzPDFObjectStore& store = host.Objects();
    if (!program.Dictionary || !program.Data)
        return std::nullopt;
    const std::optional<size_t> cleartext = lengthEntry(store, *program.Dictionary, "/Length1");
    const std::optional<size_t> encrypted = lengthEntry(store, *program.Dictionary, "/Length2");
    if (!cleartext || !encrypted)
        return std::nullopt;
    const std::optional<TqzDecodedStream> decoded = host.Decode(program);
    if (!decoded || (!decoded->Data && program.Dictionary->Lookup("/Filter") != nullptr))
        return std::nullopt;
    const std::string_view data = decoded->Data ? decoded->Data->View() : program.Data->View();
    TqzFontConversion conversion = ConvertType1ToCFF(data, *cleartext, *encrypted);
    if (!conversion.Font)
        return std::nullopt;
    return std::move(conversion.Font->CFF);
}

}  // namespace

TqzFontRewriter::TqzFontRewriter() = default;
TqzFontRewriter::~TqzFontRewriter() = default;

void TqzFontRewriter::Prepare(TqzRewriteHost& host)
{
    FPrograms.clear();
    FDescriptors.clear();
    const TqzPDFObjectStore& store = host.Objects();
    std::unordered_set<const TqzPDFStreamObject*> tried;
    for (int32_t i = 0; i < store.Count(); ++i) {
        const TqzPDFIndirectObject* object = store.Items(i);
        const auto* descriptor = qz::KindCast<TqzPDFDictObject>(object->Value.get());
        if (descriptor == nullptr || !isFontDescriptor(store, *descriptor) || descriptor->Lookup(kCompactProgram))
            continue;
        TqzPDFObject* entry = descriptor->Lookup(kType1Program);
        // Only a program of its own object can be written in a new form.
        if (entry == nullptr || !entry->IsIndirectReference())
            continue;
        const auto* program = qz::KindCast<TqzPDFStreamObject>(store.Dereference(entry));
        if (program == nullptr)
            continue;
        if (!tried.insert(program).second) {
            if (FPrograms.count(program) > 0)
                FDescriptors[object] = namingCompactProgram(*descriptor);
            continue;
        }
        std::optional<std::string> compact = convertedProgram(host, *program);
        if (!compact)
            continue;
        FPrograms.emplace(program, std::move(*compact));
        FDescriptors[object] = namingCompactProgram(*descriptor);
    }
}

bool TqzFontRewriter::Takes(const TqzPDFStreamObject& stream) const
{
    return FPrograms.count(&stream) > 0;
}

TqzRewrite TqzFontRewriter::Rewrite(TqzRewriteHost& host, const TqzPDFIndirectObject* /*object*/,
                                    const TqzPDFStreamObject& stream)
{
    const std::string& compact = FPrograms.at(&stream);
    TqzDecodedStream program{stream.Dictionary->Clone(), host.NewBuffer(), true};
    for (std::string_view key : kProgramEntries)
        program.Dictionary->Remove(key);
    program.Dictionary->SetValue("/Subtype", std::make_unique<TqzPDFNameObject>("/Type1C"));
    program.Data->Append(compact);
    FConverted.fetch_add(1);
    TqzRewrite rewrite;
    rewrite.Decoded = std::move(program);
    return rewrite;
}

const TqzPDFObject* TqzFontRewriter::ReplacementValue(const TqzPDFIndirectObject& object) const
{
    const auto found = FDescriptors.find(&object);
    return found != FDescriptors.end() ? found->second.get() : nullptr;
}
