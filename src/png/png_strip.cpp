// Removing the chunks that only software reads, level by level.
#include "png_strip.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<TStripLevel, const char*>, 3> StripLevelNames = {
    {{TStripLevel::slNone, "none"}, {TStripLevel::slSafe, "safe"}, {TStripLevel::slAll, "all"}}};

// The chunks whose fate is known, by the first level that removes them.
struct TKnownChunk {
    std::string_view Name;
    TChunkFate AtSafe;
    TChunkFate AtAll;
};

constexpr TChunkFate Keep = TChunkFate::cfKeep;
constexpr TChunkFate Remove = TChunkFate::cfRemove;

constexpr TKnownChunk KnownChunks[] = {
    // The pixels and their colours: a decoder needs them to show the picture.
    {"IHDR", Keep, Keep},
    {"PLTE", Keep, Keep},
    {"IDAT", Keep, Keep},
    {"IEND", Keep, Keep},
    {"tRNS", Keep, Keep},
    {"gAMA", Keep, Keep},
    {"cHRM", Keep, Keep},
    {"sRGB", Keep, Keep},
    {"iCCP", Keep, Keep},
    {"cICP", Keep, Keep},
    // How a high dynamic range display maps the colours to its own range.
    {"mDCV", Keep, Keep},
    {"cLLI", Keep, Keep},
    // The animation: without them a viewer shows one still picture.
    {"acTL", Keep, Keep},
    {"fcTL", Keep, Keep},
    {"fdAT", Keep, Keep},
    // Browsers turn the picture as its Exif orientation says; the rest of
    // the Exif data (camera, position, times) only software reads.
    {"eXIf", TChunkFate::cfOrientationOnly, TChunkFate::cfOrientationOnly},
    // Non-square pixels are drawn stretched by viewers that honour them; the
    // print size alone changes nothing on a screen.
    {"pHYs", Keep, TChunkFate::cfKeepIfNotSquare},
    // Read by some viewers and editors, but not needed for the pixels.
    {"sBIT", Keep, Remove},
    {"bKGD", Keep, Remove},
    {"sTER", Keep, Remove},
    {"oFFs", Keep, Remove},
    {"pCAL", Keep, Remove},
    {"sCAL", Keep, Remove},
    // Notes for software: texts, the time of the last change, hints for
    // displays of few colours, the data of a converted GIF, and a signature
    // that no longer holds once the image data is written again.
    {"tEXt", Remove, Remove},
    {"zTXt", Remove, Remove},
    {"iTXt", Remove, Remove},
    {"tIME", Remove, Remove},
    {"hIST", Remove, Remove},
    {"sPLT", Remove, Remove},
    {"gIFg", Remove, Remove},
    {"gIFx", Remove, Remove},
    {"gIFt", Remove, Remove},
    {"dSIG", Remove, Remove},
};

// Exif is a TIFF structure: a byte order mark, 42, the offset of the first
// directory, which counts its 12-byte entries.
constexpr uint16_t TiffMagic = 42;
constexpr uint16_t OrientationTag = 0x0112;
constexpr uint16_t ShortType = 3;
constexpr size_t TiffHeaderSize = 8;
constexpr size_t EntrySize = 12;

class TExifReader {
public:
    TExifReader(const uint8_t* Data, size_t Size) : fData(Data), fSize(Size) {}

    bool ReadByteOrder() {
        if (fSize < TiffHeaderSize || fData[0] != fData[1])
            return false;
        if (fData[0] != 'I' && fData[0] != 'M')
            return false;
        fBigEndian = fData[0] == 'M';
        return Word(2) == TiffMagic;
    }
    bool BigEndian() const { return fBigEndian; }
    // Offsets are checked against the size before a read.
    bool Has(size_t Offset, size_t Bytes) const {
        return Offset <= fSize && Bytes <= fSize - Offset;
    }
    uint16_t Word(size_t Offset) const {
        const uint16_t a = fData[Offset];
        const uint16_t b = fData[Offset + 1];
        return fBigEndian ? uint16_t(a << 8 | b) : uint16_t(b << 8 | a);
    }
    uint32_t Long(size_t Offset) const {
        const uint32_t high = Word(fBigEndian ? Offset : Offset + 2);
        const uint32_t low = Word(fBigEndian ? Offset + 2 : Offset);
        return high << 16 | low;
    }

private:
    const uint8_t* fData;
    size_t fSize;
    bool fBigEndian = false;
};

// The orientation of the first directory, 1 (normal) when there is none
// that can be read.
uint16_t ExifOrientation(const uint8_t* Data, size_t Size) {
    TExifReader reader(Data, Size);
    if (!reader.ReadByteOrder())
        return 1;
    const size_t directory = reader.Long(4);
    if (!reader.Has(directory, 2))
        return 1;
    const size_t count = reader.Word(directory);
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = directory + 2 + i * EntrySize;
        if (!reader.Has(entry, EntrySize))
            return 1;
        if (reader.Word(entry) == OrientationTag)
            return reader.Word(entry + 2) == ShortType && reader.Long(entry + 4) == 1
                       ? reader.Word(entry + 8)
                       : 1;
    }
    return 1;
}

void PutWord(std::vector<uint8_t>& Out, uint16_t Value, bool BigEndian) {
    const auto high = uint8_t(Value >> 8);
    const auto low = uint8_t(Value & 0xFF);
    Out.push_back(BigEndian ? high : low);
    Out.push_back(BigEndian ? low : high);
}

void PutLong(std::vector<uint8_t>& Out, uint32_t Value, bool BigEndian) {
    PutWord(Out, uint16_t(BigEndian ? Value >> 16 : Value & 0xFFFF), BigEndian);
    PutWord(Out, uint16_t(BigEndian ? Value & 0xFFFF : Value >> 16), BigEndian);
}

bool SquarePixels(const TChunk& Chunk) {
    constexpr uint32_t PhysicalSize = 9;
    if (Chunk.DataSize() != PhysicalSize)
        return true;
    return ReadBigEndian32(Chunk.Data()) == ReadBigEndian32(Chunk.Data() + 4);
}

// Whether the chunk stays, its data reduced where its fate says so.
bool KeepChunk(TChunk& Chunk, TChunkFate Fate) {
    switch (Fate) {
    case TChunkFate::cfKeep:
        return true;
    case TChunkFate::cfKeepIfNotSquare:
        return !SquarePixels(Chunk);
    case TChunkFate::cfOrientationOnly: {
        const std::optional<std::vector<uint8_t>> exif =
            OrientationOnlyExif(Chunk.Data(), Chunk.DataSize());
        if (!exif)
            return false;
        Chunk.ResizeData(uint32_t(exif->size()));
        std::copy(exif->begin(), exif->end(), Chunk.Data());
        return true;
    }
    default:
        return false;
    }
}

} // namespace

std::optional<TStripLevel> ParseStripLevel(std::string_view Name) {
    for (const auto& [level, name] : StripLevelNames)
        if (level != TStripLevel::slNone && Name == name)
            return level;
    return std::nullopt;
}

const char* StripLevelName(TStripLevel Level) {
    for (const auto& [level, name] : StripLevelNames)
        if (Level == level)
            return name;
    return StripLevelNames[0].second;
}

// Chunks of no known fate: a viewer may read one of its own, so they stay
// at safe; at all only what is known to be needed stays.
TChunkFate ChunkFateAt(std::string_view Name, TStripLevel Level) {
    if (Level == TStripLevel::slNone)
        return Keep;
    for (const TKnownChunk& known : KnownChunks)
        if (known.Name == Name)
            return Level == TStripLevel::slSafe ? known.AtSafe : known.AtAll;
    return Level == TStripLevel::slSafe ? Keep : Remove;
}

std::optional<std::vector<uint8_t>> OrientationOnlyExif(const uint8_t* Data, size_t Size) {
    const uint16_t orientation = ExifOrientation(Data, Size);
    // 1 is the normal orientation; above 8 none is defined.
    if (orientation <= 1 || orientation > 8)
        return std::nullopt;
    const bool bigEndian = Data[0] == 'M';
    std::vector<uint8_t> exif = {Data[0], Data[1]};
    PutWord(exif, TiffMagic, bigEndian);
    PutLong(exif, uint32_t(TiffHeaderSize), bigEndian);
    PutWord(exif, 1, bigEndian);
    PutWord(exif, OrientationTag, bigEndian);
    PutWord(exif, ShortType, bigEndian);
    PutLong(exif, 1, bigEndian);
    // A short value sits in the first two bytes of the entry's value field.
    PutWord(exif, orientation, bigEndian);
    PutWord(exif, 0, bigEndian);
    // No directory follows.
    PutLong(exif, 0, bigEndian);
    return exif;
}

uint32_t StripChunks(TPngImage& Image, TStripLevel Level) {
    TPNGList& chunks = Image.Chunks();
    uint32_t kept = 0;
    uint32_t changed = 0;
    for (uint32_t i = 0; i < chunks.Count(); ++i) {
        TChunk* chunk = chunks.Item(i);
        const TChunkFate fate = ChunkFateAt(chunk->Name(), Level);
        const uint32_t sizeBefore = chunk->DataSize();
        if (KeepChunk(*chunk, fate)) {
            changed += fate == TChunkFate::cfOrientationOnly && chunk->DataSize() != sizeBefore;
            chunks.SetItem(kept++, chunk);
        } else {
            delete chunk;
            ++changed;
        }
    }
    chunks.SetCount(kept);
    return changed;
}
