// Reads the chunks that limit which pixel formats an image may be written in.
#include "png_constraints.h"

#include "png_animation.h"

#include <algorithm>
#include <string_view>

namespace {

// Chunks whose meaning does not depend on the colour type, bit depth or palette.
constexpr std::string_view IndependentChunks[] = {
    "IHDR", "IDAT", "IEND", "tRNS", "gAMA", "cHRM", "sRGB", "cICP", "mDCV", "cLLI", "pHYs",
    "sPLT", "tIME", "tEXt", "zTXt", "iTXt", "oFFs", "pCAL", "sCAL", "sTER", "eXIf"};

// True when the chunk holds good whatever the new pixel format. A lower-case fourth letter, which
// has bit 0x20 set, is enough, so a chunk with an unfamiliar name can pass too; gAMA ends in a
// capital and passes only through the list.
bool IsIndependent(const TChunk& Chunk) {
    const std::string name = Chunk.Name();
    // The safe-to-copy bit: the chunk does not depend on the image data.
    const bool safeToCopy = (static_cast<uint8_t>(Chunk.RawName()[3]) & 0x20) != 0;
    return safeToCopy || std::find(std::begin(IndependentChunks), std::end(IndependentChunks),
                                   name) != std::end(IndependentChunks);
}

// A chunk that does not fit the image gives nothing, which ReadChunkConstraints turns into
// KeepFormat.
std::optional<TRgba16> ReadBackground(const TChunk& Chunk, const TPixelReader& Reader) {
    const uint8_t* data = Chunk.Data();
    const uint32_t top = (uint32_t{1} << Reader.BitDepth()) - 1;
    switch (Reader.ColorType()) {
    case TColorType::ctGrey:
    case TColorType::ctGreyAlpha: {
        // The size is tested first, so the two bytes are read only when the chunk has them. At bit
        // depth 4 top is 15, and a level of 16 is refused.
        if (Chunk.DataSize() != 2 || ReadBigEndian16(data) > top)
            return std::nullopt;
        const uint16_t level = ScaleTo16(ReadBigEndian16(data), Reader.BitDepth());
        return TRgba16{level, level, level, Opaque16};
    }
    case TColorType::ctPalette:
        if (Chunk.DataSize() != 1 || data[0] >= Reader.Palette().size())
            return std::nullopt;
        // Palette channels are taken unscaled, unlike the grey and colour samples, and alpha is
        // full whatever the entry.
        return TRgba16{Reader.Palette()[data[0]].R, Reader.Palette()[data[0]].G,
                       Reader.Palette()[data[0]].B, Opaque16};
    default: {
        if (Chunk.DataSize() != 6)
            return std::nullopt;
        std::array<uint16_t, 3> rgb{};
        for (size_t i = 0; i < 3; ++i) {
            if (ReadBigEndian16(data + 2 * i) > top)
                return std::nullopt;
            rgb[i] = ScaleTo16(ReadBigEndian16(data + 2 * i), Reader.BitDepth());
        }
        return TRgba16{rgb[0], rgb[1], rgb[2], Opaque16};
    }
    }
}

std::optional<std::array<uint8_t, 4>> ReadSignificantBits(const TChunk& Chunk,
                                                          const TPixelReader& Reader) {
    const TColorType type = Reader.ColorType();
    // Grey, grey and alpha, colour and alpha, or three for colour and palette.
    const uint32_t expected = type == TColorType::ctPalette ? 3 : uint32_t(ChannelsOf(type));
    // Palette colours have 8-bit samples whatever the width of the index, so with 4-bit indices a
    // count of 8 is still accepted.
    const int depth = type == TColorType::ctPalette ? 8 : Reader.BitDepth();
    if (Chunk.DataSize() != expected)
        return std::nullopt;
    const uint8_t* data = Chunk.Data();
    if (std::any_of(data, data + expected, [&](uint8_t Bits) { return Bits == 0 || Bits > depth; }))
        return std::nullopt;
    switch (type) {
    case TColorType::ctGrey:
        // The one grey count stands for all three colours: a single 5 becomes 5, 5, 5, 0. The last
        // 0 can only mean no alpha channel, since counts of 0 were refused above.
        return std::array<uint8_t, 4>{data[0], data[0], data[0], 0};
    case TColorType::ctGreyAlpha:
        return std::array<uint8_t, 4>{data[0], data[0], data[0], data[1]};
    case TColorType::ctTruecolourAlpha:
        return std::array<uint8_t, 4>{data[0], data[1], data[2], data[3]};
    default:
        return std::array<uint8_t, 4>{data[0], data[1], data[2], 0};
    }
}

} // namespace

// Goes through the chunk list once. KeepFormat and KeepInterlace are never cleared again, so a
// later readable chunk cannot lift a limit set by an earlier one.
TChunkConstraints ReadChunkConstraints(const TPngImage& Image, const TPixelReader& Reader,
                                       bool FramesRewritten) {
    TChunkConstraints constraints;
    bool background = false;
    bool significantBits = false;
    const TPNGList& chunks = Image.Chunks();
    for (uint32_t i = 0; i < chunks.Count(); ++i) {
        const TChunk& chunk = *chunks.Item(i);
        const std::string name = chunk.Name();
        if (name == "PLTE") {
            constraints.TruecolourOnly = Reader.ColorType() != TColorType::ctPalette;
        } else if (name == "bKGD") {
            constraints.Background = ReadBackground(chunk, Reader);
            // The flag is still false at the first bKGD, so a single readable one sets no limit. A
            // second one keeps the format even when both are readable, as Background has room for
            // one colour only.
            constraints.KeepFormat =
                constraints.KeepFormat || background || !constraints.Background;
            background = true;
        } else if (name == "sBIT") {
            constraints.SignificantBits = ReadSignificantBits(chunk, Reader);
            constraints.KeepFormat =
                constraints.KeepFormat || significantBits || !constraints.SignificantBits;
            significantBits = true;
        } else if (name == "hIST") {
            // Its counts follow the palette entries, which then stay as they are.
            constraints.KeepFormat =
                constraints.KeepFormat || Reader.ColorType() == TColorType::ctPalette;
        } else if (name == "iCCP") {
            constraints.KeepColourKind = true;
        } else if (!IsIndependent(chunk) && !(FramesRewritten && IsAnimationChunk(name))) {
            // An animation chunk that is not safe to copy is excused only when the frames are
            // rewritten; otherwise it fixes format and interlacing like any other dependent chunk.
            constraints.KeepFormat = true;
            constraints.KeepInterlace = true;
        }
    }
    return constraints;
}
