// Pixel formats and the format-dependent chunk data of a format.
#include "png_format.h"

#include <algorithm>

uint16_t ScaleTo16(uint32_t sample, int bitDepth) {
    return static_cast<uint16_t>(sample * SampleUnit(bitDepth));
}

uint32_t SampleUnit(int bitDepth) {
    return 65535u / ((uint32_t{1} << bitDepth) - 1);
}

bool FitsDepth(uint16_t value, int bitDepth) {
    return value % SampleUnit(bitDepth) == 0;
}

bool IsEightBit(const TRgba16& pixel) {
    return FitsDepth(pixel.R, 8) && FitsDepth(pixel.G, 8) && FitsDepth(pixel.B, 8) &&
           FitsDepth(pixel.A, 8);
}

std::optional<TPixelFormat> TPixelFormat::FromHeader(uint8_t colorType, uint8_t bitDepth) {
    switch (colorType) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 6: {
        TPixelFormat format;
        format.ColorType = static_cast<TColorType>(colorType);
        format.BitDepth = bitDepth;
        return format;
    }
    default:
        return std::nullopt;
    }
}

uint32_t TPixelFormat::RowBytes(uint32_t width) const {
    return static_cast<uint32_t>((uint64_t{width} * uint64_t(BitsPerPixel()) + 7) / 8);
}

uint32_t TPixelFormat::PixelBytes() const {
    if (ColorType == TColorType::Palette)
        return 1;
    return static_cast<uint32_t>(std::max(1, BitsPerPixel() / 8));
}

bool TPixelFormat::Supported() const {
    switch (ColorType) {
    case TColorType::Grey:
    case TColorType::Palette: // 16-bit palette images are handled like 16-bit grey
        return BitDepth == 1 || BitDepth == 2 || BitDepth == 4 || BitDepth == 8 || BitDepth == 16;
    default:
        return BitDepth == 8 || BitDepth == 16;
    }
}

namespace {

void PutBigEndian16(std::vector<uint8_t>& data, uint32_t value) {
    data.push_back(static_cast<uint8_t>(value >> 8));
    data.push_back(static_cast<uint8_t>(value));
}

} // namespace

std::optional<std::vector<uint8_t>> ConvertBackground(const TPixelFormat& format,
                                                      const TRgba16& background) {
    const auto sample = [&](uint16_t value) { return value / SampleUnit(format.BitDepth); };
    const auto fits = [&](uint16_t value) { return FitsDepth(value, format.BitDepth); };
    std::vector<uint8_t> data;
    switch (format.ColorType) {
    case TColorType::Grey:
    case TColorType::GreyAlpha:
        if (!background.IsGrey() || !fits(background.R))
            return std::nullopt;
        PutBigEndian16(data, sample(background.R));
        return data;
    case TColorType::Palette: {
        const auto entry = std::find_if(format.Palette.begin(), format.Palette.end(),
                                        [&](const TRgba16& e) { return e.SameColour(background); });
        if (entry == format.Palette.end())
            return std::nullopt;
        data.push_back(static_cast<uint8_t>(entry - format.Palette.begin()));
        return data;
    }
    default:
        if (!fits(background.R) || !fits(background.G) || !fits(background.B))
            return std::nullopt;
        for (uint16_t value : {background.R, background.G, background.B})
            PutBigEndian16(data, sample(value));
        return data;
    }
}

std::optional<std::vector<uint8_t>> ConvertSignificantBits(const TPixelFormat& format,
                                                           const std::array<uint8_t, 4>& bits) {
    const bool greyBits = bits[0] == bits[1] && bits[1] == bits[2];
    std::vector<uint8_t> data;
    switch (format.ColorType) {
    case TColorType::Grey:
        data = {bits[0]};
        break;
    case TColorType::GreyAlpha:
        data = {bits[0], bits[3]};
        break;
    case TColorType::TruecolourAlpha:
        data = {bits[0], bits[1], bits[2], bits[3]};
        break;
    default:
        data = {bits[0], bits[1], bits[2]};
        break;
    }
    const int depth = format.ColorType == TColorType::Palette ? 8 : format.BitDepth;
    if ((IsGreyType(format.ColorType) && !greyBits) ||
        std::any_of(data.begin(), data.end(), [&](uint8_t b) { return b == 0 || b > depth; }))
        return std::nullopt;
    return data;
}

std::vector<uint8_t> PaletteData(const TPixelFormat& format) {
    std::vector<uint8_t> data;
    for (const TRgba16& entry : format.Palette)
        for (uint16_t value : {entry.R, entry.G, entry.B})
            data.push_back(static_cast<uint8_t>(value >> 8));
    return data;
}

std::vector<uint8_t> TransparencyData(const TPixelFormat& format) {
    std::vector<uint8_t> data;
    if (format.ColorType == TColorType::Palette) {
        const auto last = std::find_if(format.Palette.rbegin(), format.Palette.rend(),
                                       [](const TRgba16& e) { return e.A != Opaque16; });
        for (auto entry = format.Palette.begin(); entry != last.base(); ++entry)
            data.push_back(static_cast<uint8_t>(entry->A >> 8));
    } else if (format.Key) {
        const uint32_t unit = SampleUnit(format.BitDepth);
        const uint16_t key[] = {format.Key->R, format.Key->G, format.Key->B};
        for (int i = 0; i < format.Channels(); ++i)
            PutBigEndian16(data, key[i] / unit);
    }
    return data;
}
