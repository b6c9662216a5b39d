#pragma once

// What the chunks beside the image data allow and need of a new pixel format.

#include "png_pixels.h"

#include <array>
#include <cstdint>
#include <optional>

struct TChunkConstraints {
    // A chunk the reductions cannot convert: the format stays as it is.
    bool KeepFormat = false;
    // A chunk that depends on the image data in ways unknown here: the
    // interlace method stays as well.
    bool KeepInterlace = false;
    // A colour profile: grey stays grey, colour stays colour.
    bool KeepColourKind = false;
    // A suggested palette beside truecolour data: no grey, no palette.
    bool TruecolourOnly = false;
    // bKGD as a colour, alpha full.
    std::optional<TRgba16> Background;
    // sBIT for red, green, blue and, when the image has an alpha channel, alpha.
    std::optional<std::array<uint8_t, 4>> SignificantBits;
};

// FramesRewritten: the animation chunks are written again for the new format.
TChunkConstraints ReadChunkConstraints(const TPngImage& Image, const TPixelReader& Reader,
                                       bool FramesRewritten = false);
