/*
 * Interprets the content of pages and tells a TContentVisitor which images are drawn and which
 * strings are shown, with the matrix and font in force. WalkContent gives the pages to one
 * ContentWalker, whose run reads a stream's operators and is entered again for forms, patterns,
 * soft masks, Type 3 glyphs and annotation appearances. Where content cannot be interpreted, the
 * objects its resources reach are reported through UseUnknown instead. The token count and the
 * sets of visited objects last for the whole walk, so pages share one budget, and passing it ends
 * the walk.
 */
#include "qzContentWalk.h"

#include "Exception.h"
#include "NumberText.h"
#include "qzGeneralFilters.h"
#include "qzPDFObjects.h"
#include "qzPDFParsers.h"
#include "qzPDFTypes.h"
#include "qzUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace qz {

// The value is dereferenced first, so a number held in an object of its own counts like one
// written in place. Anything but an integer or a real gives nullopt.
std::optional<double> NumberOf(const TqzPDFObjectStore& store, TqzPDFObject* value)
{
    TqzPDFObject* number = store.Dereference(value);
    if (const auto* integer = KindCast<TqzPDFIntegerObject>(number))
        return integer->Value;
    if (const auto* real = KindCast<TqzPDFRealObject>(number))
        return real->Value;
    return std::nullopt;
}

// Points are row vectors, so m * n applies m first and n second. With m scaling by 2 and n moving
// by 10 along x, the point x = 3 goes to 6 and then to 16. Swapping the operands changes the
// result.
TMatrix operator*(const TMatrix& m, const TMatrix& n)
{
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

// By default nothing is reported as unfollowed; a visitor that needs other kinds of resource
// accounted for returns them here, and enterResources marks what they reach.
std::vector<const TqzPDFObject*> TContentVisitor::UnfollowedResources(const TqzPDFDictObject& /*resources*/)
{
    return {};
}

void TContentVisitor::DrawImage(const TqzPDFIndirectObject& /*image*/, const TqzPDFDictObject& /*dict*/,
                                const TDrawState& /*state*/)
{
}

void TContentVisitor::ShowText(const TDrawState& /*state*/, std::string_view /*bytes*/) {}

void TContentVisitor::UseUnknown(const TqzPDFIndirectObject& /*object*/) {}

namespace {

// The walk as a whole has run out of its token budget.
class EWalkBudget : public Exception {
public:
    // A type of its own lets handlers tell an exhausted budget from malformed content. As it
    // derives from Exception, its handler has to stand before the general one wherever both are
    // caught.
    EWalkBudget() : Exception("The content walk passed its limit of work") {}
};


// A matrix entry (/Matrix of a form), or the identity when absent; nullopt when malformed.
std::optional<TMatrix> matrixOf(const TqzPDFObjectStore& store, TqzPDFObject* value)
{
    auto* array = KindCast<TqzPDFArrayObject>(store.Dereference(value));
    // Only a missing entry means the identity. A value that is present but is not an array is
    // malformed, and callers then mark resources unknown rather than draw with a guessed matrix.
    if (array == nullptr)
        return value == nullptr ? std::optional<TMatrix>(TMatrix{}) : std::nullopt;
    double m[6];
    if (array->Count() != 6)
        return std::nullopt;
    for (int32_t i = 0; i < 6; ++i) {
        const std::optional<double> item = NumberOf(store, array->Items(i));
        if (!item || !std::isfinite(*item))
            return std::nullopt;
        m[i] = *item;
    }
    return TMatrix{m[0], m[1], m[2], m[3], m[4], m[5]};
}

bool hasName(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict, std::string_view key,
             std::string_view name)
{
    const auto* value = KindCast<TqzPDFNameObject>(store.Dereference(dict.Lookup(key)));
    return value != nullptr && value->Name == name;
}

// A first test only: a token that starts like this but does not parse as a number is handled as an
// operator in run.
bool isNumberStart(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// Holds the state of one walk over all pages. The store, the limits and the visitor are kept by
// reference and have to outlive it.
class ContentWalker {
public:
    ContentWalker(const TqzPDFObjectStore& store, const TContentWalkLimits& limits, TContentVisitor& visitor)
        : FStore(store), FLimits(limits), FVisitor(visitor)
    {
    }

    void WalkPage(const TqzPDFDictObject& page)
    {
        const TqzPDFDictObject* resources = dictionaryAt(page.Lookup("/Resources"));
        TDrawState userSpace;
        // A user unit of 2 starts the page with the matrix 2 0 0 2 0 0, so everything drawn is
        // twice as large. A missing, zero or negative unit leaves the initial state as it is.
        if (const std::optional<double> unit = NumberOf(FStore, page.Lookup("/UserUnit")); unit && *unit > 0)
            userSpace.CTM = TMatrix{*unit, 0, 0, *unit, 0, 0};
        try {
            std::string content;
            TqzPDFObject* contents = FStore.Dereference(page.Lookup("/Contents"));
            if (auto* list = KindCast<TqzPDFArrayObject>(contents)) {
                // The parts of an array form one stream: graphics state and operands carry over
                // from one to the next. The line break keeps tokens at a seam apart, as "Q"
                // followed by "q" would otherwise read as "Qq".
                for (int32_t i = 0; i < list->Count(); ++i) {
                    content += decodedContent(list->Items(i));
                    content += '\n';
                }
            } else if (contents != nullptr && !contents->IsNull()) {
                content = decodedContent(page.Lookup("/Contents"));
            }
            run(content, resources, userSpace, 0);
        } catch (const EWalkBudget&) {
            throw;
        } catch (const Exception&) {
            // What the visitor was told before the failure stands; everything the page's resources
            // reach is marked as well, since the rest of the content might have used it.
            markUnknown(resources);
        }
        // A separate try, so that a page whose content is malformed still has its annotations
        // walked.
        try {
            walkAnnotations(page, userSpace);
        } catch (const EWalkBudget&) {
            throw;
        } catch (const Exception&) {
            markUnknown(page.Lookup("/Annots"));
        }
    }

private:
    const TqzPDFDictObject* dictionaryAt(TqzPDFObject* value) const
    {
        return KindCast<TqzPDFDictObject>(FStore.Dereference(value));
    }

    const TqzPDFDictObject* resourceNamed(const TqzPDFDictObject* resources, std::string_view kind,
                                          const std::string& name) const
    {
        const TqzPDFDictObject* entries = resources != nullptr ? dictionaryAt(resources->Lookup(kind)) : nullptr;
        return entries != nullptr ? dictionaryAt(entries->Lookup(name)) : nullptr;
    }

    std::string decodedContent(TqzPDFObject* value)
    {
        // Throwing, rather than returning empty text, makes the caller mark the resources unknown
        // instead of taking the content as drawing nothing.
        const auto* stream = KindCast<TqzPDFStreamObject>(FStore.Dereference(value));
        if (stream == nullptr)
            throw Exception("A content stream is not a stream");
        return decodedStream(*stream);
    }

    std::string decodedStream(const TqzPDFStreamObject& stream)
    {
        // A stream without a dictionary or data counts as empty, not as malformed.
        if (!stream.Dictionary || !stream.Data)
            return {};
        TFilteredData decoded =
            DecodeGeneralFilters(FStore, *stream.Dictionary, stream.Data->View(), FLimits.MaxContentBytes);
        // Bytes still under an image filter are not operators and cannot be interpreted.
        if (!decoded.ImageFilter.empty())
            throw Exception("A content stream is encoded as an image");
        return std::move(decoded.Data);
    }

    // Counts operands, operators, inline image entries and marked objects alike. With a limit of
    // 1000 the thousandth passes and the next one throws.
    void countToken()
    {
        if (++FTokens > FLimits.MaxTokens)
            throw EWalkBudget();
    }

    // Interprets one content stream; malformed content raises Exception.
    void run(const std::string& content, const TqzPDFDictObject* resources, TDrawState state, int depth)
    {
        // Patterns and soft masks of these resources are walked before the stream's own operators.
        // The state is a copy, so what a form changes never reaches the stream that drew it.
        enterResources(resources, depth);
        TMemoryStream source(content);
        TqzPDFStreamReader reader(0, &source);
        // Local to this stream, so a surplus Q inside a form cannot undo a q of its caller.
        std::vector<TDrawState> saved;
        double operands[6] = {};
        int numbers = 0;
        std::string name;
        std::unique_ptr<TqzPDFObject> operand;  // the last string or array
        // Resets the count but not the operands array; numbers is therefore what tells whether the
        // six values belong to the current operator.
        auto clearOperands = [&] {
            numbers = 0;
            name.clear();
            operand.reset();
        };
        for (;;) {
            reader.SkipWhitespace();
            if (reader.AtEnd())
                break;
            countToken();
            const char c = static_cast<char>(reader.PeekByte());
            // Operands continue the loop and so skip clearOperands at its end; they pile up until
            // an operator uses them. Only the last name is kept, which is enough for Tf, gs and
            // Do.
            if (c == '/') {
                name = reader.ReadName()->Name;
                continue;
            }
            if (c == '(' || c == '<' || c == '[') {
                operand = reader.ReadObject();
                if (!operand)
                    throw Exception("Malformed operand in a content stream");
                continue;
            }
            const std::string token = reader.ReadToken();
            double value = 0;
            if (isNumberStart(c) && TryStrToFloat(token, value)) {
                // Only the last six numbers matter (cm's operands).
                std::copy(operands + 1, operands + 6, operands);
                // The window has moved one place to the left, so the newest number goes last.
                // After "9 1 0 0 1 5 7" the array holds 1 0 0 1 5 7 and numbers is 7.
                operands[5] = value;
                ++numbers;
                continue;
            }
            if (token == "q") {
                saved.push_back(state);
            } else if (token == "Q") {
                // A Q without its q is ignored rather than treated as malformed.
                if (!saved.empty()) {
                    state = saved.back();
                    saved.pop_back();
                }
            } else if (token == "cm") {
                // A wrong matrix would misplace all that follows, so the stream is given up here
                // and its resources become unknown.
                if (numbers < 6 || !std::all_of(operands, operands + 6, [](double v) { return std::isfinite(v); }))
                    throw Exception("cm without its six numbers");
                // The new matrix goes on the left, as it applies before the current one. Under a
                // scale of 2, "1 0 0 1 10 0 cm" moves the origin to 20, not 10.
                state.CTM = TMatrix{operands[0], operands[1], operands[2], operands[3], operands[4], operands[5]} * state.CTM;
            } else if (token == "Tf") {
                // A name the resources do not have sets the font to null; the previous font does
                // not stay in force. The size is not tracked.
                if (!name.empty())
                    setFont(state, resourceNamed(resources, "/Font", name), resources, depth);
            } else if (token == "gs") {
                if (const TqzPDFDictObject* parameters = resourceNamed(resources, "/ExtGState", name))
                    setGraphicsStateFont(state, *parameters, resources, depth);
            } else if (token == "Tj" || token == "'" || token == "\"" || token == "TJ") {
                // Only the string or array matters here. The two numbers before the double-quote
                // operator are spacing, and text positions are not followed.
                showText(state, operand.get());
            } else if (token == "Do") {
                if (!name.empty())
                    drawXObject(name, resources, state, depth);
            } else if (token == "BI") {
                // The image's raw data has to be stepped over, or its bytes would be read as
                // tokens.
                skipInlineImage(reader);
            }
            // Operators not handled above land here too, so their operands cannot leak into the
            // next operator.
            clearOperands();
        }
    }

    void showText(const TDrawState& state, const TqzPDFObject* operand)
    {
        if (const auto* string = KindCast<TqzPDFStringObject>(operand)) {
            FVisitor.ShowText(state, stringBytes(*string));
        } else if (const auto* array = KindCast<TqzPDFArrayObject>(operand)) {
            // Each string of a TJ array is a call of its own and the numbers between are dropped:
            // [(A) -120 (B)] gives two calls.
            for (int32_t i = 0; i < array->Count(); ++i)
                if (const auto* item = KindCast<TqzPDFStringObject>(array->Items(i)))
                    FVisitor.ShowText(state, stringBytes(*item));
        }
    }

    // Visitors get character codes rather than syntax: <41> and (A) both arrive as the single byte
    // 0x41.
    static std::string stringBytes(const TqzPDFStringObject& string)
    {
        return string.IsHex ? HexToBytes(string.Contents()) : UnescapeString(string.Contents());
    }

    // Selecting a Type 3 font is enough to have its glyphs walked, even if no text follows. A null
    // font is stored as it is.
    void setFont(TDrawState& state, const TqzPDFDictObject* font, const TqzPDFDictObject* resources, int depth)
    {
        state.Font = font;
        if (font != nullptr && hasName(FStore, *font, "/Subtype", "/Type3"))
            walkType3Glyphs(*font, resources, depth);
    }

    // A /Font entry of graphics state parameters is [font size].
    void setGraphicsStateFont(TDrawState& state, const TqzPDFDictObject& parameters,
                              const TqzPDFDictObject* resources, int depth)
    {
        // Parameters without a usable /Font leave the current font in place, unlike a Tf whose
        // name is not found.
        const auto* entry = KindCast<TqzPDFArrayObject>(FStore.Dereference(parameters.Lookup("/Font")));
        if (entry != nullptr && entry->Count() >= 1)
            setFont(state, dictionaryAt(entry->Items(0)), resources, depth);
    }

    // Every glyph procedure of a Type 3 font, once: which of them a string draws is the font
    // client's to work out, and they may draw images and text of their own.
    void walkType3Glyphs(const TqzPDFDictObject& font, const TqzPDFDictObject* parentResources, int depth)
    {
        // The font is recorded before its glyphs are walked, so a glyph procedure that selects the
        // same font ends here instead of recursing.
        if (!FType3Walked.insert(&font).second)
            return;
        // A font without resources of its own uses those of the stream that selected it first,
        // since later selections return above.
        const TqzPDFDictObject* own = dictionaryAt(font.Lookup("/Resources"));
        const TqzPDFDictObject* resources = own != nullptr ? own : parentResources;
        const TqzPDFDictObject* procedures = dictionaryAt(font.Lookup("/CharProcs"));
        for (int32_t i = 0; procedures != nullptr && i < procedures->Count(); ++i)
            drawUnplacedForm(procedures->Values(i), resources, depth + 1);
    }

    // From after "BI" to after "EI": the image's entries, then its data, whose length is known
    // for unfiltered data and otherwise found as "EI" standing alone.
    void skipInlineImage(TqzPDFStreamReader& reader)
    {
        // Width, height and components start at values that mean "not given". The length is
        // computed only when all the figures are above zero.
        double width = -1, height = -1, bits = 8, components = 0;
        bool filtered = false;
        for (;;) {
            reader.SkipWhitespace();
            countToken();
            if (reader.AtEnd())
                throw Exception("An inline image without data");
            // The position is taken before the token is read, since the data is placed from it:
            // with "ID" at 100, its two letters and one whitespace byte put the data at 103.
            const int64_t at = reader.Position();
            if (reader.PeekByte() != '/') {
                if (reader.ReadToken() != "ID")
                    throw Exception("Malformed inline image");
                // One whitespace byte follows "ID"; the data starts behind it.
                reader.SetPosition(at + 3);
                break;
            }
            const std::string key = reader.ReadName()->Name;
            reader.SkipWhitespace();
            if (reader.AtEnd())
                throw Exception("An inline image without data");
            std::unique_ptr<TqzPDFObject> value;
            std::string token;
            const char c = static_cast<char>(reader.PeekByte());
            if (c == '/' || c == '(' || c == '<' || c == '[')
                value = reader.ReadObject();
            else
                token = reader.ReadToken();
            double number = -1;
            TryStrToFloat(token, number);
            const auto* valueName = KindCast<TqzPDFNameObject>(value.get());
            if (key == "/W" || key == "/Width") {
                width = number;
            } else if (key == "/H" || key == "/Height") {
                height = number;
            } else if (key == "/BPC" || key == "/BitsPerComponent") {
                bits = number;
            } else if (key == "/F" || key == "/Filter") {
                // An empty filter array means the data is unfiltered and its length can be
                // computed; any other value means it is filtered.
                filtered = !(value && value->IsArray() && KindCast<TqzPDFArrayObject>(value.get())->Count() == 0);
            } else if ((key == "/IM" || key == "/ImageMask") && token == "true") {
                // A mask has one bit per pixel and no colour space, so both figures are set here.
                components = 1;
                bits = 1;
            } else if (key == "/CS" || key == "/ColorSpace") {
                if (value && value->IsArray())
                    components = 1;  // an indexed space written in place
                else if (valueName != nullptr)
                    components = componentsOfName(valueName->Name);
            }
        }
        // Data is scanned in the raw bytes rather than by tokens, with start as an index into
        // them.
        const std::string_view bytes = reader.Bytes();
        const auto start = static_cast<size_t>(reader.Position());
        if (!filtered && width > 0 && height > 0 && bits > 0 && components > 0) {
            // Each row is padded to whole bytes. A mask 10 pixels wide and 4 high takes 2 bytes a
            // row, 8 in all, not the 5 that 40 bits would need. The figure stays a double until it
            // has been compared, so a huge product is turned away before the cast.
            const double length = std::ceil(width * components * bits / 8) * height;
            if (length < static_cast<double>(bytes.size() - start)) {
                size_t end = start + static_cast<size_t>(length);
                while (end < bytes.size() && isWhite(bytes[end]))
                    ++end;
                // The computed length is trusted only if "EI" really follows it; if not, the
                // entries do not fit the data and the search below decides.
                if (bytes.substr(end, 2) == "EI" && (end + 2 == bytes.size() || isWhite(bytes[end + 2]) ||
                                                     bytes[end + 2] == '/' || bytes[end + 2] == '%')) {
                    reader.SetPosition(static_cast<int64_t>(end + 2));
                    return;
                }
            }
        }
        // "EI" can occur inside the data, so it counts only with whitespace before it and
        // whitespace or the end of the stream after it. The test end > start keeps the look back
        // within the data.
        for (size_t end = bytes.find("EI", start); end != std::string_view::npos; end = bytes.find("EI", end + 1)) {
            if (end > start && isWhite(bytes[end - 1]) && (end + 2 == bytes.size() || isWhite(bytes[end + 2]))) {
                reader.SetPosition(static_cast<int64_t>(end + 2));
                return;
            }
        }
        throw Exception("An inline image without its end");
    }

    // The abbreviations allowed in inline images and the full names give the same count.
    static double componentsOfName(std::string_view name)
    {
        if (name == "/G" || name == "/DeviceGray")
            return 1;
        if (name == "/RGB" || name == "/DeviceRGB")
            return 3;
        if (name == "/CMYK" || name == "/DeviceCMYK")
            return 4;
        return 0;  // a named resource: the length is found from "EI" instead
    }

    void drawXObject(const std::string& name, const TqzPDFDictObject* resources, const TDrawState& state, int depth)
    {
        const TqzPDFDictObject* xobjects = resources != nullptr ? dictionaryAt(resources->Lookup("/XObject")) : nullptr;
        if (xobjects == nullptr)
            return;
        TqzPDFObject* entry = xobjects->Lookup(name);
        // The visitor is handed the indirect object itself, so an entry that is not a reference is
        // passed over.
        TqzPDFIndirectObject* target = entry != nullptr && entry->IsIndirectReference() ? FStore.Find(entry) : nullptr;
        const auto* stream = target != nullptr ? KindCast<TqzPDFStreamObject>(FStore.Dereference(target)) : nullptr;
        if (stream == nullptr || !stream->Dictionary)
            return;
        if (hasName(FStore, *stream->Dictionary, "/Subtype", "/Image"))
            FVisitor.DrawImage(*target, *stream->Dictionary, state);
        else if (hasName(FStore, *stream->Dictionary, "/Subtype", "/Form"))
            drawForm(*target, *stream, resources, state, depth + 1);
    }

    // A form drawn in state: it inherits the graphics state, the text font included.
    void drawForm(const TqzPDFIndirectObject& form, const TqzPDFStreamObject& stream,
                  const TqzPDFDictObject* parentResources, TDrawState state, int depth)
    {
        // A form without its own /Resources borrows those of the stream that draws it.
        const TqzPDFDictObject* own = dictionaryAt(stream.Dictionary->Lookup("/Resources"));
        const TqzPDFDictObject* resources = own != nullptr ? own : parentResources;
        const std::optional<TMatrix> matrix = matrixOf(FStore, stream.Dictionary->Lookup("/Matrix"));
        // Compares with the forms now open, not with all those seen: a form may be drawn many
        // times in different places, but not inside itself.
        const bool drawing = std::find(FForms.begin(), FForms.end(), &form) != FForms.end();
        // A form that cannot be followed may still draw, so its resources are marked unknown
        // rather than ignored.
        if (!matrix || drawing || depth > FLimits.MaxFormDepth) {
            markUnknown(resources);
            return;
        }
        // The form's own matrix applies first, then the matrix in force where it is drawn.
        state.CTM = *matrix * state.CTM;
        FForms.push_back(&form);
        try {
            run(decodedStream(stream), resources, state, depth);
        } catch (const EWalkBudget&) {
            throw;
        } catch (const Exception&) {
            // The failure stays within this form: the stream that drew it goes on after its Do
            // operator.
            markUnknown(resources);
        }
        // Reached after success and after malformed content alike, which keeps FForms in step with
        // the nesting. Only an exhausted budget skips it, and that ends the walk.
        FForms.pop_back();
    }

    // A content stream drawn where the walk does not follow its placement (a pattern cell, a
    // soft mask, a Type 3 glyph), from a fresh graphics state.
    void drawUnplacedForm(TqzPDFObject* entry, const TqzPDFDictObject* parentResources, int depth)
    {
        TqzPDFIndirectObject* form = entry != nullptr && entry->IsIndirectReference() ? FStore.Find(entry) : nullptr;
        const auto* stream = form != nullptr ? KindCast<TqzPDFStreamObject>(FStore.Dereference(form)) : nullptr;
        if (stream == nullptr || !stream->Dictionary)
            return;
        TDrawState unplaced;
        // Tells the visitor that the CTM is no real placement on the page. The flag passes on to
        // forms drawn inside, as they inherit the state.
        unplaced.MatrixKnown = false;
        drawForm(*form, *stream, parentResources, unplaced, depth);
    }

    void walkAnnotations(const TqzPDFDictObject& page, const TDrawState& userSpace)
    {
        const auto* annotations = KindCast<TqzPDFArrayObject>(FStore.Dereference(page.Lookup("/Annots")));
        for (int32_t i = 0; annotations != nullptr && i < annotations->Count(); ++i) {
            const TqzPDFDictObject* annotation = dictionaryAt(annotations->Items(i));
            const TqzPDFDictObject* appearances =
                annotation != nullptr ? dictionaryAt(annotation->Lookup("/AP")) : nullptr;
            if (appearances == nullptr)
                continue;
            // The down and rollover appearances show too, while the pointer is over the annotation.
            for (const char* kind : {"/N", "/D", "/R"}) {
                TqzPDFObject* entry = appearances->Lookup(kind);
                // An appearance is either a stream or a dictionary with one stream per state, as
                // check boxes have. All states are drawn, since any of them may come to be shown.
                if (const TqzPDFDictObject* states = dictionaryAt(entry); states != nullptr) {
                    for (int32_t s = 0; s < states->Count(); ++s)
                        drawAppearance(states->Values(s), *annotation, userSpace);
                } else {
                    drawAppearance(entry, *annotation, userSpace);
                }
            }
        }
    }

    // An appearance is drawn with its bounding box, as its matrix places it, fitted to the
    // annotation's rectangle.
    void drawAppearance(TqzPDFObject* entry, const TqzPDFDictObject& annotation, const TDrawState& userSpace)
    {
        TqzPDFIndirectObject* form = entry != nullptr && entry->IsIndirectReference() ? FStore.Find(entry) : nullptr;
        const auto* stream = form != nullptr ? KindCast<TqzPDFStreamObject>(FStore.Dereference(form)) : nullptr;
        if (stream == nullptr || !stream->Dictionary)
            return;
        const std::optional<TMatrix> matrix = matrixOf(FStore, stream->Dictionary->Lookup("/Matrix"));
        const std::optional<std::array<double, 4>> box = rectangleOf(stream->Dictionary->Lookup("/BBox"));
        const std::optional<std::array<double, 4>> rect = rectangleOf(annotation.Lookup("/Rect"));
        if (!matrix || !box || !rect) {
            // Without a usable box, rectangle or matrix the scale cannot be worked out, so what
            // the appearance could draw is marked unknown.
            markUnknown(stream->Dictionary->Lookup("/Resources"));
            return;
        }
        // All four corners are transformed, as a rotation can make any of them the extreme one.
        // The box 0 0 10 20 under the matrix 0 1 -1 0 0 0 spans -20 to 0 across and 0 to 10 up.
        double left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
        for (const auto& [x, y] : {std::pair{(*box)[0], (*box)[1]}, std::pair{(*box)[2], (*box)[1]},
                                   std::pair{(*box)[0], (*box)[3]}, std::pair{(*box)[2], (*box)[3]}}) {
            const double tx = x * matrix->a + y * matrix->c + matrix->e;
            const double ty = x * matrix->b + y * matrix->d + matrix->f;
            left = std::min(left, tx);
            right = std::max(right, tx);
            bottom = std::min(bottom, ty);
            top = std::max(top, ty);
        }
        // Also keeps the two divisions below from dividing by zero.
        if (right - left <= 0 || top - bottom <= 0)
            return;  // an empty box shows nothing
        // Continuing that example with the rectangle 100 100 140 120: sx is 40 / 20 = 2 and sy is
        // 20 / 10 = 2. The offset across is 100 + 40 = 140, which puts the left edge, -20, at 100
        // and the right edge, 0, at 140.
        const double sx = ((*rect)[2] - (*rect)[0]) / (right - left);
        const double sy = ((*rect)[3] - (*rect)[1]) / (top - bottom);
        TDrawState fitted = userSpace;
        // drawForm applies the appearance's own matrix: fit is what follows it.
        fitted.CTM = TMatrix{sx, 0, 0, sy, (*rect)[0] - left * sx, (*rect)[1] - bottom * sy} * userSpace.CTM;
        // No parent resources are passed, so an appearance without its own finds no fonts or
        // images. Depth 1 matches a form drawn straight from the page.
        drawForm(*form, *stream, nullptr, fitted, 1);
    }

    // A rectangle's corners ordered low to high, or nullopt when malformed.
    std::optional<std::array<double, 4>> rectangleOf(TqzPDFObject* value) const
    {
        const auto* array = KindCast<TqzPDFArrayObject>(FStore.Dereference(value));
        if (array == nullptr || array->Count() != 4)
            return std::nullopt;
        std::array<double, 4> r{};
        for (int32_t i = 0; i < 4; ++i) {
            const std::optional<double> item = NumberOf(FStore, array->Items(i));
            if (!item || !std::isfinite(*item))
                return std::nullopt;
            r[static_cast<size_t>(i)] = *item;
        }
        // Any two opposite corners may be given: 100 200 50 20 becomes 50 20 100 200, so the
        // widths drawAppearance takes from it are never negative.
        return std::array<double, 4>{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]),
                                     std::max(r[1], r[3])};
    }

    // Once per resource dictionary: what the visitor does not follow becomes unknown, and the
    // tiling patterns and soft masks it holds are walked, as they may be painted.
    void enterResources(const TqzPDFDictObject* resources, int depth)
    {
        // Recorded before anything is walked, so a pattern whose resources lead back to this
        // dictionary does not start over.
        if (resources == nullptr || !FResourcesSeen.insert(resources).second)
            return;
        for (const TqzPDFObject* value : FVisitor.UnfollowedResources(*resources))
            markUnknown(value);
        if (const TqzPDFDictObject* patterns = dictionaryAt(resources->Lookup("/Pattern"))) {
            for (int32_t i = 0; i < patterns->Count(); ++i) {
                // Only tiling patterns are streams; shading patterns are plain dictionaries with
                // no content to run. The unresolved entry is what gets passed on, because
                // drawUnplacedForm needs the reference.
                const auto* pattern = KindCast<TqzPDFStreamObject>(FStore.Dereference(patterns->Values(i)));
                if (pattern != nullptr && pattern->Dictionary)
                    drawUnplacedForm(patterns->Values(i), resources, depth + 1);
            }
        }
        if (const TqzPDFDictObject* states = dictionaryAt(resources->Lookup("/ExtGState"))) {
            for (int32_t i = 0; i < states->Count(); ++i) {
                const TqzPDFDictObject* parameters = dictionaryAt(states->Values(i));
                // A soft mask may also be the name /None, which is no dictionary and is skipped.
                // The form that paints the mask is its /G entry.
                const TqzPDFDictObject* mask = parameters != nullptr ? dictionaryAt(parameters->Lookup("/SMask")) : nullptr;
                if (mask != nullptr)
                    drawUnplacedForm(mask->Lookup("/G"), resources, depth + 1);
            }
        }
    }

    // Every indirect object that value reaches is of unknown use. Back links to pages and
    // parents are not followed; each object is visited once per walk.
    void markUnknown(const TqzPDFObject* value)
    {
        // A list of pending items replaces recursion, so deeply nested objects cannot exhaust the
        // call stack.
        std::vector<const TqzPDFObject*> pending{value};
        while (!pending.empty()) {
            const TqzPDFObject* item = pending.back();
            pending.pop_back();
            if (item == nullptr)
                continue;
            if (item->IsIndirectReference()) {
                const TqzPDFIndirectObject* target = FStore.Find(item);
                // This is what ends cycles: each cycle passes through a reference, and a target
                // already marked is not expanded again.
                if (target == nullptr || !FMarked.insert(target).second)
                    continue;
                // May throw while an Exception handler is calling markUnknown; the budget error
                // then leaves that handler and travels up to WalkContent.
                countToken();
                FVisitor.UseUnknown(*target);
                pending.push_back(target->Value.get());
            } else if (const auto* stream = KindCast<TqzPDFStreamObject>(item)) {
                pending.push_back(stream->Dictionary.get());
            } else if (const auto* dict = KindCast<TqzPDFDictObject>(item)) {
                for (int32_t i = 0; i < dict->Count(); ++i) {
                    const std::string& key = dict->Keys(i)->Name;
                    if (key != "/Parent" && key != "/P")
                        pending.push_back(dict->Values(i));
                }
            } else if (const auto* array = KindCast<TqzPDFArrayObject>(item)) {
                for (int32_t i = 0; i < array->Count(); ++i)
                    pending.push_back(array->Items(i));
            }
        }
    }

    const TqzPDFObjectStore& FStore;
    const TContentWalkLimits& FLimits;
    TContentVisitor& FVisitor;
    // Never reset between pages, so the limit holds for the document's walk as a whole.
    int64_t FTokens = 0;
    std::vector<const TqzPDFIndirectObject*> FForms;  // the forms being drawn, outermost first
    // The sets below hold addresses, so the store's objects must not be freed or replaced during a
    // walk.
    std::unordered_set<const TqzPDFObject*> FMarked;
    std::unordered_set<const TqzPDFDictObject*> FResourcesSeen;
    std::unordered_set<const TqzPDFDictObject*> FType3Walked;
};

}  // namespace

// Returns true when the walk stayed within its budget, even if some content was malformed and
// marked unknown. After false the visitor has seen only part of the pages, so the absence of a
// call says nothing about an object's use.
bool WalkContent(const TqzPDFObjectStore& store, const std::vector<TqzPDFIndirectObject*>& pages,
                 TContentVisitor& visitor, const TContentWalkLimits& limits)
{
    ContentWalker walker(store, limits, visitor);
    try {
        for (const TqzPDFIndirectObject* page : pages) {
            // A null page, or one whose value is not a dictionary, is skipped without affecting
            // the result.
            if (const auto* dict = page != nullptr ? KindCast<TqzPDFDictObject>(page->Value.get()) : nullptr)
                walker.WalkPage(*dict);
        }
    } catch (const EWalkBudget&) {
        return false;
    }
    return true;
}

}  // namespace qz
