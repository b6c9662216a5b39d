#pragma once

// The five PNG row filters and their inverses, on one row of packed bytes.

#include "png_types.h"

#include <cstdint>

// The PNG Paeth predictor; ties go to left, then up, then upper-left.
inline int PaethPredictor(int left, int up, int upperLeft) {
    const int p = left + up - upperLeft;
    const int pa = p > left ? p - left : left - p;
    const int pb = p > up ? p - up : up - p;
    const int pc = p > upperLeft ? p - upperLeft : upperLeft - p;
    if (pa <= pb && pa <= pc)
        return left;
    return pb <= pc ? up : upperLeft;
}

// Filters the size bytes of row into out; previous is the unfiltered row
// above (zeros for the first), pixelBytes the distance to the byte on the
// left. Any value past Paeth writes the row unchanged.
void FilterRow(TFilter filter, const uint8_t* row, const uint8_t* previous, uint32_t size,
               uint32_t pixelBytes, uint8_t* out);

// Undoes FilterRow in place: row holds the filtered bytes, previous the row
// above as already restored. Unknown filters leave the row as read.
void UnfilterRow(uint8_t filter, uint8_t* row, const uint8_t* previous, uint32_t size,
                 uint32_t pixelBytes);
