/*
 * Turns packed image rows into one 16-bit value a sample and back, and finds smaller ways to store
 * them: one component for several, fewer bits, or a palette. The functions that look for a saving
 * only read, and those that carry it out do not check it again. So FirstComponent follows a true
 * AllComponentsEqual, and ScaleToBits follows FewestScaledBits. The layout travels with the values
 * and is changed along with them, which lets PackSamples work out its rows from the layout alone.
 */
#include "qzImageSamples.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

namespace qz {

namespace {

// An image of more samples is left as it is: unpacked it would hold two bytes a sample.
constexpr uint64_t kMostSamples = uint64_t{1} << 30;

uint32_t maxValue(int32_t bits)
{
    return (1u << bits) - 1;
}

constexpr std::array<int32_t, 5> kBitDepths = {1, 2, 4, 8, 16};

// components has to be at least 1, as it is the loop's step. A last pixel that is not whole is not
// compared, and one component or no values at all answers true.
template <typename TValue>
bool componentsEqual(const TValue* values, size_t count, int32_t components)
{
    const auto n = static_cast<size_t>(components);
    for (size_t i = 0; i + n <= count; i += n) {
        for (size_t c = 1; c < n; ++c) {
            if (values[i + c] != values[i])
                return false;
        }
    }
    return true;
}

template <typename TValue>
void copyFirstComponent(const TValue* values, TValue* first, size_t pixels, int32_t components)
{
    const auto n = static_cast<size_t>(components);
    for (size_t i = 0; i < pixels; ++i)
        first[i] = values[i * n];
}

// The fewest bits at which every value seen (of bits) keeps its share of the range.
int32_t fewestBitsHolding(const std::vector<bool>& seen, int32_t bits)
{
    // The depths rise, so the first that fits is the fewest. For 8-bit values 0, 85 and 255 the
    // step is 255 at 1 bit, which 85 fails, then 255 / 3 = 85 at 2 bits, which all three pass. If
    // nothing was seen, the first depth fits.
    for (int32_t fewer : kBitDepths) {
        if (fewer >= bits)
            break;
        // Only the values that are whole multiples of this step survive the fewer bits.
        const uint32_t step = maxValue(bits) / maxValue(fewer);
        bool exact = true;
        for (uint32_t value = 0; exact && value < seen.size(); ++value)
            exact = !seen[value] || value % step == 0;
        if (exact)
            return fewer;
    }
    return bits;
}

}  // namespace

size_t TSampleLayout::RowBytes() const
{
    // Rounds up to whole bytes: 10 pixels of one 1-bit component take (10 + 7) / 8 = 2 bytes, the
    // last 6 bits being padding.
    return (static_cast<size_t>(Width) * static_cast<size_t>(Components) * static_cast<size_t>(BitsPerComponent) +
            7) / 8;
}

size_t TSampleLayout::SampleCount() const
{
    return static_cast<size_t>(Width) * static_cast<size_t>(Height) * static_cast<size_t>(Components);
}

size_t TSampleLayout::BytesPerPixel() const
{
    return (static_cast<size_t>(Components) * static_cast<size_t>(BitsPerComponent) + 7) / 8;
}

bool TSampleLayout::IsValid() const
{
    // The signs are tested first because the casts to unsigned below would turn a negative size
    // into a large positive one.
    if (Width <= 0 || Height <= 0 || Components <= 0 || Components > 32)
        return false;
    if (std::find(kBitDepths.begin(), kBitDepths.end(), BitsPerComponent) == kBitDepths.end())
        return false;
    return uint64_t{static_cast<uint32_t>(Width)} * static_cast<uint32_t>(Height) *
               static_cast<uint32_t>(Components) <=
           kMostSamples;
}

// rows has to hold at least layout.Bytes() bytes, and the layout has to be one that IsValid
// accepts.
TSamples UnpackSamples(std::string_view rows, const TSampleLayout& layout)
{
    TSamples samples{layout, std::vector<uint16_t>(layout.SampleCount())};
    const size_t perRow = static_cast<size_t>(layout.Width) * static_cast<size_t>(layout.Components);
    const size_t rowBytes = layout.RowBytes();
    const int32_t bits = layout.BitsPerComponent;
    uint16_t* out = samples.Values.data();
    for (int32_t r = 0; r < layout.Height; ++r) {
        // Each row's start is worked out from rowBytes rather than from where the last row ended,
        // which skips the padding bits.
        const auto* row = reinterpret_cast<const uint8_t*>(rows.data()) + static_cast<size_t>(r) * rowBytes;
        if (bits == 8) {
            out = std::copy(row, row + perRow, out);
        } else if (bits == 16) {
            // The high byte comes first: 0x12 0x34 reads as 0x1234.
            for (size_t i = 0; i < perRow; ++i)
                *out++ = static_cast<uint16_t>(row[2 * i] << 8 | row[2 * i + 1]);
        } else {
            const uint32_t mask = maxValue(bits);
            for (size_t i = 0; i < perRow; ++i) {
                // The first sample sits in a byte's highest bits. At 2 bits, sample 1 starts at
                // bit 2 and is shifted down by 8 - 2 - 2 = 4, so 0xB4 unpacks to 2, 3, 1, 0.
                // Depths 1, 2 and 4 divide 8, so no sample spans two bytes.
                const size_t bit = i * static_cast<size_t>(bits);
                *out++ = static_cast<uint16_t>(row[bit / 8] >> (8 - bits - static_cast<int>(bit % 8)) & mask);
            }
        }
    }
    return samples;
}

std::string PackSamples(const TSamples& samples)
{
    const TSampleLayout& layout = samples.Layout;
    const size_t perRow = static_cast<size_t>(layout.Width) * static_cast<size_t>(layout.Components);
    const size_t rowBytes = layout.RowBytes();
    const int32_t bits = layout.BitsPerComponent;
    // The zero fill is needed: samples under 8 bits are ORed into their bytes, and padding bits
    // are never written.
    std::string rows(layout.Bytes(), '\0');
    const uint16_t* in = samples.Values.data();
    for (int32_t r = 0; r < layout.Height; ++r) {
        auto* row = reinterpret_cast<uint8_t*>(rows.data()) + static_cast<size_t>(r) * rowBytes;
        if (bits == 8) {
            for (size_t i = 0; i < perRow; ++i, ++in)
                row[i] = static_cast<uint8_t>(*in);
        } else if (bits == 16) {
            for (size_t i = 0; i < perRow; ++i, ++in) {
                row[2 * i] = static_cast<uint8_t>(*in >> 8);
                row[2 * i + 1] = static_cast<uint8_t>(*in);
            }
        } else {
            for (size_t i = 0; i < perRow; ++i, ++in) {
                const size_t bit = i * static_cast<size_t>(bits);
                // Nothing masks the value, so it has to fit its bits already: at 2 bits, a 5
                // shifted by 4 would also set a bit of the sample before it.
                row[bit / 8] |= static_cast<uint8_t>(*in << (8 - bits - static_cast<int>(bit % 8)));
            }
        }
    }
    return rows;
}

bool AllComponentsEqual(const TSamples& samples)
{
    return componentsEqual(samples.Values.data(), samples.Values.size(), samples.Layout.Components);
}

bool AllComponentsEqual(std::string_view bytes, int32_t components)
{
    return componentsEqual(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), components);
}

TSamples FirstComponent(const TSamples& samples)
{
    // The bit depth is kept and only the component count changes, so the result can go on to
    // FewestScaledBits or PackSamples as it is.
    TSamples first{samples.Layout, {}};
    first.Layout.Components = 1;
    first.Values.resize(samples.Values.size() / static_cast<size_t>(samples.Layout.Components));
    copyFirstComponent(samples.Values.data(), first.Values.data(), first.Values.size(), samples.Layout.Components);
    return first;
}

std::string FirstComponent(std::string_view bytes, int32_t components)
{
    std::string first(bytes.size() / static_cast<size_t>(components), '\0');
    copyFirstComponent(reinterpret_cast<const uint8_t*>(bytes.data()), reinterpret_cast<uint8_t*>(first.data()),
                       first.size(), components);
    return first;
}

int32_t FewestScaledBits(const TSamples& samples)
{
    // One flag for each possible value, 65536 of them at 16 bits. Samples index it directly, so
    // each has to be below 2^bits.
    std::vector<bool> seen(maxValue(samples.Layout.BitsPerComponent) + 1);
    for (uint16_t value : samples.Values)
        seen[value] = true;
    return fewestBitsHolding(seen, samples.Layout.BitsPerComponent);
}

int32_t FewestScaledBits(std::string_view bytes)
{
    std::array<bool, 256> seenBytes{};
    for (unsigned char byte : bytes)
        seenBytes[byte] = true;
    return fewestBitsHolding(std::vector<bool>(seenBytes.begin(), seenBytes.end()), 8);
}

TSamples ScaleToBits(TSamples samples, int32_t bits)
{
    // Taken before the layout gets its new depth, since it needs the old one. From 8 to 2 bits it
    // is 85, and 170 becomes 2. bits may not exceed the present depth, or the step would be 0; a
    // value that is no multiple of the step is rounded down.
    const uint32_t step = maxValue(samples.Layout.BitsPerComponent) / maxValue(bits);
    samples.Layout.BitsPerComponent = bits;
    for (uint16_t& value : samples.Values)
        value = static_cast<uint16_t>(value / step);
    return samples;
}

// Indices are only names, so the highest alone decides: 5 passes 1 and 3 but fits under 15, giving
// 4 bits. No samples count as a highest of 0, and the answer never exceeds the present depth.
int32_t FewestIndexBits(const TSamples& samples)
{
    const uint16_t highest =
        samples.Values.empty() ? 0 : *std::max_element(samples.Values.begin(), samples.Values.end());
    for (int32_t bits : kBitDepths) {
        if (highest <= maxValue(bits))
            return std::min(bits, samples.Layout.BitsPerComponent);
    }
    return samples.Layout.BitsPerComponent;
}

std::optional<TPalette> FindPalette(const TSamples& samples, size_t mostColors)
{
    const TSampleLayout& layout = samples.Layout;
    // Four components of 8 bits are the most that colorAt can pack into its 32-bit key.
    if (layout.BitsPerComponent != 8 || layout.Components > 4)
        return std::nullopt;
    const size_t n = static_cast<size_t>(layout.Components);
    // The first component lands in the highest byte: 10, 20, 30 becomes 0x0A141E. Sorting the keys
    // therefore orders colours by their first component, then by the next.
    auto colorAt = [&](size_t i) {
        uint32_t color = 0;
        for (size_t c = 0; c < n; ++c)
            color = color << 8 | samples.Values[i + c];
        return color;
    };
    std::vector<uint32_t> colors;
    std::unordered_map<uint32_t, uint16_t> indexOf;
    uint32_t previous = UINT32_MAX;  // runs of one colour are common: each is looked up once
    for (size_t i = 0; i < samples.Values.size(); i += n) {
        const uint32_t color = colorAt(i);
        if (color == previous)
            continue;
        previous = color;
        // The 0 only holds the place until the colours are sorted and their indices known. The
        // search ends at the first colour past mostColors, so an image of many colours is usually
        // given up early.
        if (indexOf.emplace(color, 0).second) {
            if (indexOf.size() > mostColors)
                return std::nullopt;
            colors.push_back(color);
        }
    }
    // Colours in the order of their values, so that neighbouring indices stand for alike colours.
    std::sort(colors.begin(), colors.end());
    TPalette palette;
    for (size_t k = 0; k < colors.size(); ++k) {
        indexOf[colors[k]] = static_cast<uint16_t>(k);
        // Undoes colorAt's packing, highest byte first, so the palette holds the components in the
        // order the samples had.
        for (size_t c = n; c-- > 0;)
            palette.Colors += static_cast<char>(colors[k] >> (8 * c) & 0xFF);
    }
    palette.Indices.Layout = layout;
    palette.Indices.Layout.Components = 1;
    palette.Indices.Values.reserve(samples.Values.size() / n);
    uint16_t index = 0;
    previous = UINT32_MAX;
    for (size_t i = 0; i < samples.Values.size(); i += n) {
        const uint32_t color = colorAt(i);
        if (color != previous)
            index = indexOf[color];
        previous = color;
        palette.Indices.Values.push_back(index);
    }
    // Has to come last: until here the layout says 8 bits, which caps the answer, and the indices
    // must all be there. Five colours have 4 as their highest index and so take 4 bits.
    palette.Indices.Layout.BitsPerComponent = FewestIndexBits(palette.Indices);
    return palette;
}

}  // namespace qz
