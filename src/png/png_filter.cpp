// The row filters: the bytes before the first whole pixel have no left
// neighbour and take 0 in its place.
#include "png_filter.h"

#include <algorithm>

// Out must not overlap Row: the filters take their neighbours from the unfiltered bytes, which
// writing in place would already have replaced.
void FilterRow(TFilter Filter, const uint8_t* Row, const uint8_t* Previous, uint32_t Size,
               uint32_t PixelBytes, uint8_t* Out) {
    // A row shorter than one pixel is treated as all first pixel, so the loops up to d stay within
    // Size.
    const uint32_t d = std::min(PixelBytes, Size);
    switch (Filter) {
    case pfSub:
        std::copy_n(Row, d, Out);
        // Differences wrap modulo 256: 5 after 250 is stored as 11, and 11 + 250 wraps back to 5
        // in UnfilterRow.
        for (uint32_t j = d; j < Size; ++j)
            Out[j] = static_cast<uint8_t>(Row[j] - Row[j - d]);
        break;
    case pfUp:
        for (uint32_t j = 0; j < Size; ++j)
            Out[j] = static_cast<uint8_t>(Row[j] - Previous[j]);
        break;
    case pfAverage:
        for (uint32_t j = 0; j < d; ++j)
            Out[j] = static_cast<uint8_t>(Row[j] - (Previous[j] >> 1));
        // The sum is formed as int and keeps its ninth bit: 200 and 100 average to 150.
        for (uint32_t j = d; j < Size; ++j)
            Out[j] = static_cast<uint8_t>(Row[j] - ((Row[j - d] + Previous[j]) >> 1));
        break;
    case pfPaeth:
        // With left and upper-left both 0 the Paeth predictor always yields the byte above, so it
        // is subtracted directly.
        for (uint32_t j = 0; j < d; ++j)
            Out[j] = static_cast<uint8_t>(Row[j] - Previous[j]);
        for (uint32_t j = d; j < Size; ++j)
            Out[j] = static_cast<uint8_t>(Row[j] -
                                          PaethPredictor(Row[j - d], Previous[j], Previous[j - d]));
        break;
    default:
        std::copy_n(Row, Size, Out);
        break;
    }
}

// Runs from left to right because Row[j - d] must already be restored when byte j needs it.
void UnfilterRow(uint8_t Filter, uint8_t* Row, const uint8_t* Previous, uint32_t Size,
                 uint32_t PixelBytes) {
    const uint32_t d = std::min(PixelBytes, Size);
    switch (Filter) {
    case pfSub:
        for (uint32_t j = d; j < Size; ++j)
            Row[j] = static_cast<uint8_t>(Row[j] + Row[j - d]);
        break;
    case pfUp:
        for (uint32_t j = 0; j < Size; ++j)
            Row[j] = static_cast<uint8_t>(Row[j] + Previous[j]);
        break;
    case pfAverage:
        for (uint32_t j = 0; j < d; ++j)
            Row[j] = static_cast<uint8_t>(Row[j] + (Previous[j] >> 1));
        for (uint32_t j = d; j < Size; ++j)
            Row[j] = static_cast<uint8_t>(Row[j] + ((Row[j - d] + Previous[j]) >> 1));
        break;
    case pfPaeth:
        for (uint32_t j = 0; j < d; ++j)
            Row[j] = static_cast<uint8_t>(Row[j] + Previous[j]);
        for (uint32_t j = d; j < Size; ++j)
            Row[j] = static_cast<uint8_t>(Row[j] +
                                          PaethPredictor(Row[j - d], Previous[j], Previous[j - d]));
        break;
    default:
        break;
    }
}
