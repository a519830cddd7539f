/*
 * Finds the lowest resolution, in pixels per inch, at which each image is drawn on the given
 * pages. It runs the content streams just far enough to follow the matrix and the objects drawn,
 * going down into forms, masks and annotation appearances. Uses that cannot be measured mark their
 * images unknown instead, and malformed content does the same for the images its resources reach,
 * after which the walk goes on. One walker serves all pages, so its work limit and its sets of
 * visited objects span the whole call; passing the limit discards the whole result.
 */
#include "qzContentWalk.h"

#include "Exception.h"
#include "NumberText.h"
#include "qzImageFilters.h"
#include "qzPDFObjects.h"
#include "qzPDFParsers.h"
#include "qzPDFTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace qz {

namespace {

constexpr double kPointsPerInch = 72;
// A use drawn smaller than this (in inches) shows nothing and asks for no pixels.
constexpr double kSmallestDrawnSize = 1e-6;

// A PDF matrix [a b c d e f]; points are rows, so m then n is m × n.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// The left matrix applies to a point first. Scaling by 2 and then moving by 10 leaves e at 10; the
// other way round the move is scaled too and e becomes 20.
Matrix operator*(const Matrix& m, const Matrix& n)
{
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

// The walk as a whole has run out of its token budget.
class EWalkBudget : public Exception {
public:
    // A type of its own lets the handlers that recover from malformed content pass this one on. It
    // derives from Exception, so it has to be caught ahead of it.
    EWalkBudget() : Exception("The content walk passed its limit of work") {}
};

// References are followed first. A value that is neither an integer nor a real gives nullopt,
// which callers treat apart from zero.
std::optional<double> numberOf(const TqzPDFObjectStore& store, TqzPDFObject* value)
{
    TqzPDFObject* number = store.Dereference(value);
    if (const auto* integer = KindCast<TqzPDFIntegerObject>(number))
        return integer->Value;
    if (const auto* real = KindCast<TqzPDFRealObject>(number))
        return real->Value;
    return std::nullopt;
}

// A matrix entry (/Matrix of a form), or the identity when absent; nullopt when malformed.
std::optional<Matrix> matrixOf(const TqzPDFObjectStore& store, TqzPDFObject* value)
{
    auto* array = KindCast<TqzPDFArrayObject>(store.Dereference(value));
    // Only a null pointer, meaning no entry at all, gives the identity. An entry that is there but
    // is not an array counts as malformed.
    if (array == nullptr)
        return value == nullptr ? std::optional<Matrix>(Matrix{}) : std::nullopt;
    double m[6];
    if (array->Count() != 6)
        return std::nullopt;
    for (int32_t i = 0; i < 6; ++i) {
        const std::optional<double> item = numberOf(store, array->Items(i));
        if (!item || !std::isfinite(*item))
            return std::nullopt;
        m[i] = *item;
    }
    return Matrix{m[0], m[1], m[2], m[3], m[4], m[5]};
}

bool hasName(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict, std::string_view key,
             std::string_view name)
{
    // Names and keys keep their leading slash, so callers pass "/Image", not "Image".
    const auto* value = KindCast<TqzPDFNameObject>(store.Dereference(dict.Lookup(key)));
    return value != nullptr && value->Name == name;
}

bool isNumberStart(char c)
{
    // A token that starts like this may still not be a number, so run also needs the conversion to
    // succeed.
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// Carries the walk's state across pages. It keeps references to the store, the limits and the
// result, which must all outlive it, and reports only through the result.
class ContentWalker {
public:
    ContentWalker(const TqzPDFObjectStore& store, const TContentWalkLimits& limits, TImageResolutions& result)
        : FStore(store), FLimits(limits), FResult(result)
    {
    }

    void WalkPage(const TqzPDFDictObject& page)
    {
        const TqzPDFDictObject* resources = dictionaryAt(page.Lookup("/Resources"));
        Matrix userSpace;
        // A /UserUnit of 2 makes each unit 1/36 inch, so an image drawn 72 units wide measures 2
        // inches. A missing, zero or negative value leaves the scale at 1.
        if (const std::optional<double> unit = numberOf(FStore, page.Lookup("/UserUnit")); unit && *unit > 0)
            userSpace = Matrix{*unit, 0, 0, *unit, 0, 0};
        try {
            std::string content;
            TqzPDFObject* contents = FStore.Dereference(page.Lookup("/Contents"));
            if (auto* list = KindCast<TqzPDFArrayObject>(contents)) {
                // The pieces run as one stream, because the graphics state carries over from one
                // to the next. The newline keeps the last token of one piece from joining the
                // first of the next: "q" and "Q" would otherwise read as "qQ".
                for (int32_t i = 0; i < list->Count(); ++i) {
                    content += decodedContent(list->Items(i));
                    content += '\n';
                }
            } else if (contents != nullptr && !contents->IsNull()) {
                content = decodedContent(page.Lookup("/Contents"));
            }
            run(content, resources, userSpace, 0);
        } catch (const EWalkBudget&) {
            // Running out of budget ends the whole walk, so it must not be taken for a fault of
            // this page.
            throw;
        } catch (const Exception&) {
            // Where the content broke off, later uses may have been missed, so resolutions found
            // so far cannot be relied on as the lowest.
            markImagesUnknown(resources);
        }
        // Walked in a separate try, so that malformed page content does not keep the annotations
        // from being measured.
        try {
            walkAnnotations(page, userSpace);
        } catch (const EWalkBudget&) {
            throw;
        } catch (const Exception&) {
            markImagesUnknown(page.Lookup("/Annots"));
        }
    }

private:
    const TqzPDFDictObject* dictionaryAt(TqzPDFObject* value) const
    {
        return KindCast<TqzPDFDictObject>(FStore.Dereference(value));
    }

    std::string decodedContent(TqzPDFObject* value)
    {
        const auto* stream = KindCast<TqzPDFStreamObject>(FStore.Dereference(value));
        if (stream == nullptr)
            throw Exception("A content stream is not a stream");
        return decodedStream(*stream);
    }

    std::string decodedStream(const TqzPDFStreamObject& stream)
    {
        // A stream without a dictionary or data counts as empty content, not as malformed.
        if (!stream.Dictionary || !stream.Data)
            return {};
        TFilteredData decoded =
            DecodeGeneralFilters(FStore, *stream.Dictionary, stream.Data->View(), FLimits.MaxContentBytes);
        // A filter named here means that the bytes are still image data and cannot be read as
        // operators.
        if (!decoded.ImageFilter.empty())
            throw Exception("A content stream is encoded as an image");
        return std::move(decoded.Data);
    }

    void countToken()
    {
        // The count is never reset between pages or forms. Objects visited by markImagesUnknown
        // count too, so marking is bounded by the same limit.
        if (++FTokens > FLimits.MaxTokens)
            throw EWalkBudget();
    }

    // Interprets one content stream; malformed content raises Exception.
    void run(const std::string& content, const TqzPDFDictObject* resources, Matrix ctm, int depth)
    {
        // Done before any content is read, so these images are marked even if the stream turns out
        // to be malformed.
        markHiddenUses(resources);
        TMemoryStream source(content);
        TqzPDFStreamReader reader(0, &source);
        // Saved matrices are local to this stream and ctm is a copy, so an unbalanced q or Q
        // inside a form cannot disturb its caller.
        std::vector<Matrix> saved;
        // A sliding window, newest last: after the numbers 1 to 7 it holds 2 to 7. Clearing resets
        // only the count, so numbers is what tells fresh operands from stale ones.
        double operands[6] = {};
        int numbers = 0;
        std::string name;
        auto clearOperands = [&] {
            numbers = 0;
            name.clear();
        };
        for (;;) {
            reader.SkipWhitespace();
            if (reader.AtEnd())
                break;
            countToken();
            const char c = static_cast<char>(reader.PeekByte());
            if (c == '/') {
                // Kept for a Do that may follow; a later name replaces it.
                name = reader.ReadName()->Name;
                continue;
            }
            if (c == '(' || c == '<' || c == '[') {
                // Strings, arrays and property lists are read whole and play no part here.
                if (!reader.ReadObject())
                    throw Exception("Malformed operand in a content stream");
                clearOperands();
                continue;
            }
            const std::string token = reader.ReadToken();
            double value = 0;
            if (isNumberStart(c) && TryStrToFloat(token, value)) {
                // Only the last six numbers matter (cm's operands).
                std::copy(operands + 1, operands + 6, operands);
                operands[5] = value;
                ++numbers;
                continue;
            }
            if (token == "q") {
                saved.push_back(ctm);
            } else if (token == "Q") {
                // A Q with nothing saved is ignored and leaves the matrix as it is.
                if (!saved.empty()) {
                    ctm = saved.back();
                    saved.pop_back();
                }
            } else if (token == "cm") {
                if (numbers < 6 || !std::all_of(operands, operands + 6, [](double v) { return std::isfinite(v); }))
                    throw Exception("cm without its six numbers");
                // The new matrix goes on the left, so it applies to points before the
                // transformations already in force.
                ctm = Matrix{operands[0], operands[1], operands[2], operands[3], operands[4], operands[5]} * ctm;
            } else if (token == "Do") {
                if (!name.empty())
                    drawXObject(name, resources, ctm, depth);
            } else if (token == "BI") {
                skipInlineImage(reader);
            }
            // Operators this walk does not know come here too, and use up their operands like the
            // others.
            clearOperands();
        }
    }

    // From after "BI" to after "EI": the image's entries, then its data, whose length is known
    // for unfiltered data and otherwise found as "EI" standing alone.
    void skipInlineImage(TqzPDFStreamReader& reader)
    {
        // Negative sizes and zero components stand for "not known" and rule out computing the
        // data's length below. Bits start at 8 for an image that does not state them.
        double width = -1, height = -1, bits = 8, components = 0;
        bool filtered = false;
        for (;;) {
            reader.SkipWhitespace();
            countToken();
            if (reader.AtEnd())
                throw Exception("An inline image without data");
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
            // Names, strings, arrays and dictionaries are read as objects. Numbers and words such
            // as true come as plain tokens, so just one of value and token is filled.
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
                // An empty filter array means unfiltered data, whose length can still be computed.
                filtered = !(value && value->IsArray() && KindCast<TqzPDFArrayObject>(value.get())->Count() == 0);
            } else if ((key == "/IM" || key == "/ImageMask") && token == "true") {
                // A stencil mask has one sample of one bit per pixel and need not name a colour
                // space.
                components = 1;
                bits = 1;
            } else if (key == "/CS" || key == "/ColorSpace") {
                if (value && value->IsArray())
                    components = 1;  // an indexed space written in place
                else if (valueName != nullptr)
                    components = componentsOfName(valueName->Name);
            }
        }
        const std::string_view bytes = reader.Bytes();
        const auto start = static_cast<size_t>(reader.Position());
        if (!filtered && width > 0 && height > 0 && bits > 0 && components > 0) {
            // Each row is padded to a whole byte: 10 pixels of one bit take 2 bytes, so 3 rows
            // take 6. Working in doubles lets absurd sizes fail the next test instead of
            // overflowing.
            const double length = std::ceil(width * components * bits / 8) * height;
            if (length < static_cast<double>(bytes.size() - start)) {
                size_t end = start + static_cast<size_t>(length);
                while (end < bytes.size() && isWhite(bytes[end]))
                    ++end;
                // The computed length is accepted only if "EI" really stands there as an operator.
                // Otherwise the search below starts again from the beginning of the data.
                if (bytes.substr(end, 2) == "EI" && (end + 2 == bytes.size() || isWhite(bytes[end + 2]) ||
                                                     bytes[end + 2] == '/' || bytes[end + 2] == '%')) {
                    reader.SetPosition(static_cast<int64_t>(end + 2));
                    return;
                }
            }
        }
        // Here "EI" needs white space before it, and white space or the end of the content after
        // it. This passes over the two letters inside a longer run of data. Testing end > start
        // first keeps the look behind within the data.
        for (size_t end = bytes.find("EI", start); end != std::string_view::npos; end = bytes.find("EI", end + 1)) {
            if (end > start && isWhite(bytes[end - 1]) && (end + 2 == bytes.size() || isWhite(bytes[end + 2]))) {
                reader.SetPosition(static_cast<int64_t>(end + 2));
                return;
            }
        }
        throw Exception("An inline image without its end");
    }

    static double componentsOfName(std::string_view name)
    {
        // Inline images may use the short names, so both forms are matched.
        if (name == "/G" || name == "/DeviceGray")
            return 1;
        if (name == "/RGB" || name == "/DeviceRGB")
            return 3;
        if (name == "/CMYK" || name == "/DeviceCMYK")
            return 4;
        return 0;  // a named resource: the length is found from "EI" instead
    }

    void drawXObject(const std::string& name, const TqzPDFDictObject* resources, const Matrix& ctm, int depth)
    {
        const TqzPDFDictObject* xobjects = resources != nullptr ? dictionaryAt(resources->Lookup("/XObject")) : nullptr;
        if (xobjects == nullptr)
            return;
        TqzPDFObject* entry = xobjects->Lookup(name);
        // Results are kept by indirect object, so an entry that is not a reference has nothing to
        // be recorded under and is skipped.
        TqzPDFIndirectObject* target = entry != nullptr && entry->IsIndirectReference() ? FStore.Find(entry) : nullptr;
        const auto* stream = target != nullptr ? KindCast<TqzPDFStreamObject>(FStore.Dereference(target)) : nullptr;
        if (stream == nullptr || !stream->Dictionary)
            return;
        // An XObject of another subtype is ignored.
        if (hasName(FStore, *stream->Dictionary, "/Subtype", "/Image"))
            drawImage(*target, *stream->Dictionary, ctm);
        else if (hasName(FStore, *stream->Dictionary, "/Subtype", "/Form"))
            drawForm(*target, *stream, resources, ctm, depth + 1);
    }

    void drawForm(const TqzPDFIndirectObject& form, const TqzPDFStreamObject& stream,
                  const TqzPDFDictObject* parentResources, const Matrix& ctm, int depth)
    {
        const TqzPDFDictObject* own = dictionaryAt(stream.Dictionary->Lookup("/Resources"));
        // A form without resources of its own looks names up in those of the content that draws
        // it.
        const TqzPDFDictObject* resources = own != nullptr ? own : parentResources;
        const std::optional<Matrix> matrix = matrixOf(FStore, stream.Dictionary->Lookup("/Matrix"));
        // Only forms still open are in the list, so drawing one form twice in a row is fine, while
        // a form that reaches itself stops here instead of recursing without end.
        const bool drawing = std::find(FForms.begin(), FForms.end(), &form) != FForms.end();
        if (!matrix || drawing || depth > FLimits.MaxFormDepth) {
            // The form's content is not run in these cases, so whatever its resources can reach
            // becomes unknown.
            markImagesUnknown(resources);
            return;
        }
        FForms.push_back(&form);
        try {
            // The form's own matrix applies first, then the one in force where it is drawn.
            run(decodedStream(stream), resources, *matrix * ctm, depth);
        } catch (const EWalkBudget&) {
            throw;
        } catch (const Exception&) {
            markImagesUnknown(resources);
        }
        // Reached after malformed content too, so the list stays in step with the nesting. A
        // budget exception skips it, which does no harm because the walk ends there.
        FForms.pop_back();
    }

    void drawImage(const TqzPDFIndirectObject& image, const TqzPDFDictObject& dict, const Matrix& ctm)
    {
        recordUse(image, dict, ctm);
        // Masks are drawn over the same square as their image, each at its own pixel size.
        for (const char* key : {"/SMask", "/Mask"}) {
            TqzPDFObject* entry = dict.Lookup(key);
            // A colour-key /Mask is an array, not a stream, so it is passed over here.
            TqzPDFIndirectObject* mask = entry != nullptr && entry->IsIndirectReference() ? FStore.Find(entry) : nullptr;
            const auto* stream = mask != nullptr ? KindCast<TqzPDFStreamObject>(FStore.Dereference(mask)) : nullptr;
            if (stream == nullptr || !stream->Dictionary)
                continue;
            // A soft mask with /Matte must keep the exact size of its image, so neither changes.
            if (stream->Dictionary->Lookup("/Matte") != nullptr) {
                FResult[&image].Unknown = true;
                FResult[mask].Unknown = true;
                continue;
            }
            // With the same matrix, a mask twice as many pixels wide as its image gets twice the
            // horizontal resolution.
            recordUse(*mask, *stream->Dictionary, ctm);
            FResult[mask].AsMask = true;
        }
    }

    void recordUse(const TqzPDFIndirectObject& image, const TqzPDFDictObject& dict, const Matrix& ctm)
    {
        const std::optional<double> width = numberOf(FStore, dict.Lookup("/Width"));
        const std::optional<double> height = numberOf(FStore, dict.Lookup("/Height"));
        // Without a usable pixel size no resolution can be computed, so the image is set aside for
        // good.
        if (!width || !height || *width < 1 || *height < 1) {
            FResult[&image].Unknown = true;
            return;
        }
        // An image fills the unit square, so (a, b) and (c, d) are its sides, and their lengths
        // hold under rotation as well. With 144 0 0 72, an image of 600 by 300 pixels is 2 inches
        // by 1 and comes to 300 pixels per inch both ways.
        const double inchesWide = std::hypot(ctm.a, ctm.b) / kPointsPerInch;
        const double inchesHigh = std::hypot(ctm.c, ctm.d) / kPointsPerInch;
        // The comparison is written negated so that a NaN size also ends here.
        if (!(inchesWide >= kSmallestDrawnSize && inchesHigh >= kSmallestDrawnSize) || !std::isfinite(inchesWide) ||
            !std::isfinite(inchesHigh))
            return;
        TDrawnResolution& resolution = FResult[&image];
        // The largest drawing decides: 300 pixels drawn 1 inch and then 2 inches wide keep 150.
        // The axes are kept apart and may come from different uses.
        resolution.X = std::min(resolution.X, *width / inchesWide);
        resolution.Y = std::min(resolution.Y, *height / inchesHigh);
    }

    void walkAnnotations(const TqzPDFDictObject& page, const Matrix& userSpace)
    {
        const auto* annotations = KindCast<TqzPDFArrayObject>(FStore.Dereference(page.Lookup("/Annots")));
        // A missing or malformed /Annots gives a null array, and the loop does not start.
        for (int32_t i = 0; annotations != nullptr && i < annotations->Count(); ++i) {
            const TqzPDFDictObject* annotation = dictionaryAt(annotations->Items(i));
            const TqzPDFDictObject* appearances =
                annotation != nullptr ? dictionaryAt(annotation->Lookup("/AP")) : nullptr;
            if (appearances == nullptr)
                continue;
            // The down and rollover appearances show too, while the pointer is over the annotation.
            for (const char* kind : {"/N", "/D", "/R"}) {
                TqzPDFObject* entry = appearances->Lookup(kind);
                // An entry is either one form or a dictionary of forms by state, as for a check
                // box that is on or off. All the states are walked, since any of them may come to
                // be shown.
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
    void drawAppearance(TqzPDFObject* entry, const TqzPDFDictObject& annotation, const Matrix& userSpace)
    {
        // As with XObjects, only a referenced stream can be followed; a missing /D or /R simply
        // ends here.
        TqzPDFIndirectObject* form = entry != nullptr && entry->IsIndirectReference() ? FStore.Find(entry) : nullptr;
        const auto* stream = form != nullptr ? KindCast<TqzPDFStreamObject>(FStore.Dereference(form)) : nullptr;
        if (stream == nullptr || !stream->Dictionary)
            return;
        const std::optional<Matrix> matrix = matrixOf(FStore, stream->Dictionary->Lookup("/Matrix"));
        const std::optional<std::array<double, 4>> box = rectangleOf(stream->Dictionary->Lookup("/BBox"));
        const std::optional<std::array<double, 4>> rect = rectangleOf(annotation.Lookup("/Rect"));
        if (!matrix || !box || !rect) {
            // The form cannot be placed without its matrix and both rectangles, so its images
            // cannot be measured.
            markImagesUnknown(stream->Dictionary->Lookup("/Resources"));
            return;
        }
        double left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
        // All four corners are transformed, because under a rotating matrix any of them may be the
        // outermost.
        for (const auto& [x, y] : {std::pair{(*box)[0], (*box)[1]}, std::pair{(*box)[2], (*box)[1]},
                                   std::pair{(*box)[0], (*box)[3]}, std::pair{(*box)[2], (*box)[3]}}) {
            const double tx = x * matrix->a + y * matrix->c + matrix->e;
            const double ty = x * matrix->b + y * matrix->d + matrix->f;
            left = std::min(left, tx);
            right = std::max(right, tx);
            bottom = std::min(bottom, ty);
            top = std::max(top, ty);
        }
        if (right - left <= 0 || top - bottom <= 0)
            return;  // an empty box shows nothing
        // A box of 0 0 100 50 fitted to the rectangle 200 300 400 400 is scaled by 2 both ways and
        // moved by 200 and 300.
        const double sx = ((*rect)[2] - (*rect)[0]) / (right - left);
        const double sy = ((*rect)[3] - (*rect)[1]) / (top - bottom);
        const Matrix fit{sx, 0, 0, sy, (*rect)[0] - left * sx, (*rect)[1] - bottom * sy};
        // The fit leaves out the form's /Matrix, although the box was measured through it, because
        // drawForm applies that matrix itself. Null parent resources mean that an appearance
        // without its own finds no XObjects.
        drawForm(*form, *stream, nullptr, fit * userSpace, 1);
    }

    // A rectangle's corners ordered low to high, or nullopt when malformed.
    std::optional<std::array<double, 4>> rectangleOf(TqzPDFObject* value) const
    {
        const auto* array = KindCast<TqzPDFArrayObject>(FStore.Dereference(value));
        if (array == nullptr || array->Count() != 4)
            return std::nullopt;
        std::array<double, 4> r{};
        for (int32_t i = 0; i < 4; ++i) {
            const std::optional<double> item = numberOf(FStore, array->Items(i));
            if (!item || !std::isfinite(*item))
                return std::nullopt;
            r[static_cast<size_t>(i)] = *item;
        }
        // A rectangle may name any two opposite corners: 100 50 0 0 becomes 0 0 100 50. The
        // differences taken in drawAppearance are therefore never negative.
        return std::array<double, 4>{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]),
                                     std::max(r[1], r[3])};
    }

    // Patterns, Type 3 glyphs and soft-mask groups draw images too, with matrices this walk does
    // not follow: the images they reach keep their pixels.
    void markHiddenUses(const TqzPDFDictObject* resources)
    {
        // Resources shared by many pages or forms are handled once, at their first use.
        if (resources == nullptr || !FResourcesSeen.insert(resources).second)
            return;
        for (const char* key : {"/Pattern", "/Font", "/ExtGState"})
            markImagesUnknown(resources->Lookup(key));
    }

    // Every image that value reaches becomes unknown. Back links to pages and parents are not
    // followed; each object is visited once per walk.
    void markImagesUnknown(const TqzPDFObject* value)
    {
        // An explicit list of pending objects replaces recursion, so deep nesting cannot exhaust
        // the call stack.
        std::vector<const TqzPDFObject*> pending{value};
        while (!pending.empty()) {
            const TqzPDFObject* item = pending.back();
            pending.pop_back();
            if (item == nullptr)
                continue;
            if (item->IsIndirectReference()) {
                const TqzPDFIndirectObject* target = FStore.Find(item);
                // Only indirect objects are remembered, since a cycle has to pass through a
                // reference. One seen before is skipped, as what it reaches was queued at that
                // time.
                if (target == nullptr || !FMarked.insert(target).second)
                    continue;
                countToken();
                if (const auto* stream = KindCast<TqzPDFStreamObject>(target->Value.get());
                    stream != nullptr && stream->Dictionary &&
                    hasName(FStore, *stream->Dictionary, "/Subtype", "/Image"))
                    FResult[target].Unknown = true;
                // The search goes on into the image itself, so its masks become unknown as well.
                pending.push_back(target->Value.get());
            } else if (const auto* stream = KindCast<TqzPDFStreamObject>(item)) {
                // Only the dictionary is searched; the stream's data is not decoded.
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
    TImageResolutions& FResult;
    // Tokens read and objects marked so far, over all pages.
    int64_t FTokens = 0;
    std::vector<const TqzPDFIndirectObject*> FForms;  // the forms being drawn, outermost first
    // Indirect objects markImagesUnknown has already been through; their marks stay in FResult for
    // the rest of the walk.
    std::unordered_set<const TqzPDFObject*> FMarked;
    std::unordered_set<const TqzPDFDictObject*> FResourcesSeen;
};

}  // namespace

TImageResolutions FindImageResolutions(const TqzPDFObjectStore& store, const std::vector<TqzPDFIndirectObject*>& pages,
                                       const TContentWalkLimits& limits)
{
    // The walker fills this by reference, so uses on different pages meet in the same entry for an
    // image.
    TImageResolutions result;
    ContentWalker walker(store, limits, result);
    try {
        for (const TqzPDFIndirectObject* page : pages) {
            // A null page, or one whose value is not a dictionary, is skipped without affecting
            // the others.
            if (const auto* dict = page != nullptr ? KindCast<TqzPDFDictObject>(page->Value.get()) : nullptr)
                walker.WalkPage(*dict);
        }
    } catch (const EWalkBudget&) {
        // Too much to walk: no image's use is known.
        result.clear();
    }
    // An empty result can mean that no image was found or that the limit was passed; callers
    // cannot tell the two apart from it.
    return result;
}

}  // namespace qz
