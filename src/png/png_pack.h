#pragma once

// The rows of a decoded image packed in a pixel format as a PNG file holds
// them, before filtering.

#include "png_format.h"
#include "png_pixels.h"

#include <cstdint>
#include <optional>
#include <vector>

// Packed rows of an image without filter bytes.
struct TPackedImage {
    uint32_t Height = 0;
    uint32_t RowBytes = 0;
    uint32_t PixelBytes = 1;
    std::vector<uint8_t> Rows;
    const uint8_t* Row(uint32_t Row) const { return Rows.data() + size_t{Row} * RowBytes; }
};

// The rows of the image in the format; nothing when they would exceed the
// size limit of decoded images.
std::optional<TPackedImage> PackImage(const TPixelReader& Reader, const TPixelFormat& Format);
