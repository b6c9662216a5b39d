#pragma once

// The five PNG row filters and their inverses, on one row of packed bytes.

#include "png_types.h"

#include <cstdint>

// The PNG Paeth predictor; ties go to left, then up, then upper-left.
inline int PaethPredictor(int Left, int Up, int UpperLeft) {
    const int p = Left + Up - UpperLeft;
    const int pa = p > Left ? p - Left : Left - p;
    const int pb = p > Up ? p - Up : Up - p;
    const int pc = p > UpperLeft ? p - UpperLeft : UpperLeft - p;
    if (pa <= pb && pa <= pc)
        return Left;
    return pb <= pc ? Up : UpperLeft;
}

// Filters the size bytes of row into out; previous is the unfiltered row
// above (zeros for the first), pixelBytes the distance to the byte on the
// left. Any value past Paeth writes the row unchanged.
void FilterRow(TFilter Filter, const uint8_t* Row, const uint8_t* Previous, uint32_t Size,
               uint32_t PixelBytes, uint8_t* Out);

// Undoes FilterRow in place: row holds the filtered bytes, previous the row
// above as already restored. Unknown filters leave the row as read.
void UnfilterRow(uint8_t Filter, uint8_t* Row, const uint8_t* Previous, uint32_t Size,
                 uint32_t PixelBytes);
