// Reads the pixels of a decoded image as RGBA at 16 bits, whatever layout they are held in.
#include "png_pixels.h"

#include "png_ancillary.h"

#include <algorithm>

// The caller must know that Image has a header, as For does. fHeader stays a pointer to that
// header, so the image has to outlive the reader, while the tRNS bytes and the palette are copied.
// fHeader is declared first in the class, so it is set before the other initialisers read through
// it.
TPixelReader::TPixelReader(const TPngImage& Image)
    : fHeader(&Image.Header()), fWidth(fHeader->Width()), fHeight(fHeader->Height()),
      fColorType(fHeader->Format().ColorType), fBitDepth(fHeader->BitDepth()) {
    // The bytes as loaded: a save restates the chunk's data for 2-bit grey.
    if (const auto* transparency = Image.Chunks().ItemFromClass<TChunktRNS>()) {
        // Set even for a tRNS chunk without data, since Consistent refuses the chunk's mere
        // presence beside an alpha channel.
        fHasTransparency = true;
        fTransparency.assign(transparency->Data(), transparency->Data() + transparency->DataSize());
    }
    fHasPaletteChunk = Image.Chunks().ItemFromClass<TChunkPLTE>() != nullptr;
    if (fColorType == TColorType::ctPalette)
        for (const TPaletteEntry& entry : Image.Palette()) {
            // The index this entry is about to get. tRNS may be shorter than the palette, and
            // entries past its end are opaque: with 2 tRNS bytes and 5 entries, entries 2 to 4
            // take alpha 255.
            const size_t index = fPalette.size();
            const uint8_t alpha = index < fTransparency.size() ? fTransparency[index] : 255;
            fPalette.push_back({ScaleTo16(entry.Red, 8), ScaleTo16(entry.Green, 8),
                                ScaleTo16(entry.Blue, 8), ScaleTo16(alpha, 8)});
        }
}

std::optional<TPixelReader> TPixelReader::For(const TPngImage& Image) {
    if (!Image.HasHeader())
        return std::nullopt;
    TPixelReader reader(Image);
    // Runs on the built reader because it needs the copied palette and, for palette images, reads
    // every row.
    if (!reader.Consistent())
        return std::nullopt;
    return reader;
}

bool TPixelReader::Consistent() const {
    // Comes before the palette case, which reads rows from ImageData and needs at least one pixel
    // in each.
    if (fWidth == 0 || fHeight == 0 || !fHeader->ImageData)
        return false;
    switch (fColorType) {
    case TColorType::ctGrey:
        return !fHasPaletteChunk;
    case TColorType::ctPalette:
        // The depth test has to precede the index scan: ReadIndexRow passes no extra buffer, which
        // SmallSample would read at 16 bits. The scan comes last as it is the one costly test.
        return fBitDepth <= 8 && fHasPaletteChunk && !fPalette.empty() &&
               fTransparency.size() <= fPalette.size() && IndicesInPalette();
    case TColorType::ctGreyAlpha:
        return !fHasPaletteChunk && !fHasTransparency;
    case TColorType::ctTruecolourAlpha:
        return !fHasTransparency;
    // Truecolour may carry both a colour key and a suggested palette.
    default:
        return true;
    }
}

// Lets ReadRow look up fPalette without a bounds check of its own.
bool TPixelReader::IndicesInPalette() const {
    std::vector<uint8_t> indices(fWidth);
    for (uint32_t row = 0; row < fHeight; ++row) {
        ReadIndexRow(row, indices.data());
        // max_element gives an element to dereference because Consistent has already refused a
        // width of zero.
        if (*std::max_element(indices.begin(), indices.end()) >= fPalette.size())
            return false;
    }
    return true;
}

// Grey and palette samples are held packed as in the file, 2-bit samples as
// 4-bit ones (grey as 5 x s), 16-bit ones split over the data and extra buffers.
uint32_t TPixelReader::SmallSample(const uint8_t* Data, const uint8_t* Extra, uint32_t X) const {
    // The bits a sample takes in memory, which differ from fBitDepth for 2-bit images.
    const int held = fHeader->BitsPerPixel();
    if (fBitDepth == 16)
        return uint32_t{Data[X]} << 8 | Extra[X];
    const uint32_t value = PackedSample(Data, X, held);
    // Undoes the held grey scaling, so that held 10 becomes 2 and 15 becomes 3. Palette indices
    // are held unscaled and must not be divided.
    return fBitDepth == 2 && fColorType == TColorType::ctGrey ? value / 5 : value;
}

// At counts samples, not pixels: truecolour passes 3 * x plus the channel, grey with alpha and the
// alpha planes pass x.
uint32_t TPixelReader::WideSample(const uint8_t* Data, const uint8_t* Extra, size_t At) const {
    return fBitDepth == 16 ? uint32_t{Data[At]} << 8 | Extra[At] : Data[At];
}

// A colour key matches the samples as the file holds them, before scaling.
uint16_t TPixelReader::AlphaForKey(uint32_t R, uint32_t G, uint32_t B) const {
    if (!fHasTransparency)
        return Opaque16;
    // Key samples take two big-endian bytes each at any depth: bytes 00 02 make a 2-bit grey
    // sample of 2 transparent. A truecolour key cut to 2 bytes matches no pixel.
    const auto keySample = [&](size_t I) {
        return 2 * I + 1 < fTransparency.size() ? uint32_t{ReadBigEndian16(&fTransparency[2 * I])}
                                                : uint32_t{0x10000}; // no key: matches no sample
    };
    if (fColorType == TColorType::ctGrey)
        return R == keySample(0) ? 0 : Opaque16;
    return R == keySample(0) && G == keySample(1) && B == keySample(2) ? 0 : Opaque16;
}

void TPixelReader::ReadRow(uint32_t Row, TRgba16* Pixels) const {
    // Colour rows are held bottom up: in an image of height 10, row 0 starts at 9 * BytesPerRow.
    const size_t offset = size_t{fHeight - 1 - Row} * size_t(fHeader->BytesPerRow);
    const uint8_t* data = fHeader->ImageData.Get() + offset;
    const uint8_t* extra = fBitDepth == 16 ? fHeader->ExtraImageData.Get() + offset : nullptr;
    // Alpha is held top down with one byte per pixel and no row padding, so neither the flip nor
    // BytesPerRow applies.
    const size_t alphaOffset = size_t{Row} * fWidth;
    const uint8_t* alpha = fHeader->ImageAlpha ? fHeader->ImageAlpha.Get() + alphaOffset : nullptr;
    const uint8_t* extraAlpha =
        fHeader->ExtraImageAlpha ? fHeader->ExtraImageAlpha.Get() + alphaOffset : nullptr;
    const auto alphaAt = [&](uint32_t X) {
        return ScaleTo16(WideSample(alpha, extraAlpha, X), fBitDepth);
    };
    for (uint32_t x = 0; x < fWidth; ++x) {
        TRgba16& pixel = Pixels[x];
        switch (fColorType) {
        case TColorType::ctGrey: {
            const uint32_t grey = SmallSample(data, extra, x);
            const uint16_t level = ScaleTo16(grey, fBitDepth);
            // The key is compared with the unscaled sample, not with level.
            pixel = {level, level, level, AlphaForKey(grey, grey, grey)};
            break;
        }
        case TColorType::ctPalette:
            pixel = fPalette[SmallSample(data, extra, x)];
            break;
        case TColorType::ctGreyAlpha: {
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

// For depths up to 8 only, as no extra buffer is passed on. It also runs inside Consistent, before
// the indices are known to be in the palette, so it must not look them up.
void TPixelReader::ReadIndexRow(uint32_t Row, uint8_t* Indices) const {
    const uint8_t* data =
        fHeader->ImageData.Get() + size_t{fHeight - 1 - Row} * size_t(fHeader->BytesPerRow);
    for (uint32_t x = 0; x < fWidth; ++x)
        Indices[x] = static_cast<uint8_t>(SmallSample(data, nullptr, x));
}

namespace {

bool SameVisiblePixels(const std::vector<TRgba16>& First, const std::vector<TRgba16>& Second) {
    // Second's length is not checked here; SamePixels passes rows of equal width.
    return std::equal(First.begin(), First.end(), Second.begin(),
                      [](const TRgba16& A, const TRgba16& B) {
                          return A.A == B.A && (A.A == 0 || A.SameColour(B));
                      });
}

} // namespace

bool SamePixels(const TPngImage& First, const TPngImage& Second, TPixelMatch Match) {
    const std::optional<TPixelReader> a = TPixelReader::For(First);
    const std::optional<TPixelReader> b = TPixelReader::For(Second);
    // Unreadable images compare as different, even an image with itself.
    if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height())
        return false;
    std::vector<TRgba16> rowA(a->Width());
    std::vector<TRgba16> rowB(b->Width());
    for (uint32_t row = 0; row < a->Height(); ++row) {
        a->ReadRow(row, rowA.data());
        b->ReadRow(row, rowB.data());
        // Identical rows pass at once in both modes; the looser comparison runs just for rows that
        // differ under pmVisible.
        if (rowA != rowB && (Match == TPixelMatch::pmEvery || !SameVisiblePixels(rowA, rowB)))
            return false;
    }
    return true;
}
