// Pixel formats and the format-dependent chunk data of a format.
#include "png_format.h"

#include "png_types.h"

#include <algorithm>

// Converts samples between PNG bit depths and 16 bits, works out the row layout of a pixel format,
// and restates palette, transparency, background and significant-bit data for it. The sample
// conversions rest on SampleUnit: multiplying by it scales up, dividing by it scales back, and a
// zero remainder means that nothing is lost. The background conversion makes that test before
// dividing and gives nothing when the format cannot hold the colour; the transparency data divides
// a colour key without a test.
uint16_t ScaleTo16(uint32_t Sample, int BitDepth) {
    return static_cast<uint16_t>(Sample * SampleUnit(BitDepth));
}

// The divisor goes into 65535 without remainder at each PNG depth: the unit is 65535, 21845, 4369,
// 257 or 1 for 1, 2, 4, 8 or 16 bits, so the largest sample lands exactly on 65535. A depth of 0
// would divide by zero.
uint32_t SampleUnit(int BitDepth) {
    return 65535u / ((uint32_t{1} << BitDepth) - 1);
}

// At 8 bits 51400 fits, being 200 times 257, while 51401 does not.
bool FitsDepth(uint16_t Value, int BitDepth) {
    return Value % SampleUnit(BitDepth) == 0;
}

bool IsEightBit(const TRgba16& Pixel) {
    return FitsDepth(Pixel.R, 8) && FitsDepth(Pixel.G, 8) && FitsDepth(Pixel.B, 8) &&
           FitsDepth(Pixel.A, 8);
}

// Only the colour type is checked; the depth is stored as given, so Supported has to be asked
// before the format is used.
std::optional<TPixelFormat> TPixelFormat::FromHeader(uint8_t ColorType, uint8_t BitDepth) {
    switch (ColorType) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 6: {
        TPixelFormat format;
        format.ColorType = static_cast<TColorType>(ColorType);
        format.BitDepth = BitDepth;
        return format;
    }
    default:
        return std::nullopt;
    }
}

uint32_t TPixelFormat::RowBytes(uint32_t Width) const {
    // Rounds up to whole bytes: 5 pixels of 4 bits are 20 bits and take 3 bytes. The product is
    // formed in 64 bits because it can exceed 32.
    return static_cast<uint32_t>((uint64_t{Width} * uint64_t(BitsPerPixel()) + 7) / 8);
}

uint32_t TPixelFormat::PixelBytes() const {
    if (ColorType == TColorType::ctPalette)
        return 1;
    return static_cast<uint32_t>(std::max(1, BitsPerPixel() / 8));
}

bool TPixelFormat::Supported() const {
    switch (ColorType) {
    case TColorType::ctGrey:
    case TColorType::ctPalette: // 16-bit palette images are handled like 16-bit grey
        return BitDepth == 1 || BitDepth == 2 || BitDepth == 4 || BitDepth == 8 || BitDepth == 16;
    default:
        return BitDepth == 8 || BitDepth == 16;
    }
}

namespace {

void PutBigEndian16(std::vector<uint8_t>& Data, uint32_t Value) {
    Data.resize(Data.size() + 2);
    WriteBigEndian16(Data.data() + Data.size() - 2, static_cast<uint16_t>(Value));
}

} // namespace

std::optional<std::vector<uint8_t>> ConvertBackground(const TPixelFormat& Format,
                                                      const TRgba16& Background) {
    const auto sample = [&](uint16_t Value) { return Value / SampleUnit(Format.BitDepth); };
    const auto fits = [&](uint16_t Value) { return FitsDepth(Value, Format.BitDepth); };
    std::vector<uint8_t> data;
    switch (Format.ColorType) {
    case TColorType::ctGrey:
    case TColorType::ctGreyAlpha:
        if (!Background.IsGrey() || !fits(Background.R))
            return std::nullopt;
        // Two bytes whatever the depth: 34952 at 4 bits is 8 times 4369 and is stored as 8.
        PutBigEndian16(data, sample(Background.R));
        return data;
    case TColorType::ctPalette: {
        // The first of several entries with the same colour wins. Its index goes out as one byte,
        // so the palette must not exceed 256 entries.
        const auto entry = std::find_if(Format.Palette.begin(), Format.Palette.end(),
                                        [&](const TRgba16& E) { return E.SameColour(Background); });
        if (entry == Format.Palette.end())
            return std::nullopt;
        data.push_back(static_cast<uint8_t>(entry - Format.Palette.begin()));
        return data;
    }
    default:
        if (!fits(Background.R) || !fits(Background.G) || !fits(Background.B))
            return std::nullopt;
        for (uint16_t value : {Background.R, Background.G, Background.B})
            PutBigEndian16(data, sample(value));
        return data;
    }
}

std::optional<std::vector<uint8_t>> ConvertSignificantBits(const TPixelFormat& Format,
                                                           const std::array<uint8_t, 4>& Bits) {
    const bool greyBits = Bits[0] == Bits[1] && Bits[1] == Bits[2];
    std::vector<uint8_t> data;
    switch (Format.ColorType) {
    case TColorType::ctGrey:
        data = {Bits[0]};
        break;
    case TColorType::ctGreyAlpha:
        data = {Bits[0], Bits[3]};
        break;
    case TColorType::ctTruecolourAlpha:
        data = {Bits[0], Bits[1], Bits[2], Bits[3]};
        break;
    default:
        data = {Bits[0], Bits[1], Bits[2]};
        break;
    }
    // PNG palette entries have 8 bits per sample however narrow the indices are, so 8 is the limit
    // for them.
    const int depth = Format.ColorType == TColorType::ctPalette ? 8 : Format.BitDepth;
    if ((IsGreyType(Format.ColorType) && !greyBits) ||
        std::any_of(data.begin(), data.end(), [&](uint8_t B) { return B == 0 || B > depth; }))
        return std::nullopt;
    return data;
}

std::vector<uint8_t> PaletteData(const TPixelFormat& Format) {
    std::vector<uint8_t> data;
    // The high byte restores an 8-bit sample: 200 scales to 51400, and 51400 >> 8 is 200.
    for (const TRgba16& entry : Format.Palette)
        for (uint16_t value : {entry.R, entry.G, entry.B})
            data.push_back(static_cast<uint8_t>(value >> 8));
    return data;
}

std::vector<uint8_t> TransparencyData(const TPixelFormat& Format) {
    std::vector<uint8_t> data;
    if (Format.ColorType == TColorType::ctPalette) {
        // Searching backwards leaves last.base() just past the last entry that is not opaque, and
        // the opaque tail is dropped. Alphas of 0, 255, 128, 255 give three bytes; a wholly opaque
        // palette gives none, as base() is then begin().
        const auto last = std::find_if(Format.Palette.rbegin(), Format.Palette.rend(),
                                       [](const TRgba16& E) { return E.A != Opaque16; });
        for (auto entry = Format.Palette.begin(); entry != last.base(); ++entry)
            data.push_back(static_cast<uint8_t>(entry->A >> 8));
    } else if (Format.Key) {
        const uint32_t unit = SampleUnit(Format.BitDepth);
        const uint16_t key[] = {Format.Key->R, Format.Key->G, Format.Key->B};
        // Grey writes the red sample alone, truecolour all three.
        for (int i = 0; i < Format.Channels(); ++i)
            PutBigEndian16(data, key[i] / unit);
    }
    return data;
}

size_t FormatChunkBytes(const TPixelFormat& Format) {
    const size_t palette = Format.Palette.size() * 3;
    const size_t transparency = TransparencyData(Format).size();
    return (palette ? ChunkFramingSize + palette : 0) +
           (transparency ? ChunkFramingSize + transparency : 0);
}
