#pragma once

// Up to 256 colours numbered in the order they were added, for counting the
// colours of an image and for looking up palette indices.

#include "png_format.h"

#include <array>
#include <cstdint>
#include <vector>

// Found by open addressing, so that a lookup per pixel costs little.
class TColourTable {
public:
    static constexpr size_t MaxColours = 256;

    // The colour's number, the colour added when new; -1 when it is new and
    // the table already holds as many as a palette does.
    int Number(const TRgba16& Colour) {
        const uint64_t key = Colour.Key();
        size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - SlotBits));
        for (; fNumbers[slot] != 0; slot = (slot + 1) % fNumbers.size())
            if (fKeys[slot] == key)
                return fNumbers[slot] - 1;
        if (fColours.size() == MaxColours)
            return -1;
        fColours.push_back(Colour);
        fKeys[slot] = key;
        fNumbers[slot] = static_cast<uint16_t>(fColours.size());
        return static_cast<int>(fColours.size()) - 1;
    }
    const std::vector<TRgba16>& Colours() const { return fColours; }

private:
    static constexpr int SlotBits = 10;
    std::array<uint64_t, size_t{1} << SlotBits> fKeys{};
    // The colour's number plus one; 0 for a free slot.
    std::array<uint16_t, size_t{1} << SlotBits> fNumbers{};
    std::vector<TRgba16> fColours;
};
