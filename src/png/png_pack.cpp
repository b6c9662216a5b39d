// Packs pixels into the rows of a format: samples scaled down to its depth,
// colours looked up in its palette.
#include "png_pack.h"

#include "png_colour_table.h"
#include "png_header.h"

namespace {

// Writes samples of one depth after another into a zeroed row.
class TRowPacker {
public:
    explicit TRowPacker(uint8_t* Row) : fRow(Row) {}
    void Put(uint32_t Sample, int Depth) {
        if (Depth == 16) {
            WriteBigEndian16(fRow + fIndex * 2, static_cast<uint16_t>(Sample));
        } else if (Depth == 8) {
            fRow[fIndex] = static_cast<uint8_t>(Sample);
        } else {
            PutPackedSample(fRow, fIndex, Depth, Sample);
        }
        ++fIndex;
    }

private:
    uint8_t* fRow;
    size_t fIndex = 0;
};

void PackRow(const TRgba16* Pixels, uint32_t Width, const TPixelFormat& Format,
             TColourTable& Indices, uint8_t* Out) {
    TRowPacker packer(Out);
    const int depth = Format.BitDepth;
    const uint32_t unit = SampleUnit(depth);
    for (uint32_t x = 0; x < Width; ++x) {
        const TRgba16& p = Pixels[x];
        if (Format.ColorType == TColorType::ctPalette) {
            packer.Put(static_cast<uint32_t>(Indices.Number(p)), depth);
        } else if (IsGreyType(Format.ColorType)) {
            packer.Put(p.R / unit, depth);
        } else {
            packer.Put(p.R / unit, depth);
            packer.Put(p.G / unit, depth);
            packer.Put(p.B / unit, depth);
        }
        if (HasAlphaChannel(Format.ColorType))
            packer.Put(p.A / unit, depth);
    }
}

void PackIndexRow(const uint8_t* Indices, uint32_t Width, int Depth, uint8_t* Out) {
    TRowPacker packer(Out);
    for (uint32_t x = 0; x < Width; ++x)
        packer.Put(Indices[x], Depth);
}

} // namespace

std::optional<TPackedImage> PackImage(const TPixelReader& Reader, const TPixelFormat& Format) {
    TPackedImage image;
    image.Height = Reader.Height();
    image.RowBytes = Format.RowBytes(Reader.Width());
    image.PixelBytes = Format.PixelBytes();
    const uint64_t size = uint64_t{image.RowBytes} * image.Height;
    if (size > MaxImageBuffersSize)
        return std::nullopt;
    // Room for the filter bytes, so that the rows can be filtered in place
    // without a second buffer of the image's size.
    image.Rows.reserve(size + image.Height);
    image.Rows.assign(size, 0);
    // Added in palette order, each entry's number is its index.
    TColourTable indices;
    for (const TRgba16& entry : Format.Palette)
        indices.Number(entry);
    std::vector<TRgba16> pixels(Format.SourceIndices ? 0 : Reader.Width());
    std::vector<uint8_t> sourceIndices(Format.SourceIndices ? Reader.Width() : 0);
    for (uint32_t y = 0; y < image.Height; ++y) {
        uint8_t* out = image.Rows.data() + size_t{y} * image.RowBytes;
        if (Format.SourceIndices) {
            Reader.ReadIndexRow(y, sourceIndices.data());
            PackIndexRow(sourceIndices.data(), Reader.Width(), Format.BitDepth, out);
        } else {
            Reader.ReadRow(y, pixels.data());
            PackRow(pixels.data(), Reader.Width(), Format, indices, out);
        }
    }
    return image;
}
