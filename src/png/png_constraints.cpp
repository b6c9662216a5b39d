// Reads the chunks that limit which pixel formats an image may be written in.
#include "png_constraints.h"

#include <algorithm>
#include <string_view>

namespace {

// Chunks whose meaning does not depend on the colour type, bit depth or palette.
constexpr std::string_view IndependentChunks[] = {
    "IHDR", "IDAT", "IEND", "tRNS", "gAMA", "cHRM", "sRGB", "cICP", "mDCV", "cLLI", "pHYs",
    "sPLT", "tIME", "tEXt", "zTXt", "iTXt", "oFFs", "pCAL", "sCAL", "sTER", "eXIf"};

bool IsIndependent(const TChunk& chunk) {
    const std::string name = chunk.Name();
    // The safe-to-copy bit: the chunk does not depend on the image data.
    const bool safeToCopy = (static_cast<uint8_t>(chunk.RawName()[3]) & 0x20) != 0;
    return safeToCopy || std::find(std::begin(IndependentChunks), std::end(IndependentChunks),
                                   name) != std::end(IndependentChunks);
}

uint32_t BigEndian16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}

std::optional<TRgba16> ReadBackground(const TChunk& chunk, const TPixelReader& reader) {
    const uint8_t* data = chunk.Data();
    const uint32_t top = (uint32_t{1} << reader.BitDepth()) - 1;
    switch (reader.ColorType()) {
    case TColorType::Grey:
    case TColorType::GreyAlpha: {
        if (chunk.DataSize() != 2 || BigEndian16(data) > top)
            return std::nullopt;
        const uint16_t level = ScaleTo16(BigEndian16(data), reader.BitDepth());
        return TRgba16{level, level, level, Opaque16};
    }
    case TColorType::Palette:
        if (chunk.DataSize() != 1 || data[0] >= reader.Palette().size())
            return std::nullopt;
        return TRgba16{reader.Palette()[data[0]].R, reader.Palette()[data[0]].G,
                       reader.Palette()[data[0]].B, Opaque16};
    default: {
        if (chunk.DataSize() != 6)
            return std::nullopt;
        std::array<uint16_t, 3> rgb{};
        for (size_t i = 0; i < 3; ++i) {
            if (BigEndian16(data + 2 * i) > top)
                return std::nullopt;
            rgb[i] = ScaleTo16(BigEndian16(data + 2 * i), reader.BitDepth());
        }
        return TRgba16{rgb[0], rgb[1], rgb[2], Opaque16};
    }
    }
}

std::optional<std::array<uint8_t, 4>> ReadSignificantBits(const TChunk& chunk,
                                                          const TPixelReader& reader) {
    const TColorType type = reader.ColorType();
    // Grey, grey and alpha, colour and alpha, or three for colour and palette.
    const uint32_t expected = type == TColorType::Palette ? 3 : uint32_t(ChannelsOf(type));
    const int depth = type == TColorType::Palette ? 8 : reader.BitDepth();
    if (chunk.DataSize() != expected)
        return std::nullopt;
    const uint8_t* data = chunk.Data();
    if (std::any_of(data, data + expected, [&](uint8_t bits) { return bits == 0 || bits > depth; }))
        return std::nullopt;
    switch (type) {
    case TColorType::Grey:
        return std::array<uint8_t, 4>{data[0], data[0], data[0], 0};
    case TColorType::GreyAlpha:
        return std::array<uint8_t, 4>{data[0], data[0], data[0], data[1]};
    case TColorType::TruecolourAlpha:
        return std::array<uint8_t, 4>{data[0], data[1], data[2], data[3]};
    default:
        return std::array<uint8_t, 4>{data[0], data[1], data[2], 0};
    }
}

} // namespace

TChunkConstraints ReadChunkConstraints(const TPngImage& image, const TPixelReader& reader) {
    TChunkConstraints constraints;
    bool background = false;
    bool significantBits = false;
    const TPNGList& chunks = image.Chunks();
    for (uint32_t i = 0; i < chunks.Count(); ++i) {
        const TChunk& chunk = *chunks.Item(i);
        const std::string name = chunk.Name();
        if (name == "PLTE") {
            constraints.TruecolourOnly = reader.ColorType() != TColorType::Palette;
        } else if (name == "bKGD") {
            constraints.Background = ReadBackground(chunk, reader);
            constraints.KeepFormat =
                constraints.KeepFormat || background || !constraints.Background;
            background = true;
        } else if (name == "sBIT") {
            constraints.SignificantBits = ReadSignificantBits(chunk, reader);
            constraints.KeepFormat =
                constraints.KeepFormat || significantBits || !constraints.SignificantBits;
            significantBits = true;
        } else if (name == "hIST") {
            // Its counts follow the palette entries, which then stay as they are.
            constraints.KeepFormat =
                constraints.KeepFormat || reader.ColorType() == TColorType::Palette;
        } else if (name == "iCCP") {
            constraints.KeepColourKind = true;
        } else if (!IsIndependent(chunk)) {
            constraints.KeepFormat = true;
            constraints.KeepInterlace = true;
        }
    }
    return constraints;
}
