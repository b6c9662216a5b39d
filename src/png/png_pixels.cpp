// Reads the pixels of a decoded image as RGBA at 16 bits, whatever layout they are held in.
#include "png_pixels.h"

#include "png_ancillary.h"

#include <algorithm>

namespace {

const TChunk* FindChunk(const TPngImage& image, std::string_view name) {
    const TPNGList& chunks = image.Chunks();
    for (uint32_t i = 0; i < chunks.Count(); ++i)
        if (chunks.Item(i)->Name() == name)
            return chunks.Item(i);
    return nullptr;
}

} // namespace

TPixelReader::TPixelReader(const TPngImage& image)
    : fHeader(&image.Header()), fWidth(fHeader->Width()), fHeight(fHeader->Height()),
      fColorType(fHeader->Format().ColorType), fBitDepth(fHeader->BitDepth()) {
    // The bytes as loaded: a save restates the chunk's data for 2-bit grey.
    if (const auto* transparency = image.Chunks().ItemFromClass<TChunktRNS>()) {
        fHasTransparency = true;
        fTransparency.assign(transparency->Data(), transparency->Data() + transparency->DataSize());
    }
    fHasPaletteChunk = FindChunk(image, "PLTE") != nullptr;
    if (fColorType == TColorType::Palette)
        for (const TPaletteEntry& entry : image.Palette()) {
            const size_t index = fPalette.size();
            const uint8_t alpha = index < fTransparency.size() ? fTransparency[index] : 255;
            fPalette.push_back({ScaleTo16(entry.Red, 8), ScaleTo16(entry.Green, 8),
                                ScaleTo16(entry.Blue, 8), ScaleTo16(alpha, 8)});
        }
}

std::optional<TPixelReader> TPixelReader::For(const TPngImage& image) {
    if (!image.HasHeader())
        return std::nullopt;
    TPixelReader reader(image);
    if (!reader.Consistent())
        return std::nullopt;
    return reader;
}

bool TPixelReader::Consistent() const {
    if (fWidth == 0 || fHeight == 0 || !fHeader->ImageData)
        return false;
    switch (fColorType) {
    case TColorType::Grey:
        return !fHasPaletteChunk;
    case TColorType::Palette:
        return fBitDepth <= 8 && fHasPaletteChunk && !fPalette.empty() &&
               fTransparency.size() <= fPalette.size() && IndicesInPalette();
    case TColorType::GreyAlpha:
        return !fHasPaletteChunk && !fHasTransparency;
    case TColorType::TruecolourAlpha:
        return !fHasTransparency;
    default:
        return true;
    }
}

bool TPixelReader::IndicesInPalette() const {
    std::vector<uint8_t> indices(fWidth);
    for (uint32_t row = 0; row < fHeight; ++row) {
        ReadIndexRow(row, indices.data());
        if (*std::max_element(indices.begin(), indices.end()) >= fPalette.size())
            return false;
    }
    return true;
}

// Grey and palette samples are held packed as in the file, 2-bit samples as
// 4-bit ones (grey as 5 x s), 16-bit ones split over the data and extra buffers.
uint32_t TPixelReader::SmallSample(const uint8_t* data, const uint8_t* extra, uint32_t x) const {
    const int held = fHeader->BitsPerPixel();
    if (fBitDepth == 16)
        return uint32_t{data[x]} << 8 | extra[x];
    const uint32_t value = PackedSample(data, x, held);
    return fBitDepth == 2 && fColorType == TColorType::Grey ? value / 5 : value;
}

uint32_t TPixelReader::WideSample(const uint8_t* data, const uint8_t* extra, size_t at) const {
    return fBitDepth == 16 ? uint32_t{data[at]} << 8 | extra[at] : data[at];
}

// A colour key matches the samples as the file holds them, before scaling.
uint16_t TPixelReader::AlphaForKey(uint32_t r, uint32_t g, uint32_t b) const {
    if (!fHasTransparency)
        return Opaque16;
    const auto keySample = [&](size_t i) {
        return 2 * i + 1 < fTransparency.size()
                   ? uint32_t{fTransparency[2 * i]} << 8 | fTransparency[2 * i + 1]
                   : uint32_t{0x10000}; // no key: matches no sample
    };
    if (fColorType == TColorType::Grey)
        return r == keySample(0) ? 0 : Opaque16;
    return r == keySample(0) && g == keySample(1) && b == keySample(2) ? 0 : Opaque16;
}

void TPixelReader::ReadRow(uint32_t row, TRgba16* pixels) const {
    const size_t offset = size_t{fHeight - 1 - row} * size_t(fHeader->BytesPerRow);
    const uint8_t* data = fHeader->ImageData.Get() + offset;
    const uint8_t* extra = fBitDepth == 16 ? fHeader->ExtraImageData.Get() + offset : nullptr;
    const size_t alphaOffset = size_t{row} * fWidth;
    const uint8_t* alpha = fHeader->ImageAlpha ? fHeader->ImageAlpha.Get() + alphaOffset : nullptr;
    const uint8_t* extraAlpha =
        fHeader->ExtraImageAlpha ? fHeader->ExtraImageAlpha.Get() + alphaOffset : nullptr;
    const auto alphaAt = [&](uint32_t x) {
        return ScaleTo16(WideSample(alpha, extraAlpha, x), fBitDepth);
    };
    for (uint32_t x = 0; x < fWidth; ++x) {
        TRgba16& pixel = pixels[x];
        switch (fColorType) {
        case TColorType::Grey: {
            const uint32_t grey = SmallSample(data, extra, x);
            const uint16_t level = ScaleTo16(grey, fBitDepth);
            pixel = {level, level, level, AlphaForKey(grey, grey, grey)};
            break;
        }
        case TColorType::Palette:
            pixel = fPalette[SmallSample(data, extra, x)];
            break;
        case TColorType::GreyAlpha: {
            const uint16_t level = ScaleTo16(WideSample(data, extra, x), fBitDepth);
            pixel = {level, level, level, alphaAt(x)};
            break;
        }
        default: { // truecolour, with or without alpha: blue, green, red
            const size_t at = size_t{x} * 3;
            const uint32_t r = WideSample(data, extra, at + 2);
            const uint32_t g = WideSample(data, extra, at + 1);
            const uint32_t b = WideSample(data, extra, at);
            pixel = {ScaleTo16(r, fBitDepth), ScaleTo16(g, fBitDepth), ScaleTo16(b, fBitDepth),
                     HasAlphaChannel(fColorType) ? alphaAt(x) : AlphaForKey(r, g, b)};
            break;
        }
        }
    }
}

void TPixelReader::ReadIndexRow(uint32_t row, uint8_t* indices) const {
    const uint8_t* data =
        fHeader->ImageData.Get() + size_t{fHeight - 1 - row} * size_t(fHeader->BytesPerRow);
    for (uint32_t x = 0; x < fWidth; ++x)
        indices[x] = static_cast<uint8_t>(SmallSample(data, nullptr, x));
}

bool SamePixels(const TPngImage& first, const TPngImage& second) {
    const std::optional<TPixelReader> a = TPixelReader::For(first);
    const std::optional<TPixelReader> b = TPixelReader::For(second);
    if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height())
        return false;
    std::vector<TRgba16> rowA(a->Width());
    std::vector<TRgba16> rowB(b->Width());
    for (uint32_t row = 0; row < a->Height(); ++row) {
        a->ReadRow(row, rowA.data());
        b->ReadRow(row, rowB.data());
        if (rowA != rowB)
            return false;
    }
    return true;
}
