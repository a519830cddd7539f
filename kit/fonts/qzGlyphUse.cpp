#include "qzGlyphUse.h"

#include "qzFontTables.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"

#include <array>
#include <bitset>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace qz {

namespace {

using TCodes = std::bitset<256>;

// A code's glyph name from a font dictionary's /Encoding: "" where the program's own encoding
// decides; nothing where it names a base encoding whose table this reader does not carry.
using TDictionaryEncoding = std::array<std::optional<std::string>, 256>;

const TqzPDFDictObject* dictionaryAt(const TqzPDFObjectStore& store, TqzPDFObject* value)
{
    return KindCast<TqzPDFDictObject>(store.Dereference(value));
}

std::string_view nameAt(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict, std::string_view key)
{
    const auto* name = KindCast<TqzPDFNameObject>(store.Dereference(dict.Lookup(key)));
    return name != nullptr ? std::string_view(name->Name) : std::string_view();
}

bool isSimpleFont(const TqzPDFObjectStore& store, const TqzPDFDictObject& font)
{
    const std::string_view subtype = nameAt(store, font, "/Subtype");
    return subtype == "/Type1" || subtype == "/MMType1" || subtype == "/TrueType";
}

// Every program a font dictionary draws with: its descriptor's, or its descendant fonts'.
std::vector<const TqzPDFStreamObject*> programsOf(const TqzPDFObjectStore& store, const TqzPDFDictObject& font)
{
    std::vector<const TqzPDFDictObject*> fonts{&font};
    if (const auto* descendants = KindCast<TqzPDFArrayObject>(store.Dereference(font.Lookup("/DescendantFonts"))))
        for (int32_t i = 0; i < descendants->Count(); ++i)
            if (const TqzPDFDictObject* descendant = dictionaryAt(store, descendants->Items(i)))
                fonts.push_back(descendant);
    std::vector<const TqzPDFStreamObject*> programs;
    for (const TqzPDFDictObject* each : fonts) {
        const TqzPDFDictObject* descriptor = dictionaryAt(store, each->Lookup("/FontDescriptor"));
        for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"})
            if (descriptor != nullptr)
                if (const auto* program = KindCast<TqzPDFStreamObject>(store.Dereference(descriptor->Lookup(key))))
                    programs.push_back(program);
    }
    return programs;
}

// baseDecides: the codes /Differences leaves get "" whatever the base encoding, which the caller
// reads itself (a TrueType font's codes reach its glyphs through Unicode, not names).
TDictionaryEncoding encodingOf(const TqzPDFObjectStore& store, const TqzPDFDictObject& font, bool baseDecides)
{
    TDictionaryEncoding names;
    auto setBase = [&](std::string_view base) {
        for (unsigned code = 0; code < 256; ++code) {
            if (base.empty() || baseDecides)
                names[code] = "";
            else if (base == "/StandardEncoding")
                names[code] = std::string(kStandardEncoding[code]);
            else
                names[code].reset();
        }
    };
    TqzPDFObject* entry = store.Dereference(font.Lookup("/Encoding"));
    if (const auto* name = KindCast<TqzPDFNameObject>(entry)) {
        setBase(name->Name);
        return names;
    }
    const auto* dict = KindCast<TqzPDFDictObject>(entry);
    setBase(dict != nullptr ? nameAt(store, *dict, "/BaseEncoding") : std::string_view());
    const auto* differences =
        dict != nullptr ? KindCast<TqzPDFArrayObject>(store.Dereference(dict->Lookup("/Differences"))) : nullptr;
    int64_t code = -1;
    for (int32_t i = 0; differences != nullptr && i < differences->Count(); ++i) {
        TqzPDFObject* item = store.Dereference(differences->Items(i));
        if (const auto* number = KindCast<TqzPDFIntegerObject>(item)) {
            code = number->Value;
        } else if (const auto* glyph = KindCast<TqzPDFNameObject>(item); glyph != nullptr && code >= 0) {
            if (code < 256)
                names[static_cast<size_t>(code)] = glyph->Name.substr(1);
            ++code;
        }
    }
    return names;
}

// The font resource a /DA string selects with Tf: the name before the size.
std::string daFontName(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict)
{
    const auto* da = KindCast<TqzPDFStringObject>(store.Dereference(dict.Lookup("/DA")));
    if (da == nullptr)
        return {};
    const std::string text = da->Contents();
    const size_t tf = text.rfind("Tf");
    const size_t slash = text.rfind('/', tf);
    if (tf == std::string::npos || slash == std::string::npos)
        return {};
    const size_t end = text.find_first_of(" \t\r\n", slash);
    return text.substr(slash, end == std::string::npos ? std::string::npos : end - slash);
}

// The one descendant of a composite font whose /Encoding is an identity CMap, so that its codes
// are CIDs; nullptr for any other font.
const TqzPDFDictObject* identityDescendant(const TqzPDFObjectStore& store, const TqzPDFDictObject& font)
{
    const std::string_view cmap = nameAt(store, font, "/Encoding");
    const auto* descendants = KindCast<TqzPDFArrayObject>(store.Dereference(font.Lookup("/DescendantFonts")));
    if (nameAt(store, font, "/Subtype") != "/Type0" || (cmap != "/Identity-H" && cmap != "/Identity-V")
        || descendants == nullptr || descendants->Count() != 1)
        return nullptr;
    return dictionaryAt(store, descendants->Items(0));
}

// How a font dictionary's TrueType program is addressed; nothing for another kind of font, or
// one whose codes this reader cannot follow to glyphs (a CMap other than the identity).
std::optional<TqzTrueTypeAddressing> trueTypeAddressing(const TqzPDFObjectStore& store, const TqzPDFDictObject& font)
{
    const std::string_view subtype = nameAt(store, font, "/Subtype");
    if (subtype == "/TrueType") {
        TqzTrueTypeAddressing simple;
        const TqzPDFDictObject* descriptor = dictionaryAt(store, font.Lookup("/FontDescriptor"));
        const std::optional<double> flags =
            descriptor != nullptr ? NumberOf(store, descriptor->Lookup("/Flags")) : std::nullopt;
        constexpr unsigned kSymbolicFlag = 1u << 2;
        simple.Symbolic = flags && (static_cast<unsigned>(*flags) & kSymbolicFlag) != 0;
        TqzPDFObject* encoding = store.Dereference(font.Lookup("/Encoding"));
        if (KindCast<TqzPDFNameObject>(encoding) != nullptr)
            simple.BaseEncoding = nameAt(store, font, "/Encoding");
        else if (const auto* dict = KindCast<TqzPDFDictObject>(encoding))
            simple.BaseEncoding = nameAt(store, *dict, "/BaseEncoding");
        return simple;
    }
    const TqzPDFDictObject* descendant = identityDescendant(store, font);
    if (descendant == nullptr || nameAt(store, *descendant, "/Subtype") != "/CIDFontType2")
        return std::nullopt;
    TqzTrueTypeAddressing composite;
    composite.ByCid = true;
    TqzPDFObject* map = store.Dereference(descendant->Lookup("/CIDToGIDMap"));
    if (map == nullptr || nameAt(store, *descendant, "/CIDToGIDMap") == "/Identity")
        return composite;
    composite.CidToGidMap = KindCast<TqzPDFStreamObject>(map);
    if (composite.CidToGidMap == nullptr)
        return std::nullopt;
    return composite;
}

// Whether font is a composite font whose codes are the CIDs of a /CIDFontType0 descendant.
bool showsCidsOfCff(const TqzPDFObjectStore& store, const TqzPDFDictObject& font)
{
    const TqzPDFDictObject* descendant = identityDescendant(store, font);
    return descendant != nullptr && nameAt(store, *descendant, "/Subtype") == "/CIDFontType0";
}

bool isDescendantFont(const TqzPDFObjectStore& store, const TqzPDFDictObject& font)
{
    const std::string_view subtype = nameAt(store, font, "/Subtype");
    return subtype == "/CIDFontType0" || subtype == "/CIDFontType2";
}

bool isComposite(const TqzPDFObjectStore& store, const TqzPDFDictObject& font)
{
    return nameAt(store, font, "/Subtype") == "/Type0";
}

class GlyphVisitor final : public TContentVisitor {
public:
    explicit GlyphVisitor(const TqzPDFObjectStore& store) : FStore(store) {}

    void ShowText(const TDrawState& state, std::string_view bytes) override
    {
        if (state.Font == nullptr)
            return;
        const auto [composite, first] = FComposite.try_emplace(state.Font, false);
        if (first)
            composite->second = isComposite(FStore, *state.Font);
        if (composite->second) {
            // Codes of two bytes, which the fonts whose uses are followed have.
            std::vector<bool>& codes = ShownCids[state.Font];
            codes.resize(kCidCount);
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                codes[static_cast<unsigned char>(bytes[i]) * 256u + static_cast<unsigned char>(bytes[i + 1])] = true;
            return;
        }
        TCodes& codes = Shown[state.Font];
        for (const char byte : bytes)
            codes.set(static_cast<unsigned char>(byte));
    }

    void UseUnknown(const TqzPDFIndirectObject& object) override
    {
        if (const auto* stream = KindCast<TqzPDFStreamObject>(object.Value.get()))
            Unknown.insert(stream);
    }

    static constexpr size_t kCidCount = 65536;
    std::unordered_map<const TqzPDFDictObject*, TCodes> Shown;
    std::unordered_map<const TqzPDFDictObject*, std::vector<bool>> ShownCids;
    std::unordered_set<const TqzPDFStreamObject*> Unknown;

private:
    const TqzPDFObjectStore& FStore;
    std::unordered_map<const TqzPDFDictObject*, bool> FComposite;
};

// What the document's objects say of fonts outside content: every font dictionary, and the
// fonts that interactive forms name, whose text a viewer may lay out anew.
struct FontDictionaries {
    std::vector<const TqzPDFDictObject*> Fonts;
    std::vector<const TqzPDFDictObject*> FormFonts;
};

void addFormFonts(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict, FontDictionaries& found)
{
    auto fontsIn = [&](const TqzPDFDictObject* resources) {
        return resources != nullptr ? dictionaryAt(store, resources->Lookup("/Font")) : nullptr;
    };
    if (const TqzPDFDictObject* fonts = fontsIn(dictionaryAt(store, dict.Lookup("/DR"))))
        for (int32_t i = 0; i < fonts->Count(); ++i)
            if (const TqzPDFDictObject* font = dictionaryAt(store, fonts->Values(i)))
                found.FormFonts.push_back(font);
    const std::string name = daFontName(store, dict);
    if (name.empty())
        return;
    // The appearances drawn from /DA name its font in their own resources.
    const TqzPDFDictObject* appearances = dictionaryAt(store, dict.Lookup("/AP"));
    for (int32_t i = 0; appearances != nullptr && i < appearances->Count(); ++i) {
        std::vector<TqzPDFObject*> forms{appearances->Values(i)};
        if (const TqzPDFDictObject* states = dictionaryAt(store, appearances->Values(i))) {
            forms.clear();
            for (int32_t s = 0; s < states->Count(); ++s)
                forms.push_back(states->Values(s));
        }
        for (TqzPDFObject* form : forms) {
            const auto* stream = KindCast<TqzPDFStreamObject>(store.Dereference(form));
            const TqzPDFDictObject* fonts =
                stream != nullptr && stream->Dictionary ? fontsIn(dictionaryAt(store, stream->Dictionary->Lookup("/Resources"))) : nullptr;
            if (const TqzPDFDictObject* font = fonts != nullptr ? dictionaryAt(store, fonts->Lookup(name)) : nullptr)
                found.FormFonts.push_back(font);
        }
    }
}

// Every dictionary held in the objects and the form, direct ones included (references are not
// followed: the object they name is visited on its own).
FontDictionaries findFontDictionaries(const TqzPDFObjectStore& store, const TqzPDFObject* form)
{
    FontDictionaries found;
    std::vector<const TqzPDFObject*> pending{form};
    for (int32_t i = 0; i < store.Count(); ++i)
        pending.push_back(store.Items(i)->Value.get());
    while (!pending.empty()) {
        const TqzPDFObject* item = pending.back();
        pending.pop_back();
        if (const auto* stream = KindCast<TqzPDFStreamObject>(item)) {
            pending.push_back(stream->Dictionary.get());
        } else if (const auto* dict = KindCast<TqzPDFDictObject>(item)) {
            if (dict->Lookup("/FontDescriptor") != nullptr || dict->Lookup("/DescendantFonts") != nullptr)
                found.Fonts.push_back(dict);
            if (dict->Lookup("/DR") != nullptr || dict->Lookup("/DA") != nullptr)
                addFormFonts(store, *dict, found);
            for (int32_t k = 0; k < dict->Count(); ++k)
                pending.push_back(dict->Values(k));
        } else if (const auto* array = KindCast<TqzPDFArrayObject>(item)) {
            for (int32_t k = 0; k < array->Count(); ++k)
                pending.push_back(array->Items(k));
        }
    }
    return found;
}

// The codes font shows: CIDs for a composite font, else bytes with the names its /Encoding gives;
// nothing when the font is not one whose uses are followed, no walked text uses it, or a shown
// code's glyph name is not known.
std::optional<TqzShownCodes> codesShown(const TqzPDFObjectStore& store, const GlyphVisitor& visitor,
                                        const TqzPDFDictObject& font, bool trueType, bool cidKeyed)
{
    TqzShownCodes codes;
    if (const auto cids = visitor.ShownCids.find(&font); cids != visitor.ShownCids.end()) {
        if (!trueType && !cidKeyed)
            return std::nullopt;
        for (unsigned cid = 0; cid < cids->second.size(); ++cid)
            if (cids->second[cid])
                codes.emplace(cid, "");
        return codes;
    }
    const auto shown = visitor.Shown.find(&font);
    if (shown == visitor.Shown.end() || !isSimpleFont(store, font))
        return std::nullopt;
    const TDictionaryEncoding encoding = encodingOf(store, font, trueType);
    for (unsigned code = 0; code < 256; ++code) {
        if (!shown->second.test(code))
            continue;
        if (!encoding[code])
            return std::nullopt;
        codes.emplace(code, *encoding[code]);
    }
    return codes;
}

}  // namespace

TqzGlyphUses FindGlyphUses(const TqzPDFObjectStore& store, const std::vector<TqzPDFIndirectObject*>& pages,
                           const TqzPDFObject* form, const TContentWalkLimits& limits)
{
    GlyphVisitor visitor(store);
    if (!WalkContent(store, pages, visitor, limits))
        return {};
    const FontDictionaries dictionaries = findFontDictionaries(store, form);
    TqzGlyphUses uses;
    std::unordered_set<const TqzPDFStreamObject*> keepWhole = std::move(visitor.Unknown);
    for (const TqzPDFDictObject* font : dictionaries.Fonts) {
        // A composite font's descendant draws the text its parent shows; text shown in it
        // directly is not followed.
        if (isDescendantFont(store, *font) && !visitor.Shown.count(font) && !visitor.ShownCids.count(font))
            continue;
        const std::optional<TqzTrueTypeAddressing> addressing = trueTypeAddressing(store, *font);
        const bool cidKeyed = showsCidsOfCff(store, *font);
        const std::optional<TqzShownCodes> codes = codesShown(store, visitor, *font, addressing.has_value(), cidKeyed);
        for (const TqzPDFStreamObject* program : programsOf(store, *font)) {
            const auto [use, first] = uses.try_emplace(program);
            // Codes shown through fonts that reach glyphs in different ways cannot be joined.
            if (!codes || (!first && (use->second.TrueType != addressing || use->second.CidKeyed != cidKeyed))) {
                keepWhole.insert(program);
                continue;
            }
            use->second.TrueType = addressing;
            use->second.CidKeyed = cidKeyed;
            use->second.Codes.insert(codes->begin(), codes->end());
        }
    }
    for (const TqzPDFDictObject* font : dictionaries.FormFonts)
        for (const TqzPDFStreamObject* program : programsOf(store, *font))
            keepWhole.insert(program);
    for (const TqzPDFStreamObject* program : keepWhole)
        uses.erase(program);
    return uses;
}

std::set<std::string, std::less<>> GlyphsShown(const TqzShownCodes& codes, const TqzFontEncoding& builtIn)
{
    std::set<std::string, std::less<>> names;
    for (const auto& [code, name] : codes) {
        names.emplace(builtIn.NameOf(code));
        if (!name.empty())
            names.insert(name);
    }
    return names;
}

}  // namespace qz
