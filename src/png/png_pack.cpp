// Packs pixels into the rows of a format: samples scaled down to its depth,
// colours looked up in its palette.
#include "png_pack.h"

#include "png_colour_table.h"
#include "png_header.h"

namespace {

// Writes samples of one depth after another into a zeroed row.
class TRowPacker {
public:
    explicit TRowPacker(uint8_t* row) : fRow(row) {}
    void Put(uint32_t sample, int depth) {
        if (depth == 16) {
            fRow[fIndex * 2] = static_cast<uint8_t>(sample >> 8);
            fRow[fIndex * 2 + 1] = static_cast<uint8_t>(sample);
        } else if (depth == 8) {
            fRow[fIndex] = static_cast<uint8_t>(sample);
        } else {
            PutPackedSample(fRow, fIndex, depth, sample);
        }
        ++fIndex;
    }

private:
    uint8_t* fRow;
    size_t fIndex = 0;
};

void PackRow(const TRgba16* pixels, uint32_t width, const TPixelFormat& format,
             TColourTable& indices, uint8_t* out) {
    TRowPacker packer(out);
    const int depth = format.BitDepth;
    const uint32_t unit = SampleUnit(depth);
    for (uint32_t x = 0; x < width; ++x) {
        const TRgba16& p = pixels[x];
        if (format.ColorType == TColorType::Palette) {
            packer.Put(static_cast<uint32_t>(indices.Number(p)), depth);
        } else if (IsGreyType(format.ColorType)) {
            packer.Put(p.R / unit, depth);
        } else {
            packer.Put(p.R / unit, depth);
            packer.Put(p.G / unit, depth);
            packer.Put(p.B / unit, depth);
        }
        if (HasAlphaChannel(format.ColorType))
            packer.Put(p.A / unit, depth);
    }
}

void PackIndexRow(const uint8_t* indices, uint32_t width, int depth, uint8_t* out) {
    TRowPacker packer(out);
    for (uint32_t x = 0; x < width; ++x)
        packer.Put(indices[x], depth);
}

} // namespace

std::optional<TPackedImage> PackImage(const TPixelReader& reader, const TPixelFormat& format) {
    TPackedImage image;
    image.Height = reader.Height();
    image.RowBytes = format.RowBytes(reader.Width());
    image.PixelBytes = format.PixelBytes();
    const uint64_t size = uint64_t{image.RowBytes} * image.Height;
    if (size > MaxImageBuffersSize)
        return std::nullopt;
    image.Rows.assign(size, 0);
    // Added in palette order, each entry's number is its index.
    TColourTable indices;
    for (const TRgba16& entry : format.Palette)
        indices.Number(entry);
    std::vector<TRgba16> pixels(format.SourceIndices ? 0 : reader.Width());
    std::vector<uint8_t> sourceIndices(format.SourceIndices ? reader.Width() : 0);
    for (uint32_t y = 0; y < image.Height; ++y) {
        uint8_t* out = image.Rows.data() + size_t{y} * image.RowBytes;
        if (format.SourceIndices) {
            reader.ReadIndexRow(y, sourceIndices.data());
            PackIndexRow(sourceIndices.data(), reader.Width(), format.BitDepth, out);
        } else {
            reader.ReadRow(y, pixels.data());
            PackRow(pixels.data(), reader.Width(), format, indices, out);
        }
    }
    return image;
}
