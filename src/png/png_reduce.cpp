/*
 * Finds the pixel formats that can hold a decoded image without visible loss and packs its rows
 * and dependent chunks for one of them. SurveyImage gathers facts from the pixels and
 * ReadChunkConstraints from the chunks; CandidateFormats combines both into formats to try.
 * PackImage and the chunk data functions then turn a chosen format into bytes. Colours are held at
 * 16 bits per sample throughout, and dividing by Unit is exact only because formats are chosen
 * after checking that the values fit. The order of a format's palette ties together pixel indices,
 * PLTE, tRNS and bKGD data.
 */
#include "png_reduce.h"

#include "png_header.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr uint16_t Opaque = 65535;
constexpr size_t MaxPaletteSize = 256;

// The step between the 16-bit values of neighbouring samples of a depth.
uint32_t Unit(int bitDepth) {
    // Exact for each PNG depth: 65535, 21845, 4369, 257 and 1 for depths 1, 2, 4, 8 and 16.
    return 65535u / ((uint32_t{1} << bitDepth) - 1);
}

bool Fits(uint16_t value, int bitDepth) {
    // A value survives the smaller depth when it is a whole number of steps: 0x8080 is 128 * 257
    // and fits 8 bits, 0x8081 does not.
    return value % Unit(bitDepth) == 0;
}

// Bit n of the result stands for depth n. Level 21845 is one step at depth 2 and five at depth 4,
// which gives 4 + 16 = 20; black and white fit all three depths and give 22.
uint8_t GreyDepthsOf(uint16_t level) {
    uint8_t depths = 0;
    for (int depth : {1, 2, 4})
        if (Fits(level, depth))
            depths = static_cast<uint8_t>(depths | 1u << depth);
    return depths;
}

bool EightBitPixel(const TRgba16& p) {
    // Passing samples are multiples of 257, so both their bytes are equal and PaletteData can keep
    // just the high one.
    return Fits(p.R, 8) && Fits(p.G, 8) && Fits(p.B, 8) && Fits(p.A, 8);
}

// Alpha is left out, as a colour key or a background is matched by colour alone.
bool SameColour(const TRgba16& a, const TRgba16& b) {
    return a.R == b.R && a.G == b.G && a.B == b.B;
}

// Up to 256 colours, numbered in the order they were added and found by
// open addressing, so that a lookup per pixel costs little.
class TColourTable {
public:
    // The colour's number, the colour added when new; -1 when it is new and
    // the table already holds as many as a palette does.
    int Number(const TRgba16& colour) {
        const uint64_t key = colour.Key();
        // Multiplicative hashing: the top 10 bits of the product pick one of 1024 slots.
        size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - SlotBits));
        // The probe ends at a free slot, and one always exists because at most 256 of the 1024 are
        // filled. Occupancy is read from fNumbers, so a key of 0 needs no special care.
        for (; fNumbers[slot] != 0; slot = (slot + 1) % fNumbers.size())
            if (fKeys[slot] == key)
                return fNumbers[slot] - 1;
        // Reached only by a colour not in the table. A full table stays unchanged and still finds
        // the colours it has.
        if (fColours.size() == MaxPaletteSize)
            return -1;
        fColours.push_back(colour);
        fKeys[slot] = key;
        // Stored after the colour is added, so the size is already the number plus one.
        fNumbers[slot] = static_cast<uint16_t>(fColours.size());
        return static_cast<int>(fColours.size()) - 1;
    }
    const std::vector<TRgba16>& Colours() const { return fColours; }

private:
    static constexpr int SlotBits = 10;
    std::array<uint64_t, size_t{1} << SlotBits> fKeys{};
    // The colour's number plus one; 0 for a free slot.
    std::array<uint16_t, size_t{1} << SlotBits> fNumbers{};
    std::vector<TRgba16> fColours;
};

// Counts colours until there are more than a palette holds.
class TColourCounter {
public:
    void Add(const TRgba16& pixel) {
        // Once the table has overflowed the counts are meaningless, so the remaining pixels cost
        // nothing.
        if (fTooMany)
            return;
        // A run of equal pixels reuses the last number and skips the lookup. fLast is negative
        // before the first pixel, when fLastColour holds no pixel yet.
        if (fLast < 0 || !(pixel == fLastColour)) {
            fLast = fTable.Number(pixel);
            fLastColour = pixel;
            fTooMany = fLast < 0;
            if (fTooMany)
                return;
            // Grows by one zero count when the colour was new and changes nothing otherwise.
            fCounts.resize(fTable.Colours().size());
        }
        ++fCounts[size_t(fLast)];
    }
    std::vector<std::pair<TRgba16, uint64_t>> MostFrequentFirst() const {
        std::vector<std::pair<TRgba16, uint64_t>> colours;
        // Gives an empty list when there were too many colours, which PaletteFormat takes as no
        // palette being possible.
        for (size_t i = 0; i < fCounts.size() && !fTooMany; ++i)
            colours.emplace_back(fTable.Colours()[i], fCounts[i]);
        // Ties are broken by key because std::sort does not keep the order of equal elements; the
        // palette order is then the same on each run.
        std::sort(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first.Key() < b.first.Key();
        });
        return colours;
    }

private:
    TColourTable fTable;
    std::vector<uint64_t> fCounts;
    int fLast = -1;
    TRgba16 fLastColour;
    bool fTooMany = false;
};

// Whether some opaque pixel has the colour of the key.
bool KeyColourUsedOpaque(const TPixelReader& reader, const TRgba16& key) {
    std::vector<TRgba16> row(reader.Width());
    for (uint32_t y = 0; y < reader.Height(); ++y) {
        reader.ReadRow(y, row.data());
        // SurveyImage calls this when no pixel is partly transparent, so an alpha other than 0
        // means opaque here.
        for (const TRgba16& p : row)
            if (p.A != 0 && SameColour(p, key))
                return true;
    }
    return false;
}

} // namespace

TImageSurvey SurveyImage(const TPixelReader& reader) {
    TImageSurvey survey;
    TColourCounter counter;
    std::optional<TRgba16> transparent;
    bool severalTransparent = false;
    std::vector<TRgba16> row(reader.Width());
    for (uint32_t y = 0; y < reader.Height(); ++y) {
        reader.ReadRow(y, row.data());
        for (const TRgba16& p : row) {
            // GreyDepths is narrowed to the depths every grey level so far fits. Coloured pixels
            // do not touch it; the mask is cleared after the loop if there were any.
            if (!p.IsGrey())
                survey.Grey = false;
            else
                survey.GreyDepths &= GreyDepthsOf(p.R);
            if (p.A == 0) {
                // The first fully transparent colour is the candidate key, and a second, different
                // one rules a key out, since tRNS can name one colour.
                if (!transparent)
                    transparent = p;
                severalTransparent = severalTransparent || !SameColour(*transparent, p);
            }
            survey.Opaque = survey.Opaque && p.A == Opaque;
            survey.Partial = survey.Partial || (p.A != 0 && p.A != Opaque);
            survey.EightBit = survey.EightBit && EightBitPixel(p);
            counter.Add(p);
        }
    }
    if (!survey.Grey)
        survey.GreyDepths = 0;
    // A key replaces the alpha channel only if each transparent pixel has that colour and no
    // opaque one does. The second pass over the image stands last, so it runs only when the other
    // conditions hold. It cannot be merged into the loop above, where the candidate may turn up
    // after opaque pixels of the same colour.
    if (transparent && !severalTransparent && !survey.Partial &&
        !KeyColourUsedOpaque(reader, *transparent))
        survey.KeyColour = transparent;
    survey.Colours = counter.MostFrequentFirst();
    return survey;
}

namespace {

// Chunks whose meaning does not depend on the colour type, bit depth or palette.
constexpr std::string_view IndependentChunks[] = {
    "IHDR", "IDAT", "IEND", "tRNS", "gAMA", "cHRM", "sRGB", "cICP", "mDCV", "cLLI", "pHYs",
    "sPLT", "tIME", "tEXt", "zTXt", "iTXt", "oFFs", "pCAL", "sCAL", "sTER", "eXIf"};

bool IsIndependent(const TChunk& chunk) {
    const std::string name = chunk.Name();
    // The safe-to-copy bit: the chunk does not depend on the image data.
    const bool safeToCopy = (static_cast<uint8_t>(chunk.RawName()[3]) & 0x20) != 0;
    // The list is needed for chunks such as gAMA, whose capital last letter marks them unsafe to
    // copy although a change of format leaves their meaning alone.
    return safeToCopy || std::find(std::begin(IndependentChunks), std::end(IndependentChunks),
                                   name) != std::end(IndependentChunks);
}

uint32_t BigEndian16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}

// Gives the background as an opaque 16-bit colour, whatever the source's type. Nothing is returned
// for a wrong size or an out-of-range value, and ReadChunkConstraints then keeps the format.
std::optional<TRgba16> ReadBackground(const TChunk& chunk, const TPixelReader& reader) {
    const uint8_t* data = chunk.Data();
    // The largest sample of the depth, such as 15 at 4 bits. Chunk samples are 16 bits wide and
    // could exceed it.
    const uint32_t top = (uint32_t{1} << reader.BitDepth()) - 1;
    switch (reader.ColorType()) {
    case 0:
    case 4: {
        if (chunk.DataSize() != 2 || BigEndian16(data) > top)
            return std::nullopt;
        const uint16_t level = ScaleTo16(BigEndian16(data), reader.BitDepth());
        return TRgba16{level, level, level, Opaque};
    }
    case 3:
        if (chunk.DataSize() != 1 || data[0] >= reader.Palette().size())
            return std::nullopt;
        // The entry's own alpha is dropped: a background is a plain colour.
        return TRgba16{reader.Palette()[data[0]].R, reader.Palette()[data[0]].G,
                       reader.Palette()[data[0]].B, Opaque};
    default: {
        if (chunk.DataSize() != 6)
            return std::nullopt;
        std::array<uint16_t, 3> rgb{};
        for (size_t i = 0; i < 3; ++i) {
            if (BigEndian16(data + 2 * i) > top)
                return std::nullopt;
            rgb[i] = ScaleTo16(BigEndian16(data + 2 * i), reader.BitDepth());
        }
        return TRgba16{rgb[0], rgb[1], rgb[2], Opaque};
    }
    }
}

// Brings sBIT into one form: red, green, blue, alpha. A grey count is repeated for the three
// colours, and alpha is 0 when the source has no alpha channel.
std::optional<std::array<uint8_t, 4>> ReadSignificantBits(const TChunk& chunk,
                                                          const TPixelReader& reader) {
    const int type = reader.ColorType();
    const uint32_t expected = type == 0 ? 1 : type == 4 ? 2 : type == 6 ? 4 : 3;
    // For palette images the counts describe the 8-bit palette entries, not the indices.
    const int depth = type == 3 ? 8 : reader.BitDepth();
    if (chunk.DataSize() != expected)
        return std::nullopt;
    const uint8_t* data = chunk.Data();
    if (std::any_of(data, data + expected, [&](uint8_t bits) { return bits == 0 || bits > depth; }))
        return std::nullopt;
    switch (type) {
    case 0:
        return std::array<uint8_t, 4>{data[0], data[0], data[0], 0};
    case 4:
        return std::array<uint8_t, 4>{data[0], data[0], data[0], data[1]};
    case 6:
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
            // Outside a palette image PLTE is a suggested palette, which may not stand in a grey
            // image and would clash with a real one.
            constraints.TruecolourOnly = reader.ColorType() != 3;
        } else if (name == "bKGD") {
            constraints.Background = ReadBackground(chunk, reader);
            // A second bKGD or an unreadable one leaves no single colour to convert, so the source
            // format has to stay. The flag is only ever added to, so later chunks cannot undo it.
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
            constraints.KeepFormat = constraints.KeepFormat || reader.ColorType() == 3;
        } else if (name == "iCCP") {
            // A colour profile is made for either grey or RGB data, so the image may not cross
            // between the two.
            constraints.KeepColourKind = true;
        } else if (!IsIndependent(chunk)) {
            // An unfamiliar chunk that is not safe to copy may depend on anything about the pixel
            // data, including its interlacing.
            constraints.KeepFormat = true;
            constraints.KeepInterlace = true;
        }
    }
    return constraints;
}

uint32_t TPixelFormat::RowBytes(uint32_t width) const {
    const int channels = ColorType == 2 ? 3 : ColorType == 4 ? 2 : ColorType == 6 ? 4 : 1;
    // Rounds up to whole bytes: 5 grey pixels at 1 bit take (5 + 7) / 8 = 1 byte, 3 truecolour
    // ones at 8 bits take 9. The bit count is formed in 64 bits, as a wide image can overflow 32.
    return static_cast<uint32_t>((uint64_t{width} * uint64_t(channels * BitDepth) + 7) / 8);
}

uint32_t TPixelFormat::PixelBytes() const {
    const int channels = ColorType == 2 ? 3 : ColorType == 4 ? 2 : ColorType == 6 ? 4 : 1;
    // The distance PNG filters look back, at least 1: a 4-bit sample gives 4 / 8 = 0 and is raised
    // to 1, 16-bit truecolour gives 6.
    return static_cast<uint32_t>(std::max(1, channels * BitDepth / 8));
}

namespace {

bool IsGreyType(int colorType) {
    return colorType == 0 || colorType == 4;
}

// The format of the source as it stands: same colour type, bit depth and
// palette; only a tRNS key that matches no pixel goes.
TPixelFormat SourceFormat(const TPixelReader& reader, const TImageSurvey& survey) {
    TPixelFormat format;
    format.ColorType = static_cast<uint8_t>(reader.ColorType());
    format.BitDepth = static_cast<uint8_t>(reader.BitDepth());
    if (format.ColorType == 3) {
        // Entries stay in file order, duplicates and unused ones included. SourceIndices makes
        // PackImage copy the indices instead of looking up colours, which could not tell
        // duplicates apart.
        format.Palette = reader.Palette();
        format.SourceIndices = true;
    } else if (format.ColorType == 0 || format.ColorType == 2) {
        format.Key = survey.KeyColour;
    }
    return format;
}

bool BitsAtMost(const std::optional<std::array<uint8_t, 4>>& bits, int depth) {
    // An alpha count of 0, meaning no alpha channel, passes at any depth.
    return !bits || std::all_of(bits->begin(), bits->end(), [&](uint8_t b) { return b <= depth; });
}

bool GreyAllowed(const TPixelReader& reader, const TImageSurvey& survey,
                 const TChunkConstraints& constraints) {
    const auto& bits = constraints.SignificantBits;
    // Grey pixels are not enough: the background must be grey, and the three colour counts of sBIT
    // must agree, because a grey image stores one value for each.
    return survey.Grey && !constraints.TruecolourOnly &&
           (!constraints.KeepColourKind || IsGreyType(reader.ColorType())) &&
           (!constraints.Background || constraints.Background->IsGrey()) &&
           (!bits || ((*bits)[0] == (*bits)[1] && (*bits)[1] == (*bits)[2]));
}

bool EightBitAllowed(const TImageSurvey& survey, const TChunkConstraints& constraints) {
    // The background is tested too, as it need not occur among the pixels and would otherwise fail
    // to convert later.
    return survey.EightBit && BitsAtMost(constraints.SignificantBits, 8) &&
           (!constraints.Background || EightBitPixel(*constraints.Background));
}

// The least grey depth below 8 at which every level, the background and the
// significant bits fit; 8 when none does.
uint8_t LeastGreyDepth(const TImageSurvey& survey, const TChunkConstraints& constraints) {
    // Depths are tried in rising order, so the first match is the least. Levels 0 and 21845 have
    // no common bit for depth 1 but share the one for 2, which gives 2.
    for (int depth : {1, 2, 4})
        if ((survey.GreyDepths >> depth & 1) && BitsAtMost(constraints.SignificantBits, depth) &&
            (!constraints.Background || Fits(constraints.Background->R, depth)))
            return static_cast<uint8_t>(depth);
    return 8;
}

// Grey instead of colour, 8 bits instead of 16, the alpha channel dropped or
// replaced by a colour key, grey at the least depth its levels allow.
TPixelFormat DirectFormat(const TPixelReader& reader, const TImageSurvey& survey,
                          const TChunkConstraints& constraints) {
    const bool grey = GreyAllowed(reader, survey, constraints);
    // A colour key makes the alpha channel unnecessary as much as full opacity does.
    const bool alpha = !survey.Opaque && !survey.KeyColour;
    TPixelFormat format;
    format.ColorType = static_cast<uint8_t>(grey ? (alpha ? 4 : 0) : (alpha ? 6 : 2));
    // Sources below 16 bits always fit 8 and skip the test. With an alpha channel the depth stops
    // at 8, since PNG has no smaller grey with alpha.
    if (reader.BitDepth() == 16 && !EightBitAllowed(survey, constraints))
        format.BitDepth = 16;
    else
        format.BitDepth = grey && !alpha ? LeastGreyDepth(survey, constraints) : 8;
    if (!alpha)
        format.Key = survey.KeyColour;
    return format;
}

// Palette depths can only be 1, 2, 4 or 8, so 5 entries already need 4 bits.
uint8_t PaletteDepth(size_t entries) {
    return entries <= 2 ? 1 : entries <= 4 ? 2 : entries <= 16 ? 4 : 8;
}

// The colours used as palette entries: the ones not fully opaque first so
// that tRNS stays short, each group most frequent first, and the background
// added when no entry has its colour.
std::optional<TPixelFormat> PaletteFormat(const TPixelReader& reader, const TImageSurvey& survey,
                                          const TChunkConstraints& constraints) {
    // No colours means the survey found more than 256. Palette entries have 8 bits per sample, so
    // 16-bit detail rules a palette out, and a palette counts as colour for a profile.
    if (survey.Colours.empty() || !EightBitAllowed(survey, constraints) ||
        constraints.TruecolourOnly ||
        (constraints.KeepColourKind && IsGreyType(reader.ColorType())))
        return std::nullopt;
    TPixelFormat format;
    format.ColorType = 3;
    // Two passes over the same list, first the entries with some transparency, then the opaque
    // ones, keep the frequency order within each group.
    for (bool opaque : {false, true})
        for (const auto& [colour, count] : survey.Colours)
            if ((colour.A == Opaque) == opaque)
                format.Palette.push_back(colour);
    if (const auto& background = constraints.Background;
        background && std::none_of(format.Palette.begin(), format.Palette.end(),
                                   [&](const TRgba16& e) { return SameColour(e, *background); }))
        format.Palette.push_back(*background);
    // The background can be the entry too many: 256 colours plus a new background make 257.
    if (format.Palette.size() > MaxPaletteSize)
        return std::nullopt;
    format.BitDepth = PaletteDepth(format.Palette.size());
    return format;
}

// The source's palette and indices at the least depth its entries allow.
TPixelFormat SourcePaletteFormat(const TPixelReader& reader, const TImageSurvey& survey) {
    TPixelFormat format = SourceFormat(reader, survey);
    // An 8-bit source with 12 entries drops to 4 bits. The copied indices still fit, since
    // TPixelReader::For refuses images with indices past the palette.
    format.BitDepth = std::min(format.BitDepth, PaletteDepth(format.Palette.size()));
    return format;
}

// Tries the conversions and discards their data; what counts is whether the format can express
// both chunks.
bool ChunksConvert(const TPixelFormat& format, const TChunkConstraints& constraints) {
    return (!constraints.Background || ConvertBackground(format, *constraints.Background)) &&
           (!constraints.SignificantBits ||
            ConvertSignificantBits(format, *constraints.SignificantBits));
}

} // namespace

std::vector<TPixelFormat> CandidateFormats(const TPixelReader& reader, const TImageSurvey& survey,
                                           const TChunkConstraints& constraints) {
    if (constraints.KeepFormat)
        return {SourceFormat(reader, survey)};
    std::vector<TPixelFormat> formats;
    // Drops formats that cannot carry the background or significant bits, and repeats of a format
    // already listed.
    const auto add = [&](const TPixelFormat& format) {
        if (ChunksConvert(format, constraints) &&
            std::find(formats.begin(), formats.end(), format) == formats.end())
            formats.push_back(format);
    };
    const TPixelFormat direct = DirectFormat(reader, survey, constraints);
    // A palette image is worth writing without its palette only as grey.
    if (reader.ColorType() != 3 || IsGreyType(direct.ColorType))
        add(direct);
    if (const std::optional<TPixelFormat> palette = PaletteFormat(reader, survey, constraints))
        add(*palette);
    // Offered beside the rebuilt palette because it works from the source's own entries, even when
    // PaletteFormat gave nothing.
    if (reader.ColorType() == 3)
        add(SourcePaletteFormat(reader, survey));
    // The list is never empty: the source's own format is the fallback when nothing else converts.
    if (formats.empty())
        formats.push_back(SourceFormat(reader, survey));
    return formats;
}

std::optional<std::vector<uint8_t>> ConvertBackground(const TPixelFormat& format,
                                                      const TRgba16& background) {
    const auto sample = [&](uint16_t value) { return value / Unit(format.BitDepth); };
    const auto fits = [&](uint16_t value) { return Fits(value, format.BitDepth); };
    std::vector<uint8_t> data;
    const auto put16 = [&](uint32_t value) {
        data.push_back(static_cast<uint8_t>(value >> 8));
        data.push_back(static_cast<uint8_t>(value));
    };
    switch (format.ColorType) {
    case 0:
    case 4:
        if (!background.IsGrey() || !fits(background.R))
            return std::nullopt;
        // Grey backgrounds take two bytes at any depth: 43690 at depth 2 is 43690 / 21845 = 2,
        // written as 00 02.
        put16(sample(background.R));
        return data;
    case 3: {
        // Matches by colour without alpha, in line with how PaletteFormat decides whether to add
        // the background.
        const auto entry =
            std::find_if(format.Palette.begin(), format.Palette.end(),
                         [&](const TRgba16& e) { return SameColour(e, background); });
        if (entry == format.Palette.end())
            return std::nullopt;
        data.push_back(static_cast<uint8_t>(entry - format.Palette.begin()));
        return data;
    }
    default:
        if (!fits(background.R) || !fits(background.G) || !fits(background.B))
            return std::nullopt;
        for (uint16_t value : {background.R, background.G, background.B})
            put16(sample(value));
        return data;
    }
}

// Takes the counts in the four-value form of ReadSignificantBits and keeps the ones the format has
// samples for.
std::optional<std::vector<uint8_t>> ConvertSignificantBits(const TPixelFormat& format,
                                                           const std::array<uint8_t, 4>& bits) {
    const bool greyBits = bits[0] == bits[1] && bits[1] == bits[2];
    std::vector<uint8_t> data;
    switch (format.ColorType) {
    case 0:
        data = {bits[0]};
        break;
    case 4:
        data = {bits[0], bits[3]};
        break;
    case 6:
        data = {bits[0], bits[1], bits[2], bits[3]};
        break;
    default:
        data = {bits[0], bits[1], bits[2]};
        break;
    }
    const int depth = format.ColorType == 3 ? 8 : format.BitDepth;
    // A count of 0 is not valid in sBIT, so a source without alpha counts cannot be converted to a
    // format with an alpha channel.
    if ((IsGreyType(format.ColorType) && !greyBits) ||
        std::any_of(data.begin(), data.end(), [&](uint8_t b) { return b == 0 || b > depth; }))
        return std::nullopt;
    return data;
}

std::vector<uint8_t> PaletteData(const TPixelFormat& format) {
    std::vector<uint8_t> data;
    // The high byte is the whole 8-bit value, as 0x8080 came from 0x80. A format without a palette
    // gives no data.
    for (const TRgba16& entry : format.Palette)
        for (uint16_t value : {entry.R, entry.G, entry.B})
            data.push_back(static_cast<uint8_t>(value >> 8));
    return data;
}

std::vector<uint8_t> TransparencyData(const TPixelFormat& format) {
    std::vector<uint8_t> data;
    if (format.ColorType == 3) {
        // Searching backwards finds the last entry that needs an alpha, and base() points just
        // past it. Alphas 0, 128, 255, 255 give two bytes; a fully opaque palette gives none, as
        // base() is then the beginning.
        const auto last = std::find_if(format.Palette.rbegin(), format.Palette.rend(),
                                       [](const TRgba16& e) { return e.A != Opaque; });
        for (auto entry = format.Palette.begin(); entry != last.base(); ++entry)
            data.push_back(static_cast<uint8_t>(entry->A >> 8));
    } else if (format.Key) {
        const uint32_t unit = Unit(format.BitDepth);
        const size_t samples = format.ColorType == 0 ? 1 : 3;
        const uint16_t key[] = {format.Key->R, format.Key->G, format.Key->B};
        // The key is written as samples of the format's own depth, two bytes each: 0x8080 at 8
        // bits becomes 00 80. Division binds tighter than the shift, so the scaled value is what
        // gets split.
        for (size_t i = 0; i < samples; ++i) {
            data.push_back(static_cast<uint8_t>(key[i] / unit >> 8));
            data.push_back(static_cast<uint8_t>(key[i] / unit));
        }
    }
    return data;
}

namespace {

// Writes samples of one depth after another into a zeroed row.
class TRowPacker {
public:
    explicit TRowPacker(uint8_t* row) : fRow(row) {}
    // Samples below 16 bits fill each byte from its high end: at depth 2 the third sample starts
    // at bit 4 and is shifted left by 8 - 2 - 4 = 2. They are ORed in, so the row must start
    // zeroed and a sample must not exceed its depth.
    void Put(uint32_t sample, int depth) {
        uint8_t* at = fRow + fBit / 8;
        if (depth == 16) {
            at[0] = static_cast<uint8_t>(sample >> 8);
            at[1] = static_cast<uint8_t>(sample);
        } else {
            *at = static_cast<uint8_t>(*at | sample << (8 - depth - fBit % 8));
        }
        fBit += static_cast<size_t>(depth);
    }

private:
    uint8_t* fRow;
    size_t fBit = 0;
};

void PackRow(const TRgba16* pixels, uint32_t width, const TPixelFormat& format,
             TColourTable& indices, uint8_t* out) {
    TRowPacker packer(out);
    const int depth = format.BitDepth;
    const uint32_t unit = Unit(depth);
    for (uint32_t x = 0; x < width; ++x) {
        const TRgba16& p = pixels[x];
        switch (format.ColorType) {
        case 3:
            // The table was filled from the palette, so a pixel's number is its palette index.
            // Each colour must already be there: a missing one would be added or give -1.
            packer.Put(static_cast<uint32_t>(indices.Number(p)), depth);
            break;
        case 0:
        case 4:
            // Red stands for the grey level, as the three colours are equal in images given a grey
            // format.
            packer.Put(p.R / unit, depth);
            break;
        default:
            packer.Put(p.R / unit, depth);
            packer.Put(p.G / unit, depth);
            packer.Put(p.B / unit, depth);
            break;
        }
        if (format.ColorType == 4 || format.ColorType == 6)
            packer.Put(p.A / unit, depth);
    }
}

// Each index must be below 2 to the power of Depth, or it would spill into its neighbours' bits.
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
    // Multiplied in 64 bits and checked before allocating, so a huge image gives nothing instead
    // of a wrapped size.
    const uint64_t size = uint64_t{image.RowBytes} * image.Height;
    if (size > MaxImageBuffersSize)
        return std::nullopt;
    // The zeros matter: TRowPacker ORs small samples into the bytes, and unused bits at a row's
    // end stay 0.
    image.Rows.assign(size, 0);
    // Added in palette order, each entry's number is its index.
    TColourTable indices;
    // Numbers match indices only while entries are distinct, as they are in a palette built from
    // counted colours. A source palette with duplicates comes with SourceIndices, and the table
    // then goes unused.
    for (const TRgba16& entry : format.Palette)
        indices.Number(entry);
    // Just one of the two row buffers gets a size, depending on which way the rows are read.
    std::vector<TRgba16> pixels(format.SourceIndices ? 0 : reader.Width());
    std::vector<uint8_t> sourceIndices(format.SourceIndices ? reader.Width() : 0);
    for (uint32_t y = 0; y < image.Height; ++y) {
        // Packed rows run top down, the order in which the reader counts them.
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
