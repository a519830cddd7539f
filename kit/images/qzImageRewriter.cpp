// Images under the save's image options: each image stream re-coded losslessly into fewer bytes,
// or reduced where the user chose so, with its dictionary rewritten to describe what was made.

#include "qzImageRewriter.h"

#include "CheckedCast.h"
#include "qzBandedRecoding.h"
#include "qzImageRecoding.h"
#include "qzImageWorkMemory.h"
#include "qzJpegRecoding.h"
#include "qzPDFObjects.h"
#include "qzPDFTypes.h"
#include "qzPDFUtils.h"
#include "qzStreamDictionary.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace {

using qz::TColorFamily;
using TEncoding = qz::TRecodedImage::TEncoding;

// Written as /Predictor when rows are PNG-predicted: each row then starts with a byte naming its
// own filter, so rows of one image may use different ones.
constexpr int32_t kPngPredictors = 15;

struct ColorSpaceInfo {
    TColorFamily Family;
    int32_t Components;
};

// A typed view of an image dictionary that follows references through the store. It borrows both,
// so neither may go away before it does, and a change made to the dictionary shows in later
// lookups; Rewrite reads through it while editing the same dictionary.
class ImageDictionary {
public:
    ImageDictionary(const TqzPDFObjectStore& store, const TqzPDFDictObject& dict) : FStore(store), FDict(dict) {}

    // An entry whose value is the null object counts as absent, so callers need a single test for
    // both.
    TqzPDFObject* Entry(std::string_view key) const
    {
        TqzPDFObject* value = FStore.Dereference(FDict.Lookup(key));
        return value != nullptr && value->IsNull() ? nullptr : value;
    }
    // Yields nothing for an absent entry and for a value of another kind, so describeImage rejects
    // an image with a missing or odd /Width instead of taking it as 0.
    std::optional<int32_t> Integer(std::string_view key) const
    {
        if (const auto* n = qz::KindCast<TqzPDFIntegerObject>(Entry(key)))
            return n->Value;
        return std::nullopt;
    }
    bool NameIs(std::string_view key, std::string_view name) const
    {
        const auto* value = qz::KindCast<TqzPDFNameObject>(Entry(key));
        return value != nullptr && value->Name == name;
    }
    bool IsTrue(std::string_view key) const
    {
        const auto* value = qz::KindCast<TqzPDFBooleanObject>(Entry(key));
        return value != nullptr && value->Value;
    }

    // The family and number of components of the image's colour space; nothing for one this
    // program does not know.
    std::optional<ColorSpaceInfo> ColorSpace() const
    {
        TqzPDFObject* space = Entry("/ColorSpace");
        if (const auto* name = qz::KindCast<TqzPDFNameObject>(space))
            return deviceSpace(name->Name);
        const auto* array = qz::KindCast<TqzPDFArrayObject>(space);
        // The first item names the family, and the items after it are read only for the families
        // that need them.
        const auto* family = array != nullptr ? qz::KindCast<TqzPDFNameObject>(array->Items(0)) : nullptr;
        if (family == nullptr)
            return std::nullopt;
        const std::string& kind = family->Name;
        // A pixel holds one palette index, so there is one component however many the base space
        // has.
        if (kind == "/Indexed")
            return ColorSpaceInfo{TColorFamily::Indexed, 1};
        if (kind == "/CalGray" || kind == "/Separation")
            return ColorSpaceInfo{TColorFamily::Other, 1};
        if (kind == "/CalRGB" || kind == "/Lab")
            return ColorSpaceInfo{TColorFamily::Other, 3};
        // There is one component for each colorant name: an array of two names gives 2. With no
        // names the samples of a pixel cannot be counted, so the space is treated as unknown.
        if (kind == "/DeviceN") {
            const auto* names = qz::KindCast<TqzPDFArrayObject>(FStore.Dereference(array->Items(1)));
            if (names == nullptr || names->Count() == 0)
                return std::nullopt;
            return ColorSpaceInfo{TColorFamily::Other, names->Count()};
        }
        // The component count comes from /N in the profile's stream dictionary, and only 1, 3 or 4
        // is accepted. The family stays Other even for 3 components, because Gray, RGB and CMYK
        // are reported for the device spaces alone.
        if (kind == "/ICCBased") {
            const auto* profile = qz::KindCast<TqzPDFStreamObject>(FStore.Dereference(array->Items(1)));
            if (profile == nullptr || !profile->Dictionary)
                return std::nullopt;
            const auto* n = qz::KindCast<TqzPDFIntegerObject>(FStore.Dereference(profile->Dictionary->Lookup("/N")));
            if (n == nullptr || (n->Value != 1 && n->Value != 3 && n->Value != 4))
                return std::nullopt;
            return ColorSpaceInfo{TColorFamily::Other, n->Value};
        }
        // A device space in an array of one.
        return array->Count() == 1 ? deviceSpace(kind) : std::nullopt;
    }

    // Whether the soft mask blended the image's colours with a matte colour.
    bool HasMatte() const
    {
        // Only a matte on the /SMask stream's own dictionary counts; an image without a soft mask
        // has none.
        const auto* mask = qz::KindCast<TqzPDFStreamObject>(Entry("/SMask"));
        return mask != nullptr && mask->Dictionary && mask->Dictionary->Lookup("/Matte") != nullptr;
    }

private:
    static std::optional<ColorSpaceInfo> deviceSpace(std::string_view name)
    {
        if (name == "/DeviceGray")
            return ColorSpaceInfo{TColorFamily::Gray, 1};
        if (name == "/DeviceRGB")
            return ColorSpaceInfo{TColorFamily::RGB, 3};
        if (name == "/DeviceCMYK")
            return ColorSpaceInfo{TColorFamily::CMYK, 4};
        return std::nullopt;
    }

    const TqzPDFObjectStore& FStore;
    const TqzPDFDictObject& FDict;
};

// Whether the stream, decoded as far as this program decodes, holds JPEG data (true), rows of
// samples (false), or data under another filter (nothing).
std::optional<bool> holdsJpeg(const ImageDictionary& image)
{
    // No filter left means that decoding went all the way to the samples.
    TqzPDFObject* filter = image.Entry("/Filter");
    if (filter == nullptr)
        return false;
    // An array of one filter is the same as the bare name. A longer array stays an array, fails
    // the name test below and gives nothing, since more than the JPEG step would remain to be
    // undone.
    if (const auto* array = qz::KindCast<TqzPDFArrayObject>(filter); array != nullptr && array->Count() == 1)
        filter = array->Items(0);
    const auto* name = qz::KindCast<TqzPDFNameObject>(filter);
    if (name != nullptr && name->Name == FilterNames[ftDCTDecode])
        return true;
    return std::nullopt;
}

// Gathers what re-coding must know about the decoded image. Nothing is returned when the filter,
// size, colour space or depth cannot be established, and Rewrite then passes the decoded data on
// without re-coding it as an image.
std::optional<qz::TImageDescription> describeImage(const ImageDictionary& image)
{
    const std::optional<bool> jpeg = holdsJpeg(image);
    if (!jpeg)
        return std::nullopt;
    qz::TImageDescription description;
    description.IsJpeg = *jpeg;
    const std::optional<int32_t> width = image.Integer("/Width");
    const std::optional<int32_t> height = image.Integer("/Height");
    if (!width || !height)
        return std::nullopt;
    description.Layout.Width = *width;
    description.Layout.Height = *height;
    // A stencil mask has one bit a pixel and no colour space, so this case comes first and neither
    // /ColorSpace nor /BitsPerComponent is asked for.
    if (image.IsTrue("/ImageMask")) {
        description.Family = TColorFamily::StencilMask;
        description.Layout.BitsPerComponent = 1;
    } else {
        const std::optional<ColorSpaceInfo> space = image.ColorSpace();
        const std::optional<int32_t> bits = image.Integer("/BitsPerComponent");
        if (!space || !bits)
            return std::nullopt;
        description.Family = space->Family;
        description.Layout.Components = space->Components;
        description.Layout.BitsPerComponent = *bits;
    }
    // Presence alone is recorded: a /Decode array that changes nothing, such as [0 1] on a gray
    // image, counts too.
    description.HasDecode = image.Entry("/Decode") != nullptr;
    // /Mask is a colour key when it is an array of sample ranges; a /Mask that is a stream is a
    // separate mask image and does not set this.
    description.HasColorKeyMask = qz::KindCast<TqzPDFArrayObject>(image.Entry("/Mask")) != nullptr;
    description.HasMatte = image.HasMatte();
    return description;
}

// The bytes as a PDF hexadecimal string, brackets included: FF 0A becomes <FF0A>.
std::string hexText(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "<";
    // Unsigned, because with a signed char a byte of 80 hex or more would shift to a negative
    // index into the digits.
    for (unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    text += '>';
    return text;
}

}  // namespace

namespace qz {

TImageRewriter::TImageRewriter(const TImageOptions& options, uint8_t flateLevel)
    : FOptions(options), FFlateLevel(flateLevel)
{
}

// Must run before Takes and Rewrite. The store is set first because both searches read it, and
// what they collect is only looked up afterwards.
void TImageRewriter::Prepare(TqzRewriteHost& host)
{
    FStore = &host.Objects();
    FindSoftMasks(host);
    FindImageUses(host);
}

// False until Prepare has supplied the store, and false for all streams in Keep mode.
bool TImageRewriter::Takes(const TqzPDFStreamObject& stream) const
{
    return FOptions.Mode != TImageMode::Keep && FStore != nullptr && stream.Dictionary &&
           ImageDictionary(*FStore, *stream.Dictionary).NameIs("/Subtype", "/Image");
}

// Tries the lossy reduction first and falls back to lossless re-coding. The result is new data
// with its dictionary, the stream kept as read, or the decoded stream handed back for the general
// re-encoding.
TqzRewrite TImageRewriter::Rewrite(TqzRewriteHost& host, const TqzPDFIndirectObject* object,
                                   const TqzPDFStreamObject& stream)
{
    if (std::optional<TReducedImage> reduced = Reduce(host, object, stream))
        return TqzRewrite{TqzStreamFate::Rewritten, std::move(reduced->Dictionary), std::move(reduced->Data), {}};
    // Re-coding needs the samples whole; once decoded they also feed the other stages.
    std::optional<TqzDecodedStream> decoded = host.Decode(stream);
    // Data that does not decode cannot be improved, so it stays as read.
    if (!decoded)
        return TqzRewrite{TqzStreamFate::KeepAsRead, nullptr, {}, {}};
    TqzPDFDictObject& dict = *decoded->Dictionary;
    const ImageDictionary image(*FStore, dict);
    std::optional<TImageDescription> description = describeImage(image);
    if (!stream.Data || !description)
        return TqzRewrite{TqzStreamFate::Reencode, nullptr, {}, std::move(decoded)};
    // Looked up by the address of the stream in the store, which is what FindSoftMasks collected;
    // the decoded copy has another address.
    description->IsSoftMask = FSoftMasks.count(&stream) > 0;
    const std::string_view asRead = stream.Data->View();
    std::optional<TRecodedImage> recoded = Recode(host, *description, decoded->Data.get(), asRead);
    // Nothing smaller: the image is written as it was read.
    if (!recoded)
        return TqzRewrite{TqzStreamFate::KeepAsRead, nullptr, {}, {}};

    if (recoded->Encoding == TEncoding::Jpeg || recoded->Encoding == TEncoding::FlateOverJpeg) {
        // The JPEG filter alone, with its own parameters, then Flate in front where it pays.
        dict.SetValue("/Filter", std::make_unique<TqzPDFNameObject>(std::string(FilterNames[ftDCTDecode])));
        // The filter has just become a single name, so an array of parameters must shrink to its
        // first item as well. A plain dictionary already fits and stays.
        if (const auto* parms = qz::KindCast<TqzPDFArrayObject>(image.Entry("/DecodeParms"))) {
            if (TqzPDFObject* own = parms->Items(0); own != nullptr && !own->IsNull())
                dict.SetValue("/DecodeParms", own->Clone());
            else
                dict.Remove("/DecodeParms");
        }
        // Flate goes first in the filter list because readers undo filters in order: inflate, then
        // decode the JPEG.
        if (recoded->Encoding == TEncoding::FlateOverJpeg)
            PrependFilter(*FStore, dict, FilterNames[ftFlateDecode]);
    } else {
        // The layout that was made, which may differ from the description's in depth or
        // components; the entries below must describe these samples.
        const qz::TSampleLayout& layout = recoded->Layout;
        const bool g4 = recoded->Encoding == TEncoding::CcittG4;
        dict.SetValue("/Filter",
                      std::make_unique<TqzPDFNameObject>(std::string(FilterNames[g4 ? ftCCITTFaxDecode : ftFlateDecode])));
        if (g4) {
            // The G4 coder takes a 1 bit as black; read back so, the bits come out as they went in.
            auto parms = std::make_unique<TqzPDFDictObject>();
            // A negative /K selects pure two-dimensional coding, Group 4.
            parms->AddInteger("/K", -1);
            parms->AddInteger("/Columns", layout.Width);
            parms->AddInteger("/Rows", layout.Height);
            parms->SetBoolean("/BlackIs1", true);
            dict.SetValue("/DecodeParms", std::move(parms));
        } else if (recoded->Encoding == TEncoding::FlatePredicted) {
            // A reader finds the row length from these entries. At 100 columns, 3 colours and 8
            // bits a row is 300 bytes after its filter byte, 301 in all; a wrong entry would shift
            // every following row.
            auto parms = std::make_unique<TqzPDFDictObject>();
            parms->AddInteger("/Predictor", kPngPredictors);
            parms->AddInteger("/Colors", layout.Components);
            parms->AddInteger("/BitsPerComponent", layout.BitsPerComponent);
            parms->AddInteger("/Columns", layout.Width);
            dict.SetValue("/DecodeParms", std::move(parms));
        } else {
            // Parameters of the former filter would be applied to the new Flate data if they
            // stayed.
            dict.Remove("/DecodeParms");
        }
        // A stencil mask is one bit by definition, so its entry is left as it was.
        if (description->Family != TColorFamily::StencilMask)
            dict.SetInteger("/BitsPerComponent", layout.BitsPerComponent);
        std::unique_ptr<TqzPDFObject> space;
        if (recoded->ToGray)
            space = std::make_unique<TqzPDFNameObject>("/DeviceGray");
        if (!recoded->Palette.empty()) {
            auto indexed = std::make_unique<TqzPDFArrayObject>();
            indexed->Add(std::make_unique<TqzPDFNameObject>("/Indexed"));
            // The palette's base is the new gray space if there is one, otherwise a copy of the
            // image's own space, taken before that entry is replaced below.
            indexed->Add(space ? std::move(space) : dict.Lookup("/ColorSpace")->Clone());
            const size_t perColor = recoded->ToGray ? 1 : static_cast<size_t>(description->Layout.Components);
            // /Indexed wants the highest index, not the count: 48 palette bytes at 3 a colour are
            // 16 colours, written as 15.
            indexed->AddInteger(static_cast<int32_t>(recoded->Palette.size() / perColor) - 1);
            indexed->Add(std::make_unique<TqzPDFStringObject>(hexText(recoded->Palette), true));
            space = std::move(indexed);
        }
        // With neither gray conversion nor palette the colour space entry still holds and is not
        // touched.
        if (space)
            dict.SetValue("/ColorSpace", std::move(space));
    }
    FImagesOptimised.fetch_add(1);
    // Both sizes are made signed before subtracting, as an unsigned difference could wrap. The
    // saving is measured against the stream as read, not against its decoded size.
    FImageBytesSaved.fetch_add(static_cast<int64_t>(asRead.size()) - static_cast<int64_t>(recoded->Data.size()));
    return TqzRewrite{TqzStreamFate::Rewritten, std::move(decoded->Dictionary), std::move(recoded->Data), {}};
}

// Picks how to re-code by the memory it takes: whole when the work fits the budget, in bands when
// samples do not fit, not at all when JPEG coefficients do not.
std::optional<TRecodedImage> TImageRewriter::Recode(TqzRewriteHost& host, const TImageDescription& description,
                                                   TSpillBuffer* decoded, std::string_view asRead)
{
    TMemoryBudget& budget = host.WorkBudget();
    const auto wholeBudget = static_cast<size_t>(budget.Total());
    // Mapped only for work on the whole data: the banded path reads the rows in pieces.
    const auto samples = [&] { return decoded != nullptr ? decoded->View() : asRead; };
    TBudgetShare memory(&budget);
    if (description.IsJpeg) {
        // libjpeg holds the coefficients whole: data whose coefficients pass the whole budget
        // stays as read. Data whose header cannot be read is left to re-coding to refuse.
        const size_t coefficients = JpegCoefficientBytes(samples()).value_or(0);
        if (coefficients > wholeBudget)
            return std::nullopt;
        memory.WaitFor(JpegRecodingWorkBytes(coefficients, asRead.size()));
    } else {
        const size_t needed = RecodingWorkBytes(description.Layout);
        // Rows whose work passes the whole budget are re-coded band by band.
        if (needed > wholeBudget) {
            std::string band;  // rows read back from a temporary file
            const TRowReader rows = [&](size_t offset, size_t size) {
                // The offset is clamped because substr throws when it lies past the end: with 100
                // bytes, an offset of 120 becomes 100 and gives an empty piece.
                return decoded != nullptr ? decoded->Read(offset, size, band)
                                          : asRead.substr(std::min(offset, asRead.size()), size);
            };
            // Nothing has been waited for at this point; the banded path gets the budget itself to
            // draw on.
            return RecodeImageInBands(description, rows, asRead.size(), FFlateLevel, &budget);
        }
        memory.WaitFor(needed);
    }
    // The size as read goes along as the one to beat. The samples are mapped here, after the wait,
    // and the share stays in scope until re-coding has returned.
    return RecodeImage(description, samples(), asRead.size(), FFlateLevel);
}

// Collects the streams that serve as some image's /SMask, since nothing in the mask's own
// dictionary tells it from an ordinary gray image.
void TImageRewriter::FindSoftMasks(TqzRewriteHost& host)
{
    FSoftMasks.clear();
    if (FOptions.Mode == TImageMode::Keep)
        return;
    const auto streamOf = [](const TqzPDFIndirectObject* obj) {
        return qz::KindCast<TqzPDFStreamObject>(obj->Value.get());
    };
    for (int32_t i = 0; i < FStore->Count(); ++i) {
        const TqzPDFStreamObject* image = streamOf(FStore->Items(i));
        if (image == nullptr || !image->Dictionary)
            continue;
        try {
            TqzPDFObject* mask = FStore->Dereference(image->Dictionary->Lookup("/SMask"));
            if (const auto* maskStream = qz::KindCast<TqzPDFStreamObject>(mask))
                FSoftMasks.insert(maskStream);
        } catch (const Exception&) {
            // A reference chain that loops names no soft mask.
        }
    }
    // A duplicate is written as the object it repeats, which then serves as the mask too.
    for (const auto& [duplicate, kept] : host.Duplicates()) {
        // An object that is not a stream gives null here, which is never in the set.
        if (FSoftMasks.count(streamOf(duplicate)) > 0)
            FSoftMasks.insert(streamOf(kept));
    }
}

// Leaves FImageUses null outside Reduce mode, which is how Reduce knows to do nothing.
void TImageRewriter::FindImageUses(TqzRewriteHost& host)
{
    FImageUses.reset();
    if (FOptions.Mode != TImageMode::Reduce)
        return;
    FImageUses = std::make_unique<TImageResolutions>(FindImageResolutions(*FStore, host.PageObjects()));
    // A duplicate is written as the object it repeats, which must then serve the uses of both.
    for (const auto& [duplicate, kept] : host.Duplicates()) {
        const auto use = FImageUses->find(duplicate);
        if (use == FImageUses->end()) {
            // No use seen of the duplicate: the object written for both keeps its pixels.
            if (const auto keptUse = FImageUses->find(kept); keptUse != FImageUses->end())
                keptUse->second.Unknown = true;
            continue;
        }
        TDrawnResolution& merged = (*FImageUses)[kept];
        // The lower resolution is the larger drawing and needs more of the pixels. Uses at 300 and
        // 100 dpi merge to 100, so a 150 dpi target leaves the image its size instead of halving
        // it for the first use.
        merged.X = std::min(merged.X, use->second.X);
        merged.Y = std::min(merged.Y, use->second.Y);
        merged.Unknown = merged.Unknown || use->second.Unknown;
        merged.AsMask = merged.AsMask || use->second.AsMask;
    }
}

// Gives nothing, so that Rewrite goes on to lossless re-coding, when reduction is off, the stream
// has no indirect object to look up, or no use of it was found.
std::optional<TReducedImage> TImageRewriter::Reduce(TqzRewriteHost& host, const TqzPDFIndirectObject* object,
                                                    const TqzPDFStreamObject& stream)
{
    if (!FImageUses || object == nullptr)
        return std::nullopt;
    const auto use = FImageUses->find(object);
    if (use == FImageUses->end())
        return std::nullopt;
    std::optional<TReducedImage> reduced = ReduceImage(*FStore, stream, use->second, FOptions, &host.WorkBudget());
    if (reduced) {
        FImagesReduced.fetch_add(1);
        FImageBytesSaved.fetch_add(static_cast<int64_t>(stream.Data->View().size()) -
                                         static_cast<int64_t>(reduced->Data.size()));
    }
    return reduced;
}

// Three separate loads, so the figures need not agree with one another while images are still
// being rewritten. The bytes cover reduced and re-coded images together.
TImageSavings TImageRewriter::Savings() const
{
    return {FImagesOptimised.load(), FImagesReduced.load(), FImageBytesSaved.load()};
}

}  // namespace qz
