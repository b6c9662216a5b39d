#pragma once

// The pixel format of PNG image data: the colour type and bit depth with what
// follows from them, and the palette or colour key a written format carries;
// the chunks whose data depends on the format, restated for one.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The colour types of the IHDR chunk, by their numbers there.
enum class TColorType : uint8_t {
    ctGrey = 0,
    ctTruecolour = 2,
    ctPalette = 3,
    ctGreyAlpha = 4,
    ctTruecolourAlpha = 6,
};

// Samples of one pixel: 1 grey or index, 2 grey and alpha, 3 colour, 4 colour and alpha.
constexpr int ChannelsOf(TColorType Type) {
    switch (Type) {
    case TColorType::ctTruecolour:
        return 3;
    case TColorType::ctGreyAlpha:
        return 2;
    case TColorType::ctTruecolourAlpha:
        return 4;
    default:
        return 1;
    }
}
constexpr bool HasAlphaChannel(TColorType Type) {
    return Type == TColorType::ctGreyAlpha || Type == TColorType::ctTruecolourAlpha;
}
constexpr bool IsGreyType(TColorType Type) {
    return Type == TColorType::ctGrey || Type == TColorType::ctGreyAlpha;
}

// One pixel as 16-bit red, green, blue and alpha; lower depths scaled up so
// that full intensity is 65535.
struct TRgba16 {
    uint16_t R = 0, G = 0, B = 0, A = 0;
    bool operator==(const TRgba16&) const = default;
    bool IsGrey() const { return R == G && G == B; }
    // Red, green and blue the same; alpha may differ.
    bool SameColour(const TRgba16& Other) const {
        return R == Other.R && G == Other.G && B == Other.B;
    }
    // The four samples in one number, for sets and maps of colours.
    uint64_t Key() const { return uint64_t{R} << 48 | uint64_t{G} << 32 | uint64_t{B} << 16 | A; }
};

constexpr uint16_t Opaque16 = 65535;

// A sample of the given bit depth (1 to 16) scaled to 16 bits.
uint16_t ScaleTo16(uint32_t Sample, int BitDepth);
// The step between the 16-bit values of neighbouring samples of a depth.
uint32_t SampleUnit(int BitDepth);
// Whether a 16-bit value is exact at the depth.
bool FitsDepth(uint16_t Value, int BitDepth);
// Whether all four samples are exact at 8 bits.
bool IsEightBit(const TRgba16& Pixel);

// Samples below 8 bits packed in a row, the first in the high bits of the
// first byte: the one at index, and one put there into a row of zeros.
inline unsigned PackedSample(const uint8_t* Row, size_t Index, int Depth) {
    const size_t bit = Index * size_t(Depth);
    return (Row[bit / 8] >> (8 - Depth - int(bit % 8))) & ((1u << Depth) - 1);
}
inline void PutPackedSample(uint8_t* Row, size_t Index, int Depth, unsigned Value) {
    const size_t bit = Index * size_t(Depth);
    Row[bit / 8] = static_cast<uint8_t>(Row[bit / 8] | Value << (8 - Depth - int(bit % 8)));
}

// A pixel format: what the IHDR chunk states and, for a format to write, the
// palette or colour key that goes with it.
struct TPixelFormat {
    TColorType ColorType = TColorType::ctGrey;
    uint8_t BitDepth = 8;
    // Palette: the entries, alpha included, at 16 bits per sample.
    std::vector<TRgba16> Palette;
    // Palette: the source's own indices are written, its palette kept.
    bool SourceIndices = false;
    // Grey and truecolour: the colour a tRNS chunk makes transparent.
    std::optional<TRgba16> Key;
    bool operator==(const TPixelFormat&) const = default;

    // The colour type and bit depth as IHDR holds them; nothing for a colour
    // type PNG does not define.
    static std::optional<TPixelFormat> FromHeader(uint8_t ColorType, uint8_t BitDepth);

    int Channels() const { return ChannelsOf(ColorType); }
    int BitsPerPixel() const { return Channels() * BitDepth; }
    // Bytes of a packed row of that many pixels.
    uint32_t RowBytes(uint32_t Width) const;
    // The filter distance: bytes of a whole pixel, at least 1. Palette
    // indices keep 1 even at 16 bits, which the decoder takes like grey.
    uint32_t PixelBytes() const;
    // Whether the codec has row routines for the colour type and depth.
    bool Supported() const;
};

// The data of the chunks that depend on the format, restated for it: bKGD
// and sBIT; nothing when the chunk cannot hold it.
std::optional<std::vector<uint8_t>> ConvertBackground(const TPixelFormat& Format,
                                                      const TRgba16& Background);
std::optional<std::vector<uint8_t>> ConvertSignificantBits(const TPixelFormat& Format,
                                                           const std::array<uint8_t, 4>& Bits);
// The data of PLTE and tRNS for the format; tRNS empty when none is needed.
std::vector<uint8_t> PaletteData(const TPixelFormat& Format);
std::vector<uint8_t> TransparencyData(const TPixelFormat& Format);
// Bytes of the PLTE and tRNS chunks that a file in the format holds, their
// framing included.
size_t FormatChunkBytes(const TPixelFormat& Format);
