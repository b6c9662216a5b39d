#pragma once

// Writes an image again in a new pixel format: a new header, palette,
// transparency and image data; the other chunks as the codec writes them, the
// ones that depend on the format restated for it.

#include "png_reduce.h"

#include <cstdint>
#include <vector>

class TPngRewriter {
public:
    // Renders the chunks that stay the same for every format, so that Write
    // may run on several threads at once. The image's chunks save with its
    // compression level.
    TPngRewriter(TPngImage& Image, const TChunkConstraints& Constraints);

    // The whole file: the format's header, its chunks and the zlib stream
    // of its filtered rows as image data.
    std::vector<uint8_t> Write(const TPixelFormat& Format,
                               const std::vector<uint8_t>& ZlibStream) const;

private:
    // A rendered chunk; sBIT is left to be restated for each format.
    struct TPiece {
        std::vector<uint8_t> Bytes;
        bool SignificantBits = false;
    };
    void AppendPieces(TStream& Out, const std::vector<TPiece>& Pieces,
                      const TPixelFormat& Format) const;
    void AppendPaletteGroup(TStream& Out, const TPixelFormat& Format) const;

    const TChunkConstraints& fConstraints;
    uint32_t fWidth;
    uint32_t fHeight;
    // Before and after the first image data chunk.
    std::vector<TPiece> fBefore;
    std::vector<TPiece> fAfter;
    // Chunks kept as loaded beside the new palette: a suggested palette,
    // hIST, and bKGD and sBIT where the format stays.
    std::vector<uint8_t> fSuggestedPalette;
    std::vector<uint8_t> fHistogram;
    std::vector<uint8_t> fBackground;
    std::vector<uint8_t> fSignificantBits;
};
