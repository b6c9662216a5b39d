// What info shows of each chunk: its name, data length, class and parsed fields.
#include "chunk_details.h"

#include "png_ancillary.h"
#include "png_header.h"

#include <cstdio>
#include <string_view>

namespace {

// Bytes as text, with bytes that are not printable shown as \xNN.
std::string PrintableBytes(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x21 && byte <= 0x7E) {
            text += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

const char* const Unparsed = "unparsed";

std::string PaletteDetails(const TChunkPLTE& chunk) {
    return "entries: " + std::to_string(chunk.Count());
}

std::string GammaDetails(const TChunkgAMA& chunk) {
    if (chunk.DataSize() != 4)
        return Unparsed;
    char text[48];
    std::snprintf(text, sizeof text, "gamma: %u (%.5f)", chunk.Gamma(), chunk.Gamma() / 100000.0);
    return text;
}

std::string TransparencyDetails(const TChunktRNS& chunk) {
    std::string text = chunk.BitTransparency() ? "bit transparency" : "alpha transparency";
    if (chunk.Header().Format().ColorType == TColorType::Palette)
        text += ", entries: " + std::to_string(chunk.DataSize());
    return text;
}

std::string UnitName(TUnitType unit) {
    switch (unit) {
    case utUnknown:
        return "unknown";
    case utMeter:
        return "metre";
    default:
        return "byte " + std::to_string(int(unit));
    }
}

std::string PixelSizeDetails(const TChunkpHYs& chunk) {
    if (chunk.Unparsed())
        return Unparsed;
    return "pixels per unit: " + std::to_string(chunk.PPUnitX()) + " x " +
           std::to_string(chunk.PPUnitY()) + ", unit: " + UnitName(chunk.UnitType());
}

std::string TimeDetails(const TChunktIME& chunk) {
    if (chunk.Unparsed())
        return Unparsed;
    char text[48];
    std::snprintf(text, sizeof text, "time: %04u-%02u-%02u %02u:%02u:%02u", chunk.Year(),
                  chunk.Month(), chunk.Day(), chunk.Hour(), chunk.Minute(), chunk.Second());
    return text;
}

std::string TextDetails(const TChunktEXt& chunk) {
    if (chunk.Unparsed())
        return Unparsed;
    return "keyword: " + PrintableBytes(chunk.Keyword()) +
           ", text length: " + std::to_string(chunk.Text().size());
}

} // namespace

std::string PrintableChunkName(const TChunk& chunk) {
    const TChunkName& name = chunk.RawName();
    return PrintableBytes({name.data(), name.size()});
}

std::string ChunkDetails(const TChunk& chunk) {
    if (const auto* palette = dynamic_cast<const TChunkPLTE*>(&chunk))
        return PaletteDetails(*palette);
    if (const auto* gamma = dynamic_cast<const TChunkgAMA*>(&chunk))
        return GammaDetails(*gamma);
    if (const auto* transparency = dynamic_cast<const TChunktRNS*>(&chunk))
        return TransparencyDetails(*transparency);
    if (const auto* size = dynamic_cast<const TChunkpHYs*>(&chunk))
        return PixelSizeDetails(*size);
    if (const auto* time = dynamic_cast<const TChunktIME*>(&chunk))
        return TimeDetails(*time);
    if (const auto* text = dynamic_cast<const TChunktEXt*>(&chunk))
        return TextDetails(*text);
    return {};
}
