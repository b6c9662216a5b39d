#pragma once

// Pixels of a decoded image as a PNG decoder states them.

#include "png_format.h"
#include "png_image.h"

#include <cstdint>
#include <optional>
#include <vector>

// The pixels of a decoded image as a PNG decoder states them: palette entries
// looked up, tRNS transparency applied, whatever layout the header holds them in.
class TPixelReader {
public:
    // Nothing for images no decoder would agree on: empty ones, 16-bit or
    // missing palettes, indices past the palette, a tRNS chunk beside an
    // alpha channel, a PLTE chunk in a grey image.
    static std::optional<TPixelReader> For(const TPngImage& Image);

    uint32_t Width() const { return fWidth; }
    uint32_t Height() const { return fHeight; }
    // Colour type and bit depth as the file states them (2-bit stays 2).
    TColorType ColorType() const { return fColorType; }
    int BitDepth() const { return fBitDepth; }
    // Palette images: the entries with their tRNS alpha.
    const std::vector<TRgba16>& Palette() const { return fPalette; }

    // Width pixels of the row, top row 0.
    void ReadRow(uint32_t Row, TRgba16* Pixels) const;
    // Palette images: the entry index of each pixel of the row.
    void ReadIndexRow(uint32_t Row, uint8_t* Indices) const;

private:
    explicit TPixelReader(const TPngImage& Image);
    bool Consistent() const;
    bool IndicesInPalette() const;
    // The file's sample at column x of a grey or palette row of held samples.
    uint32_t SmallSample(const uint8_t* Data, const uint8_t* Extra, uint32_t X) const;
    uint32_t WideSample(const uint8_t* Data, const uint8_t* Extra, size_t At) const;
    uint16_t AlphaForKey(uint32_t R, uint32_t G, uint32_t B) const;

    const TChunkIHDR* fHeader = nullptr;
    uint32_t fWidth = 0;
    uint32_t fHeight = 0;
    TColorType fColorType = TColorType::ctGrey;
    int fBitDepth = 0;
    // The tRNS chunk's bytes as the file holds them, and whether there is one.
    std::vector<uint8_t> fTransparency;
    bool fHasTransparency = false;
    bool fHasPaletteChunk = false;
    std::vector<TRgba16> fPalette;
};

// Which samples two images must share: every one, or alpha everywhere and
// the colour only of pixels that are not fully transparent.
enum class TPixelMatch : uint8_t { pmEvery, pmVisible };

// Whether two decoded images show the same pixels, alpha included; false as
// well when either cannot be read.
bool SamePixels(const TPngImage& First, const TPngImage& Second,
                TPixelMatch Match = TPixelMatch::pmEvery);
