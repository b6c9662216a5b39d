// The row filters: the bytes before the first whole pixel have no left
// neighbour and take 0 in its place.
#include "png_filter.h"

#include <algorithm>

void FilterRow(TFilter filter, const uint8_t* row, const uint8_t* previous, uint32_t size,
               uint32_t pixelBytes, uint8_t* out) {
    const uint32_t d = std::min(pixelBytes, size);
    switch (filter) {
    case pfSub:
        std::copy_n(row, d, out);
        for (uint32_t j = d; j < size; ++j)
            out[j] = static_cast<uint8_t>(row[j] - row[j - d]);
        break;
    case pfUp:
        for (uint32_t j = 0; j < size; ++j)
            out[j] = static_cast<uint8_t>(row[j] - previous[j]);
        break;
    case pfAverage:
        for (uint32_t j = 0; j < d; ++j)
            out[j] = static_cast<uint8_t>(row[j] - (previous[j] >> 1));
        for (uint32_t j = d; j < size; ++j)
            out[j] = static_cast<uint8_t>(row[j] - ((row[j - d] + previous[j]) >> 1));
        break;
    case pfPaeth:
        for (uint32_t j = 0; j < d; ++j)
            out[j] = static_cast<uint8_t>(row[j] - previous[j]);
        for (uint32_t j = d; j < size; ++j)
            out[j] = static_cast<uint8_t>(row[j] -
                                          PaethPredictor(row[j - d], previous[j], previous[j - d]));
        break;
    default:
        std::copy_n(row, size, out);
        break;
    }
}

void UnfilterRow(uint8_t filter, uint8_t* row, const uint8_t* previous, uint32_t size,
                 uint32_t pixelBytes) {
    const uint32_t d = std::min(pixelBytes, size);
    switch (filter) {
    case pfSub:
        for (uint32_t j = d; j < size; ++j)
            row[j] = static_cast<uint8_t>(row[j] + row[j - d]);
        break;
    case pfUp:
        for (uint32_t j = 0; j < size; ++j)
            row[j] = static_cast<uint8_t>(row[j] + previous[j]);
        break;
    case pfAverage:
        for (uint32_t j = 0; j < d; ++j)
            row[j] = static_cast<uint8_t>(row[j] + (previous[j] >> 1));
        for (uint32_t j = d; j < size; ++j)
            row[j] = static_cast<uint8_t>(row[j] + ((row[j - d] + previous[j]) >> 1));
        break;
    case pfPaeth:
        for (uint32_t j = 0; j < d; ++j)
            row[j] = static_cast<uint8_t>(row[j] + previous[j]);
        for (uint32_t j = d; j < size; ++j)
            row[j] = static_cast<uint8_t>(row[j] +
                                          PaethPredictor(row[j - d], previous[j], previous[j - d]));
        break;
    default:
        break;
    }
}
