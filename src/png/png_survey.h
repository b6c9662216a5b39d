#pragma once

// What the pixels of a decoded image allow: grey, opaque, 8 bits, the grey
// depths, a colour key in place of alpha, and the colours when few.

#include "png_pixels.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct TImageSurvey {
    bool Grey = true;     // R = G = B everywhere
    bool Opaque = true;   // no pixel has alpha below full
    bool Partial = false; // some pixel is neither opaque nor fully transparent
    bool EightBit = true; // every sample is a multiple of 257
    // Bit n set when every grey level is exact at n bits (1, 2, 4).
    uint8_t GreyDepths = 0b10110;
    // The colour of the fully transparent pixels when they all share it and
    // no opaque pixel has it: a tRNS colour key can replace the alpha.
    std::optional<TRgba16> KeyColour;
    // The colours used and how often, most frequent first; empty when more
    // than 256.
    std::vector<std::pair<TRgba16, uint64_t>> Colours;
};

TImageSurvey SurveyImage(const TPixelReader& Reader);
// The survey of several images taken as one, as the frames of an animation
// that share one format.
TImageSurvey SurveyImages(const std::vector<const TPixelReader*>& Readers);
