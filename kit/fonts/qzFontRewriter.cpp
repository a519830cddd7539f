#include "qzFontRewriter.h"

#include "qzCffJoin.h"
#include "qzCffReader.h"
#include "qzCffSubset.h"
#include "qzFontConversion.h"
#include "qzGlyphUse.h"
#include "qzOpenTypeGlyphs.h"
#include "qzOpenTypeSubset.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzUtils.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::string_view kType1Program = "/FontFile";
constexpr std::string_view kTrueTypeProgram = "/FontFile2";
constexpr std::string_view kCompactProgram = "/FontFile3";
constexpr std::string_view kCidKeyedCff = "/CIDFontType0C";
constexpr std::array<std::string_view, 3> kProgramKeys = {kType1Program, kTrueTypeProgram, kCompactProgram};
// The lengths of a Type 1 program's parts, which a CFF program in its place does not have.
constexpr std::array<std::string_view, 3> kType1Lengths = {"/Length1", "/Length2", "/Length3"};

std::optional<size_t> lengthEntry(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict, std::string_view key)
{
    const auto* value = qz::KindCast<TqzPDFIntegerObject>(store.Dereference(dict.Lookup(key)));
    if (value == nullptr || value->Value < 0)
        return std::nullopt;
    return static_cast<size_t>(value->Value);
}

// The descriptors that fonts name: early pdfTeX wrote them without /Type.
std::unordered_set<const TqzPDFIndirectObject*> descriptorsOfFonts(const TqzPDFObjectStore& store)
{
    std::unordered_set<const TqzPDFIndirectObject*> found;
    for (int32_t i = 0; i < store.Count(); ++i)
        if (const auto* font = qz::KindCast<TqzPDFDictObject>(store.Items(i)->Value.get()))
            if (const TqzPDFObject* entry = font->Lookup("/FontDescriptor"); entry && entry->IsIndirectReference())
                found.insert(store.Find(entry));
    return found;
}

bool isFontDescriptor(const TqzPDFObjectStore& store, const TqzPDFIndirectObject& object,
                      const std::unordered_set<const TqzPDFIndirectObject*>& ofFonts)
{
    const auto* dict = qz::KindCast<TqzPDFDictObject>(object.Value.get());
    if (dict == nullptr)
        return false;
    const auto* type = qz::KindCast<TqzPDFNameObject>(store.Dereference(dict->Lookup("/Type")));
    return (type != nullptr && type->Name == "/FontDescriptor") || ofFonts.count(&object) > 0;
}

// A rewritten program and what its descriptor must say of it.
struct NewProgram {
    std::string CFF;
    bool FromType1 = false;
    // Whether CFF differs from the program read: a bare CFF program kept whole is still read, as
    // it may join the other subsets of its font.
    bool Changed = false;
    // The glyphs of a subset, besides .notdef; nothing when the program keeps every glyph.
    std::optional<std::vector<std::string>> GlyphNames;
};

// Whether a /CharSet already lists exactly names, in whatever order.
bool listsGlyphs(const TqzPDFObject* charSet, std::vector<std::string> names)
{
    const auto* text = qz::KindCast<TqzPDFStringObject>(charSet);
    if (text == nullptr || text->IsHex)
        return false;
    std::vector<std::string> listed;
    const std::string contents = text->Contents();
    for (size_t slash = contents.find('/'); slash != std::string::npos;) {
        const size_t next = contents.find('/', slash + 1);
        listed.push_back(contents.substr(slash + 1, next == std::string::npos ? next : next - slash - 1));
        slash = next;
    }
    std::sort(listed.begin(), listed.end());
    std::sort(names.begin(), names.end());
    return listed == names;
}

// The descriptor naming its new program: /FontFile renamed /FontFile3 for a converted one, in
// its place among the others, and /CharSet listing a subset's glyphs where it is given and did
// not list them already.
std::unique_ptr<TqzPDFDictObject> describing(const TqzPDFDictObject& descriptor, const NewProgram& program)
{
    auto renamed = std::make_unique<TqzPDFDictObject>();
    for (int32_t i = 0; i < descriptor.Count(); ++i) {
        const std::string& key = descriptor.Keys(i)->Name;
        if (key == "/CharSet" && program.GlyphNames && !listsGlyphs(descriptor.Values(i), *program.GlyphNames)) {
            std::string names;
            for (const std::string& name : *program.GlyphNames)
                names += "/" + name;
            renamed->AddValue(key, std::make_unique<TqzPDFStringObject>("(" + EscapeString(names) + ")"));
            continue;
        }
        renamed->AddValue(program.FromType1 && key == kType1Program ? kCompactProgram : std::string_view(key),
                          descriptor.Values(i)->Clone());
    }
    return renamed;
}

// The program's data decoded, or nothing when it cannot be.
std::optional<std::string> decodedProgram(TqzRewriteHost& host, const TqzPDFStreamObject& program)
{
    const std::optional<TqzDecodedStream> decoded = host.Decode(program);
    if (!decoded || (!decoded->Data && program.Dictionary->Lookup("/Filter") != nullptr))
        return std::nullopt;
    return std::string(decoded->Data ? decoded->Data->View() : program.Data->View());
}

// The CFF form of a Type 1 program, or nothing to keep it as it is.
std::optional<std::string> convertedProgram(TqzRewriteHost& host, const TqzPDFStreamObject& program)
{
    const TqzPDFObjectStore& store = host.Objects();
    const std::optional<size_t> cleartext = lengthEntry(store, *program.Dictionary, "/Length1");
    const std::optional<size_t> encrypted = lengthEntry(store, *program.Dictionary, "/Length2");
    if (!cleartext || !encrypted)
        return std::nullopt;
    const std::optional<std::string> data = decodedProgram(host, program);
    if (!data)
        return std::nullopt;
    TqzFontConversion conversion = ConvertType1ToCFF(*data, *cleartext, *encrypted);
    if (!conversion.Font)
        return std::nullopt;
    return std::move(conversion.Font->CFF);
}

bool hasSubtype(const TqzPDFObjectStore& store, const TqzPDFStreamObject& program, std::string_view name)
{
    const auto* subtype = qz::KindCast<TqzPDFNameObject>(store.Dereference(program.Dictionary->Lookup("/Subtype")));
    return subtype != nullptr && subtype->Name == name;
}

bool isBareCff(const TqzPDFObjectStore& store, const TqzPDFStreamObject& program)
{
    return hasSubtype(store, program, "/Type1C") || hasSubtype(store, program, kCidKeyedCff);
}

// The glyphs of font that the codes of use show: by name through the encodings, or for a
// CID-keyed font shown with CIDs, by CID. Nothing when the codes do not address its glyphs so.
std::optional<std::set<std::string, std::less<>>> glyphsShown(const qz::TqzCffFont& font, const qz::TqzProgramUse& use)
{
    if (use.TrueType || font.Values.Cid.has_value() != use.CidKeyed)
        return std::nullopt;
    if (!use.CidKeyed)
        return qz::GlyphsShown(use.Codes, font.Encoding);
    std::set<std::string, std::less<>> names;
    for (const auto& [cid, name] : use.Codes)
        names.insert(qz::CidGlyphName(cid));
    return names;
}

// The program's new form: a Type 1 program converted, and a CFF program cut down to the glyphs
// uses shows; nothing when it cannot be read.
std::optional<NewProgram> newProgram(TqzRewriteHost& host, const TqzPDFStreamObject& program, bool type1,
                                     const qz::TqzGlyphUses& uses)
{
    std::optional<std::string> cff = type1 ? convertedProgram(host, program) : decodedProgram(host, program);
    if (!cff)
        return std::nullopt;
    NewProgram made{std::move(*cff), type1, type1, std::nullopt};
    if (const auto use = uses.find(&program); use != uses.end()) {
        try {
            const qz::TqzCffFont font = qz::ReadCff(made.CFF);
            if (const std::optional<std::set<std::string, std::less<>>> shown = glyphsShown(font, use->second)) {
                qz::TqzCffSubset subset = qz::SubsetCff(font, *shown);
                if (subset.CFF.size() < made.CFF.size()) {
                    made.CFF = std::move(subset.CFF);
                    made.GlyphNames = std::move(subset.GlyphNames);
                    made.Changed = true;
                }
            }
        } catch (const EFontProgramError&) {
            // Not subset exactly: the program keeps every glyph.
        }
    }
    return made;
}

// The TrueType or OpenType program a descriptor names, by its entry: /FontFile2, or /FontFile3
// of /Subtype /OpenType.
TqzPDFObject* trueTypeProgramEntry(const TqzPDFObjectStore& store, const TqzPDFDictObject& descriptor)
{
    if (TqzPDFObject* entry = descriptor.Lookup(kTrueTypeProgram))
        return entry;
    TqzPDFObject* entry = descriptor.Lookup(kCompactProgram);
    const auto* program = qz::KindCast<TqzPDFStreamObject>(store.Dereference(entry));
    return program != nullptr && program->Dictionary && hasSubtype(store, *program, "/OpenType") ? entry : nullptr;
}

// A TrueType or OpenType program cut down to the glyphs uses shows, or nothing to keep it whole.
std::optional<std::string> trueTypeSubset(TqzRewriteHost& host, const TqzPDFStreamObject& program,
                                          const qz::TqzGlyphUses& uses)
{
    const auto use = uses.find(&program);
    if (use == uses.end() || !use->second.TrueType)
        return std::nullopt;
    const qz::TqzTrueTypeAddressing& addressing = *use->second.TrueType;
    const std::optional<std::string> data = decodedProgram(host, program);
    std::optional<std::string> cidToGidMap;
    if (addressing.CidToGidMap != nullptr && addressing.CidToGidMap->Dictionary && addressing.CidToGidMap->Data)
        cidToGidMap = decodedProgram(host, *addressing.CidToGidMap);
    if (!data || (addressing.CidToGidMap != nullptr && !cidToGidMap))
        return std::nullopt;
    try {
        const std::optional<std::set<unsigned>> glyphs =
            qz::GlyphsReached(*data, use->second.Codes, addressing, cidToGidMap.value_or(std::string()));
        if (!glyphs)
            return std::nullopt;
        std::string subset = qz::SubsetOpenType(
            *data, *glyphs, addressing.ByCid ? qz::TqzGlyphAccess::ByGlyphId : qz::TqzGlyphAccess::ThroughCmap);
        if (subset.size() < data->size())
            return subset;
    } catch (const EFontProgramError&) {
        // Not subset exactly: the program keeps every glyph.
    }
    return std::nullopt;
}

// stream with other data: its dictionary keeps its entries but for the filters.
TqzRewrite withData(TqzRewriteHost& host, const TqzPDFStreamObject& stream, std::string_view data)
{
    TqzDecodedStream decoded{stream.Dictionary->Clone(), host.NewBuffer(), true};
    decoded.Dictionary->Remove("/Filter");
    decoded.Dictionary->Remove("/DecodeParms");
    decoded.Data->Append(data);
    TqzRewrite rewrite;
    rewrite.Decoded = std::move(decoded);
    return rewrite;
}

// A /CIDSet of the CIDs of glyphNames and CID 0, a bit for each CID from the high bit of the
// first byte; nothing when a name is not a CID's.
std::optional<std::string> cidSetOf(const std::vector<std::string>& glyphNames)
{
    std::string bits(1, '\x80');
    for (const std::string& name : glyphNames) {
        const std::optional<unsigned> cid = qz::CidOfGlyphName(name);
        if (!cid)
            return std::nullopt;
        if (bits.size() <= *cid / 8)
            bits.resize(*cid / 8 + 1, '\0');
        bits[*cid / 8] = static_cast<char>(bits[*cid / 8] | (0x80 >> (*cid % 8)));
    }
    return bits;
}

}  // namespace

// A program given a new form, with its object.
struct TqzFontRewriter::MadeProgram {
    TqzPDFIndirectObject* Object = nullptr;
    std::optional<NewProgram> NewForm;
};

TqzFontRewriter::TqzFontRewriter() = default;
TqzFontRewriter::~TqzFontRewriter() = default;

void TqzFontRewriter::Prepare(TqzRewriteHost& host)
{
    FPrograms.clear();
    FDescriptors.clear();
    FJoined.clear();
    FTrueTypePrograms.clear();
    FCidSets.clear();
    const TqzPDFObjectStore& store = host.Objects();
    // The walk of every page's text is made once a program that may be subset is met.
    std::optional<qz::TqzGlyphUses> uses;
    auto glyphUses = [&]() -> const qz::TqzGlyphUses& {
        if (!uses)
            uses = qz::FindGlyphUses(store, host.PageObjects(), host.InteractiveForm());
        return *uses;
    };
    std::unordered_set<const TqzPDFStreamObject*> named;
    // The programs of their own objects that the save writes as another.
    std::unordered_set<const TqzPDFStreamObject*> writtenAsAnother;
    std::unordered_map<const TqzPDFStreamObject*, MadeProgram> made;
    std::vector<const TqzPDFStreamObject*> order;  // the programs made, as first met
    std::vector<std::pair<const TqzPDFIndirectObject*, const TqzPDFStreamObject*>> described;
    const std::unordered_set<const TqzPDFIndirectObject*> ofFonts = descriptorsOfFonts(store);
    for (int32_t i = 0; i < store.Count(); ++i) {
        const TqzPDFIndirectObject* object = store.Items(i);
        if (!isFontDescriptor(store, *object, ofFonts))
            continue;
        const auto* descriptor = static_cast<const TqzPDFDictObject*>(object->Value.get());
        for (std::string_view key : kProgramKeys)
            if (const auto* program = qz::KindCast<TqzPDFStreamObject>(store.Dereference(descriptor->Lookup(key)))) {
                named.insert(program);
                if (host.Duplicates().count(store.Find(descriptor->Lookup(key))) > 0)
                    writtenAsAnother.insert(program);
            }
        if (TqzPDFObject* entry = trueTypeProgramEntry(store, *descriptor)) {
            SubsetTrueType(host, entry, glyphUses);
            continue;
        }
        // A Type 1 program, unless a CFF one stands beside it, or a bare CFF one.
        const bool type1 = descriptor->Lookup(kCompactProgram) == nullptr;
        TqzPDFObject* entry = descriptor->Lookup(type1 ? kType1Program : kCompactProgram);
        // Only a program of its own object can be written in a new form.
        if (entry == nullptr || !entry->IsIndirectReference())
            continue;
        const auto* program = qz::KindCast<TqzPDFStreamObject>(store.Dereference(entry));
        if (program == nullptr || !program->Dictionary || !program->Data || (!type1 && !isBareCff(store, *program)))
            continue;
        auto [found, first] = made.try_emplace(program);
        if (first) {
            found->second = {store.Find(entry), newProgram(host, *program, type1, glyphUses())};
            // A program written as its duplicate is joined through that one.
            if (found->second.NewForm && found->second.Object != nullptr
                && host.Duplicates().count(found->second.Object) == 0)
                order.push_back(program);
        }
        if (found->second.NewForm)
            described.emplace_back(object, program);
    }
    const int32_t joinedAway = JoinSubsets(made, order);
    for (const auto& [object, program] : described) {
        const NewProgram& newForm = *made.at(program).NewForm;
        const auto* descriptor = qz::KindCast<TqzPDFDictObject>(object->Value.get());
        if (newForm.FromType1 || (newForm.GlyphNames && descriptor->Lookup("/CharSet") != nullptr))
            FDescriptors[object] = describing(*descriptor, newForm);
        // A CID-keyed program's descriptor lists its CIDs in a stream of its own.
        const auto* cidSet = qz::KindCast<TqzPDFStreamObject>(store.Dereference(descriptor->Lookup("/CIDSet")));
        if (newForm.GlyphNames && cidSet != nullptr && cidSet->Dictionary)
            if (std::optional<std::string> bits = cidSetOf(*newForm.GlyphNames))
                FCidSets[cidSet] = std::move(*bits);
    }
    for (auto& [program, kept] : made)
        if (kept.NewForm && kept.NewForm->Changed && (kept.Object == nullptr || !FJoined.count(kept.Object)))
            FPrograms.emplace(program, std::move(kept.NewForm->CFF));
    FProgramsNamed = static_cast<int32_t>(named.size());
    FProgramsOut = FProgramsNamed - static_cast<int32_t>(writtenAsAnother.size()) - joinedAway;
}

// A TrueType or OpenType program of its own object is written as its subset, where one is made.
void TqzFontRewriter::SubsetTrueType(TqzRewriteHost& host, TqzPDFObject* entry,
                                     const std::function<const qz::TqzGlyphUses&()>& uses)
{
    const auto* program = qz::KindCast<TqzPDFStreamObject>(host.Objects().Dereference(entry));
    if (!entry->IsIndirectReference() || program == nullptr || !program->Dictionary || !program->Data
        || FTrueTypePrograms.count(program) > 0)
        return;
    if (std::optional<std::string> subset = trueTypeSubset(host, *program, uses())) {
        FPrograms.emplace(program, std::move(*subset));
        FTrueTypePrograms.insert(program);
    }
}

// Programs of one font become one, written in the place of the first; the others are written
// as it. Answers how many programs are no longer written.
int32_t TqzFontRewriter::JoinSubsets(std::unordered_map<const TqzPDFStreamObject*, MadeProgram>& made,
                                     const std::vector<const TqzPDFStreamObject*>& order)
{
    qz::TqzCffJoiner joiner;
    std::vector<std::vector<const TqzPDFStreamObject*>> members;
    for (const TqzPDFStreamObject* program : order) {
        try {
            const size_t group = joiner.Add(qz::ReadCff(made.at(program).NewForm->CFF));
            members.resize(joiner.GroupCount());
            members[group].push_back(program);
        } catch (const EFontProgramError&) {
            // Not read back: the program stays on its own.
        }
    }
    int32_t joinedAway = 0;
    for (size_t group = 0; group < members.size(); ++group) {
        if (members[group].size() < 2)
            continue;
        std::vector<std::string> glyphNames;
        std::string joined;
        try {
            joined = joiner.Write(group, glyphNames);
        } catch (const EFontProgramError&) {
            continue;  // not joined exactly: each member keeps its own program
        }
        MadeProgram& first = made.at(members[group].front());
        for (const TqzPDFStreamObject* member : members[group]) {
            MadeProgram& program = made.at(member);
            program.NewForm->GlyphNames = glyphNames;
            if (&program != &first) {
                FJoined[program.Object] = first.Object;
                FBytesSaved.fetch_add(static_cast<int64_t>(member->Data->View().size()));
                ++joinedAway;
            }
        }
        first.NewForm->CFF = std::move(joined);
        first.NewForm->Changed = true;
    }
    return joinedAway;
}

bool TqzFontRewriter::Takes(const TqzPDFStreamObject& stream) const
{
    return FPrograms.count(&stream) > 0 || FCidSets.count(&stream) > 0;
}

TqzRewrite TqzFontRewriter::Rewrite(TqzRewriteHost& host, const TqzPDFIndirectObject* /*object*/,
                                    const TqzPDFStreamObject& stream)
{
    if (FTrueTypePrograms.count(&stream) > 0)
        return TrueTypeRewrite(host, stream);
    if (const auto cidSet = FCidSets.find(&stream); cidSet != FCidSets.end())
        return withData(host, stream, cidSet->second);
    TqzRewrite rewrite = withData(host, stream, FPrograms.at(&stream));
    TqzPDFDictObject& dictionary = *rewrite.Decoded->Dictionary;
    for (std::string_view key : kType1Lengths)
        dictionary.Remove(key);
    if (!hasSubtype(host.Objects(), stream, kCidKeyedCff))
        dictionary.SetValue("/Subtype", std::make_unique<TqzPDFNameObject>("/Type1C"));
    return rewrite;
}

// The subset in the program's place: its dictionary keeps its entries but for the filters, and
// /Length1 gives the new length.
TqzRewrite TqzFontRewriter::TrueTypeRewrite(TqzRewriteHost& host, const TqzPDFStreamObject& stream) const
{
    const std::string& subset = FPrograms.at(&stream);
    TqzRewrite rewrite = withData(host, stream, subset);
    TqzPDFDictObject& dictionary = *rewrite.Decoded->Dictionary;
    if (dictionary.Lookup("/Length1") != nullptr || dictionary.Lookup("/Subtype") == nullptr)
        dictionary.SetValue("/Length1", std::make_unique<TqzPDFIntegerObject>(static_cast<int64_t>(subset.size())));
    return rewrite;
}

const TqzPDFObject* TqzFontRewriter::ReplacementValue(const TqzPDFIndirectObject& object) const
{
    const auto found = FDescriptors.find(&object);
    return found != FDescriptors.end() ? found->second.get() : nullptr;
}

void TqzFontRewriter::Written(const TqzPDFStreamObject& stream, uint64_t bytes)
{
    const int64_t asRead = stream.Data ? static_cast<int64_t>(stream.Data->View().size()) : 0;
    FRewritten.fetch_add(1);
    FBytesSaved.fetch_add(asRead - static_cast<int64_t>(bytes));
}

qz::TFontSavings TqzFontRewriter::Savings() const
{
    return {FProgramsNamed, FProgramsOut, FRewritten.load(), FBytesSaved.load()};
}

TqzDuplicateObjects TqzFontRewriter::Joined() const
{
    return FJoined;
}
