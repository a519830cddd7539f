/*
 * Packs a set of enumerators into one integer, so membership, union and comparison are plain bit
 * operations; Include and Exclude change the set in place and return it for chaining, while
 * operator| builds a new one.
 */
#pragma once

// A small set of enumeration members, stored as a bit mask (member n is bit n).

#include <cstdint>
#include <initializer_list>

namespace qz {

template <class Enum, class Bits = uint32_t>
class EnumSet {
public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<Enum> members)
    {
        for (Enum member : members)
            FBits |= Bit(member);
    }

    static constexpr EnumSet FromBits(Bits bits)
    {
        EnumSet set;
        set.FBits = bits;
        return set;
    }

    constexpr Bits ToBits() const { return FBits; }
    constexpr bool Contains(Enum member) const { return (FBits & Bit(member)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr EnumSet& Include(Enum member)
    {
        FBits |= Bit(member);
        return *this;
    }
    constexpr EnumSet& Exclude(Enum member)
    {
        FBits &= static_cast<Bits>(~Bit(member));
        return *this;
    }
    constexpr EnumSet operator|(EnumSet other) const { return FromBits(FBits | other.FBits); }
    constexpr bool operator==(const EnumSet&) const = default;

private:
    // The member's value must lie below the width of Bits, or the bit is lost or the shift
    // undefined. With uint32_t, member 3 gives 8.
    static constexpr Bits Bit(Enum member) { return static_cast<Bits>(Bits{1} << static_cast<unsigned>(member)); }

    Bits FBits = 0;
};

} // namespace qz
