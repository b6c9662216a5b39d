#pragma once

// Writes an image again in a new pixel format: a new header, palette,
// transparency and image data; the other chunks as the codec writes them, the
// ones that depend on the format restated for it.

#include "png_animation.h"
#include "png_reduce.h"

#include <cstdint>
#include <vector>

class TPngRewriter {
public:
    // Renders the chunks that stay the same for every format, so that Write
    // may run on several threads at once. The image's chunks save with its
    // compression level. With an animation, its frames are written anew
    // where the first of them stood after the image data.
    TPngRewriter(TPngImage& Image, const TChunkConstraints& Constraints,
                 const TAnimation* Animation = nullptr);

    // The whole file: the format's header, its chunks and the zlib stream
    // of its filtered rows as image data, and the frames' streams in their
    // fdAT chunks.
    std::vector<uint8_t> Write(const TPixelFormat& Format, const std::vector<uint8_t>& ZlibStream,
                               const std::vector<std::vector<uint8_t>>& FrameStreams = {}) const;

private:
    // A rendered chunk, or the place of one restated for each format: sBIT,
    // or the frames of an animation.
    enum class TPieceKind : uint8_t { pkRendered, pkSignificantBits, pkFrames };
    struct TPiece {
        std::vector<uint8_t> Bytes;
        TPieceKind Kind = TPieceKind::pkRendered;
    };
    void AppendPieces(TStream& Out, const std::vector<TPiece>& Pieces, const TPixelFormat& Format,
                      const std::vector<std::vector<uint8_t>>& FrameStreams) const;
    void AppendPaletteGroup(TStream& Out, const TPixelFormat& Format) const;

    const TChunkConstraints& fConstraints;
    const TAnimation* fAnimation;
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
