#pragma once

// The savings a job makes only on request, since some programs read what
// they change: the chunks only software reads, stripped, and the colour
// under fully transparent pixels, cleaned. Neither changes what a viewer
// shows.

#include "effort.h"
#include "png_image.h"
#include "png_strip.h"

#include <cstdint>
#include <vector>

struct TSavings {
    TStripLevel Strip = TStripLevel::slNone;
    bool CleanAlpha = false;
    bool Any() const { return Strip != TStripLevel::slNone || CleanAlpha; }
};

// Whether the savings can be checked on the image: its pixels can be read
// and compared.
bool SavingsApply(const TPngImage& Image);

// Strips and cleans the loaded image as the savings ask. The fills of
// transparent pixels are measured with the filters the effort's encoding
// is likely to use.
void ApplySavings(TPngImage& Image, const TSavings& Savings, TEffort Effort);

// The file with the image's chunks, stripped and saved at the level, around
// the file's own image data chunks byte for byte. Empty when the image's
// header is no longer the file's, which the data would not fit, or the
// file's image data chunks cannot be found.
std::vector<uint8_t> KeepOwnImageData(TPngImage& Image, const std::vector<uint8_t>& File,
                                      TCompressionLevel Level);

// Raises EEffortMismatch unless the encoding shows what the original
// shows: every pixel and every frame, but with CleanAlpha the colour only of
// pixels that are not fully transparent.
void VerifySavings(const TPngImage& Original, const std::vector<uint8_t>& Encoding,
                   const TSavings& Savings);
