// The header chunk: checking IHDR and building the buffers of the decoded image.
#include "png_header.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// Turns the 13 bytes of an IHDR chunk into a checked header record and zero-filled buffers for the
// decoded image, and writes the record back. LoadFromStream validates first, then
// BuildImageBuffers derives the row length, buffer sizes, bitmap header and starting palette from
// the record; Assign rebuilds the same way before it copies another chunk's contents. The record
// must therefore be set before BuildImageBuffers runs, and each run discards the former pixels.
TImageBuffer::TImageBuffer(size_t Size) : fSize(Size) {
    // calloc maps zero pages lazily; at least one byte so that an empty
    // buffer is still present.
    fMemory.reset(static_cast<uint8_t*>(std::calloc(std::max<size_t>(Size, 1), 1)));
    if (!fMemory)
        throw std::bad_alloc();
}

namespace {

// Bits of one pixel in ImageData: colour as 24-bit blue, green, red (alpha
// and the low bytes of 16-bit samples have buffers of their own), 2-bit
// samples as 4-bit ones.
int HeldBitsPerPixel(const TPixelFormat& Format) {
    // Channels are tested before depth, so truecolour gets 24 at 16 bits too, and grey with alpha
    // falls through to the grey depths.
    if (Format.Channels() >= 3)
        return 24;
    if (Format.BitDepth == 2)
        return 4;
    return Format.BitDepth == 16 ? 8 : Format.BitDepth;
}

// Stands in for the palette that palette images hold before their PLTE chunk
// is read: a 6x6x6 colour cube followed by a grey ramp.
TPngPalette HalftonePalette() {
    TPngPalette palette;
    palette.reserve(256);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back({static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                                   static_cast<uint8_t>(b * 51)});
    // The cube fills 216 entries, leaving 40 greys from 6 (255 / 41) to 248 (40 * 255 / 41); black
    // and white are already in the cube.
    for (int i = 0; palette.size() < 256; ++i) {
        const auto grey = static_cast<uint8_t>((i + 1) * 255 / 41);
        palette.push_back({grey, grey, grey});
    }
    return palette;
}

} // namespace

std::array<uint8_t, sizeof(TIHDRData)> HeaderBytes(const TIHDRData& Header) {
    std::array<uint8_t, sizeof(TIHDRData)> bytes{};
    WriteBigEndian32(bytes.data(), Header.Width);
    WriteBigEndian32(bytes.data() + 4, Header.Height);
    bytes[8] = Header.BitDepth;
    bytes[9] = Header.ColorType;
    bytes[10] = Header.CompressionMethod;
    bytes[11] = Header.FilterMethod;
    bytes[12] = Header.InterlaceMethod;
    return bytes;
}

bool TChunkIHDR::LoadFromStream(TStream& Stream, const TChunkName& ChunkName, int32_t Size) {
    if (!TChunk::LoadFromStream(Stream, ChunkName, Size))
        return false;
    // Longer data is accepted, and the bytes after the first 13 are ignored.
    if (DataSize() < 13)
        TChunkOwner::RaiseError<EPngInvalidIHDR>();
    TIHDRData data;
    // The copy brings in the single-byte fields; width and height are still big-endian in it and
    // are replaced by the next two statements.
    std::memcpy(&data, Data(), sizeof data);
    data.Width = ReadBigEndian32(Data());
    data.Height = ReadBigEndian32(Data() + 4);
    if (data.Width > 65535 || data.Height > 65535)
        TChunkOwner::RaiseError<EPNGSizeExceeds>();
    if (data.CompressionMethod != 0)
        TChunkOwner::RaiseError<EPNGUnknownCompression>();
    if (data.InterlaceMethod > 1)
        TChunkOwner::RaiseError<EPNGUnknownInterlace>();
    // Combinations without row routines are refused before any buffer exists.
    const std::optional<TPixelFormat> format =
        TPixelFormat::FromHeader(data.ColorType, data.BitDepth);
    if (!format || !format->Supported())
        TChunkOwner::RaiseError<EPngInvalidIHDR>();
    // The record is stored only after the checks above, because BuildImageBuffers reads it through
    // the accessors.
    IHDRData = data;
    fOwner->SetInterlaceMethod(data.InterlaceMethod == 1 ? imAdam7 : imNone);
    BuildImageBuffers();
    return true;
}

void TChunkIHDR::BuildImageBuffers() {
    BitmapInfo = {};
    // The old buffers go before new ones are allocated, so the two sets never take up memory
    // together. An image refused below for its size is left with no buffers.
    ReleaseImageBuffers();
    const TPixelFormat format = Format();
    const int bitsPerPixel = HeldBitsPerPixel(format);
    // Grey images hold a grey palette for drawing, palette images their own.
    HasPalette = IsGreyType(format.ColorType) || format.ColorType == TColorType::ctPalette;

    const uint64_t width = Width();
    const uint64_t height = Height();
    // Rounds a row up to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // is 4, so 16 bytes.
    const uint64_t bytesPerRow = (uint64_t(bitsPerPixel) * width + 31) / 32 * 4;
    const uint64_t dataSize = bytesPerRow * height;
    const bool alpha = HasAlphaChannel(format.ColorType);
    const uint64_t alphaSize = alpha ? width * height : 0;
    const bool sixteenBits = BitDepth() == 16;
    // 16-bit images need each buffer twice, for the high and the low bytes. At 1000 by 1000 in
    // 16-bit truecolour with alpha that is 2 * 3000000 + 2 * 1000000, or 8000000 bytes. The sum is
    // in 64 bits and is tested before anything is allocated.
    const uint64_t total = dataSize * (sixteenBits ? 2 : 1) + alphaSize * (sixteenBits ? 2 : 1);
    // Width and height are within bounds here; only their product is too large.
    if (total > MaxImageBuffersSize)
        TChunkOwner::RaiseError<EPNGMemoryExceeds>();

    TBitmapInfoHeader& info = BitmapInfo.bmiHeader;
    info.biSize = 40;
    info.biWidth = static_cast<int32_t>(width);
    // A positive height marks the rows as bottom-up in a Windows bitmap header.
    info.biHeight = static_cast<int32_t>(height);
    info.biPlanes = 1;
    info.biBitCount = static_cast<uint16_t>(bitsPerPixel);
    BytesPerRow = static_cast<int32_t>(bytesPerRow);

    if (alpha) {
        ImageAlpha = TImageBuffer(alphaSize);
        if (sixteenBits)
            ExtraImageAlpha = TImageBuffer(alphaSize);
    }
    if (sixteenBits)
        ExtraImageData = TImageBuffer(dataSize);
    if (HasPalette) {
        TPngPalette palette = format.ColorType == TColorType::ctPalette
                                  ? HalftonePalette()
                                  : BuildGrayPalette(BitDepth());
        // Fits the palette to the held pixel size: 2-bit grey has 4 greys but 4-bit pixels, so 12
        // black entries are added, while a 4-bit palette image keeps the first 16 halftone
        // colours.
        palette.resize(size_t{1} << bitsPerPixel, TPaletteEntry{0, 0, 0});
        // Has to come before the next line, which moves the palette away.
        CopyPaletteToColorTable(palette);
        ImagePalette = std::make_unique<TPngPalette>(std::move(palette));
    }
    ImageData = TImageBuffer(dataSize);
}

// The palette and colour key stay empty, since the header record knows neither. The cast relies on
// a colour type that PNG defines, which LoadFromStream has checked but SetColorType does not.
TPixelFormat TChunkIHDR::Format() const {
    TPixelFormat format;
    format.ColorType = static_cast<TColorType>(ColorType());
    format.BitDepth = BitDepth();
    return format;
}

void TChunkIHDR::ReleaseImageBuffers() {
    ImageData = {};
    ExtraImageData = {};
    ImageAlpha = {};
    ExtraImageAlpha = {};
    ImagePalette.reset();
}

TPngPalette TChunkIHDR::BuildGrayPalette(int BitDepth) {
    const int count = BitDepth >= 8 ? 256 : 1 << BitDepth;
    TPngPalette palette(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        // Spreads the greys evenly from 0 to 255: 2 bits give 0, 85, 170 and 255. A depth of 16
        // gets the 256 greys of 8 bits, matching the high bytes in ImageData.
        const auto grey = static_cast<uint8_t>(std::lround(n * 255.0 / (count - 1)));
        palette[static_cast<size_t>(n)] = {grey, grey, grey};
    }
    return palette;
}

// Entries past the end of the given palette keep their former colours in the table; biClrUsed
// tells how many count.
void TChunkIHDR::CopyPaletteToColorTable(const TPngPalette& Palette) {
    const size_t count = std::min<size_t>(Palette.size(), 256);
    BitmapInfo.bmiHeader.biClrUsed = static_cast<uint32_t>(count);
    for (size_t i = 0; i < count; ++i) {
        TRGBQuad& quad = BitmapInfo.bmiColors[i];
        quad.rgbBlue = Palette[i].Blue;
        quad.rgbGreen = Palette[i].Green;
        quad.rgbRed = Palette[i].Red;
    }
}

bool TChunkIHDR::SaveToStream(TStream& Stream) {
    // ImageData holds 2-bit samples as 4-bit ones, so the header has to state 4. The change is
    // made in the record itself, and BitDepth() returns 4 from then on.
    if (IHDRData.BitDepth == 2)
        IHDRData.BitDepth = 4;
    TIHDRData header = IHDRData;
    // The owner's interlace setting decides what is written; only the local copy takes it, and the
    // record keeps its own value.
    header.InterlaceMethod = fOwner->InterlaceMethod() == imAdam7 ? 1 : 0;
    const std::array<uint8_t, sizeof(TIHDRData)> bytes = HeaderBytes(header);
    fData.assign(bytes.begin(), bytes.end());
    return SaveData(Stream);
}

// Source must be another chunk, because rebuilding frees this one's buffers before the pixels are
// copied.
void TChunkIHDR::Assign(const TChunk& Source) {
    const auto* header = dynamic_cast<const TChunkIHDR*>(&Source);
    if (!header)
        TChunkOwner::RaiseError<EPngError>();
    IHDRData = header->IHDRData;
    BuildImageBuffers();
    const auto copy = [](TImageBuffer& Target, const TImageBuffer& From) {
        // The new buffers are sized from the record, which the setters can change without resizing
        // the source's buffers; the smaller size keeps the copy within both. Buffers the format
        // does not use are absent and skipped.
        if (Target && From)
            std::memcpy(Target.Get(), From.Get(), std::min(Target.Size(), From.Size()));
    };
    copy(ImageData, header->ImageData);
    copy(ExtraImageData, header->ExtraImageData);
    copy(ImageAlpha, header->ImageAlpha);
    copy(ExtraImageAlpha, header->ExtraImageAlpha);
    std::copy(std::begin(header->BitmapInfo.bmiColors), std::end(header->BitmapInfo.bmiColors),
              std::begin(BitmapInfo.bmiColors));
    // Replaces the starting palette made by BuildImageBuffers and sets biClrUsed to the size of
    // the copied one.
    if (header->ImagePalette && HasPalette) {
        CopyPaletteToColorTable(*header->ImagePalette);
        ImagePalette = std::make_unique<TPngPalette>(*header->ImagePalette);
    }
}
