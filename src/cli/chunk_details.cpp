// What info shows of each chunk: its name, its meaning and its parsed fields.
#include "chunk_details.h"

#include "png_ancillary.h"
#include "png_header.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace {

// Bytes as text, with bytes that are not printable shown as \xNN.
std::string PrintableBytes(std::string_view Bytes) {
    std::string text;
    for (char c : Bytes) {
        // Where char is signed, byte 0xE9 would be negative and %02X would print it as FFFFFFE9;
        // the cast keeps it at two digits.
        const auto byte = static_cast<unsigned char>(c);
        // The range starts above the space, so a space is escaped too: "A b" becomes "A\x20b".
        if (byte >= 0x21 && byte <= 0x7E) {
            text += c;
        } else {
            // Four characters, such as \x0A, and the closing NUL.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

// Stands in for the fields when a chunk's data does not have the form its class expects; an empty
// text instead means that there is nothing to show.
const char* const Unparsed = "unparsed";

std::string PaletteDetails(const TChunkPLTE& Chunk) {
    return "entries: " + std::to_string(Chunk.Count());
}

std::string GammaDetails(const TChunkgAMA& Chunk) {
    if (Chunk.DataSize() != 4)
        return Unparsed;
    char text[48];
    // The stored integer is shown beside the value it encodes: 45455 gives "gamma: 45455
    // (0.45455)".
    std::snprintf(text, sizeof text, "gamma: %u (%.5f)", Chunk.Gamma(), Chunk.Gamma() / 100000.0);
    return text;
}

std::string TransparencyDetails(const TChunktRNS& Chunk) {
    std::string text = Chunk.BitTransparency() ? "bit transparency" : "alpha transparency";
    // With a palette the data holds one alpha byte per entry, so its size is the number of
    // entries.
    if (Chunk.Header().Format().ColorType == TColorType::ctPalette)
        text += ", entries: " + std::to_string(Chunk.DataSize());
    return text;
}

std::string UnitName(TUnitType Unit) {
    switch (Unit) {
    case utUnknown:
        return "unknown";
    case utMeter:
        return "metre";
    default:
        // The unit is a byte from the file and may hold a value without a name; 7 is shown as
        // "byte 7".
        return "byte " + std::to_string(int(Unit));
    }
}

std::string PixelSizeDetails(const TChunkpHYs& Chunk) {
    if (Chunk.Unparsed())
        return Unparsed;
    return "pixels per unit: " + std::to_string(Chunk.PPUnitX()) + " x " +
           std::to_string(Chunk.PPUnitY()) + ", unit: " + UnitName(Chunk.UnitType());
}

std::string TimeDetails(const TChunktIME& Chunk) {
    if (Chunk.Unparsed())
        return Unparsed;
    char text[48];
    std::snprintf(text, sizeof text, "time: %04u-%02u-%02u %02u:%02u:%02u", Chunk.Year(),
                  Chunk.Month(), Chunk.Day(), Chunk.Hour(), Chunk.Minute(), Chunk.Second());
    return text;
}

std::string TextDetails(const TChunktEXt& Chunk) {
    if (Chunk.Unparsed())
        return Unparsed;
    // The keyword comes from the file, so it is escaped before display; of the text itself only
    // the length is shown.
    return "keyword: " + PrintableBytes(Chunk.Keyword()) +
           ", text length: " + std::to_string(Chunk.Text().size());
}

// The white point and the primaries, each x and y in units of 1/100000.
std::string ChromaticityDetails(const TChunk& Chunk) {
    // Eight values of four bytes each. The loop below reads up to offset 31, so shorter data must
    // be turned away first.
    if (Chunk.DataSize() != 32)
        return Unparsed;
    double values[8];
    for (int i = 0; i < 8; ++i)
        values[i] = ReadBigEndian32(Chunk.Data() + 4 * i) / 100000.0;
    // The largest unsigned 32-bit value prints as 42949.67295, 11 characters; eight of those, 45
    // characters of labels and the NUL take 134.
    char text[160];
    std::snprintf(text, sizeof text,
                  "white point: %.5f, %.5f; red: %.5f, %.5f; green: %.5f, %.5f; blue: %.5f, %.5f",
                  values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                  values[7]);
    return text;
}

// The chunks the PNG standard and its extensions name.
const std::pair<std::string_view, const char*> KnownChunks[] = {
    {"IHDR", "image header"},
    {"PLTE", "palette"},
    {"IDAT", "image data"},
    {"IEND", "image end"},
    {"tRNS", "transparency"},
    {"gAMA", "gamma"},
    {"cHRM", "chromaticities"},
    {"sRGB", "standard RGB colour space"},
    {"iCCP", "ICC colour profile"},
    {"cICP", "coding-independent code points"},
    {"mDCV", "mastering display colour volume"},
    {"cLLI", "content light level"},
    {"sBIT", "significant bits"},
    {"bKGD", "background colour"},
    {"hIST", "palette histogram"},
    {"pHYs", "physical pixel size"},
    {"sPLT", "suggested palette"},
    {"eXIf", "Exif data"},
    {"tIME", "last modification time"},
    {"tEXt", "text"},
    {"zTXt", "compressed text"},
    {"iTXt", "international text"},
    {"acTL", "animation control"},
    {"fcTL", "frame control"},
    {"fdAT", "frame data"},
};

// Compares against ASCII letters only, so the result does not depend on the locale as std::isupper
// would.
bool IsUpper(char Letter) {
    return Letter >= 'A' && Letter <= 'Z';
}

} // namespace

std::string ChunkMeaning(const std::string& Name) {
    for (const auto& [known, meaning] : KnownChunks)
        if (Name == known)
            return meaning;
    // The letters are read by index below, so any other length ends here. For example, "abCD"
    // matches no known name and gives "private ancillary chunk", while "ABCD" gives "unknown
    // critical chunk".
    if (Name.size() != 4)
        return "unknown chunk";
    // The first letter's case says whether a reader may ignore the chunk,
    // the second's whether a standard defines it.
    return std::string(IsUpper(Name[1]) ? "unknown " : "private ") +
           (IsUpper(Name[0]) ? "critical chunk" : "ancillary chunk");
}

std::string PrintableChunkName(const TChunk& Chunk) {
    const TChunkName& name = Chunk.RawName();
    // The view takes its length from the name, so a zero byte is shown as \x00 instead of ending
    // the text.
    return PrintableBytes({name.data(), name.size()});
}

std::string ChunkDetails(const TChunk& Chunk) {
    // A cast to a class the chunk does not have gives null and the next one is tried. The first
    // match wins, so a class derived from one tested here must be tested before it.
    if (const auto* palette = dynamic_cast<const TChunkPLTE*>(&Chunk))
        return PaletteDetails(*palette);
    if (const auto* gamma = dynamic_cast<const TChunkgAMA*>(&Chunk))
        return GammaDetails(*gamma);
    if (const auto* transparency = dynamic_cast<const TChunktRNS*>(&Chunk))
        return TransparencyDetails(*transparency);
    if (const auto* size = dynamic_cast<const TChunkpHYs*>(&Chunk))
        return PixelSizeDetails(*size);
    if (const auto* time = dynamic_cast<const TChunktIME*>(&Chunk))
        return TimeDetails(*time);
    if (const auto* text = dynamic_cast<const TChunktEXt*>(&Chunk))
        return TextDetails(*text);
    // Recognised by name rather than by class, since its helper reads the values straight from the
    // raw data.
    if (Chunk.Name() == "cHRM")
        return ChromaticityDetails(Chunk);
    return {};
}
