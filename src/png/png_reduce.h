#pragma once

// Lossless reductions of a decoded image: what its pixels allow (survey),
// which smaller pixel formats keep every pixel, alpha included, and the rows
// of a format packed as a PNG file holds them.

#include "png_pixels.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// What the pixels of an image allow.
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
TImageSurvey SurveyImage(const TPixelReader& reader);

// What the chunks beside the image data allow and need of a new format.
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
TChunkConstraints ReadChunkConstraints(const TPngImage& image, const TPixelReader& reader);

// A pixel format to write the image in.
struct TPixelFormat {
    uint8_t ColorType = 0;
    uint8_t BitDepth = 8;
    // Colour type 3: the entries, alpha included, at 16 bits per sample.
    std::vector<TRgba16> Palette;
    // Colour type 3: the source's own indices are written, its palette kept.
    bool SourceIndices = false;
    // Colour types 0 and 2: the colour a tRNS chunk makes transparent.
    std::optional<TRgba16> Key;
    bool operator==(const TPixelFormat&) const = default;

    // Bytes of a packed row and the filter distance in bytes.
    uint32_t RowBytes(uint32_t width) const;
    uint32_t PixelBytes() const;
};

// The formats worth a trial, fewest bytes per pixel first; each keeps every
// pixel and lets the chunks be converted.
std::vector<TPixelFormat> CandidateFormats(const TPixelReader& reader, const TImageSurvey& survey,
                                           const TChunkConstraints& constraints);

// The data of the chunks that depend on the format, restated for it: bKGD
// and sBIT; nothing when the chunk cannot hold it.
std::optional<std::vector<uint8_t>> ConvertBackground(const TPixelFormat& format,
                                                      const TRgba16& background);
std::optional<std::vector<uint8_t>> ConvertSignificantBits(const TPixelFormat& format,
                                                           const std::array<uint8_t, 4>& bits);
// The data of PLTE and tRNS for the format; tRNS empty when none is needed.
std::vector<uint8_t> PaletteData(const TPixelFormat& format);
std::vector<uint8_t> TransparencyData(const TPixelFormat& format);

// Packed rows of an image without filter bytes.
struct TPackedImage {
    uint32_t Height = 0;
    uint32_t RowBytes = 0;
    uint32_t PixelBytes = 1;
    std::vector<uint8_t> Rows;
    const uint8_t* Row(uint32_t row) const { return Rows.data() + size_t{row} * RowBytes; }
};

// The rows of the image in the format; nothing when they would exceed the
// size limit of decoded images.
std::optional<TPackedImage> PackImage(const TPixelReader& reader, const TPixelFormat& format);
