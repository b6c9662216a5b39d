// Lists the pixel formats worth a trial for an image: each keeps every pixel
// and lets the format-dependent chunks be restated.
#include "png_candidates.h"

#include "png_colour_table.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr size_t MaxPaletteSize = TColourTable::MaxColours;

// The format of the source as it stands: same colour type, bit depth and
// palette; only a tRNS key that matches no pixel goes.
TPixelFormat SourceFormat(const TPixelReader& Reader, const TImageSurvey& Survey) {
    TPixelFormat format;
    format.ColorType = Reader.ColorType();
    format.BitDepth = static_cast<uint8_t>(Reader.BitDepth());
    if (format.ColorType == TColorType::ctPalette) {
        format.Palette = Reader.Palette();
        format.SourceIndices = true;
    } else if (!HasAlphaChannel(format.ColorType)) {
        format.Key = Survey.KeyColour;
    }
    return format;
}

bool BitsAtMost(const std::optional<std::array<uint8_t, 4>>& Bits, int Depth) {
    return !Bits || std::all_of(Bits->begin(), Bits->end(), [&](uint8_t B) { return B <= Depth; });
}

bool GreyAllowed(const TPixelReader& Reader, const TImageSurvey& Survey,
                 const TChunkConstraints& Constraints) {
    const auto& bits = Constraints.SignificantBits;
    return Survey.Grey && !Constraints.TruecolourOnly &&
           (!Constraints.KeepColourKind || IsGreyType(Reader.ColorType())) &&
           (!Constraints.Background || Constraints.Background->IsGrey()) &&
           (!bits || ((*bits)[0] == (*bits)[1] && (*bits)[1] == (*bits)[2]));
}

bool EightBitAllowed(const TImageSurvey& Survey, const TChunkConstraints& Constraints) {
    return Survey.EightBit && BitsAtMost(Constraints.SignificantBits, 8) &&
           (!Constraints.Background || IsEightBit(*Constraints.Background));
}

// The least grey depth below 8 at which every level, the background and the
// significant bits fit; 8 when none does.
uint8_t LeastGreyDepth(const TImageSurvey& Survey, const TChunkConstraints& Constraints) {
    for (int depth : {1, 2, 4})
        if ((Survey.GreyDepths >> depth & 1) && BitsAtMost(Constraints.SignificantBits, depth) &&
            (!Constraints.Background || FitsDepth(Constraints.Background->R, depth)))
            return static_cast<uint8_t>(depth);
    return 8;
}

// Grey instead of colour, 8 bits instead of 16, the alpha channel dropped or
// replaced by a colour key, grey at the least depth its levels allow.
TPixelFormat DirectFormat(const TPixelReader& Reader, const TImageSurvey& Survey,
                          const TChunkConstraints& Constraints) {
    const bool grey = GreyAllowed(Reader, Survey, Constraints);
    const bool alpha = !Survey.Opaque && !Survey.KeyColour;
    TPixelFormat format;
    format.ColorType = grey ? (alpha ? TColorType::ctGreyAlpha : TColorType::ctGrey)
                            : (alpha ? TColorType::ctTruecolourAlpha : TColorType::ctTruecolour);
    if (Reader.BitDepth() == 16 && !EightBitAllowed(Survey, Constraints))
        format.BitDepth = 16;
    else
        format.BitDepth = grey && !alpha ? LeastGreyDepth(Survey, Constraints) : 8;
    if (!alpha)
        format.Key = Survey.KeyColour;
    return format;
}

uint8_t PaletteDepth(size_t Entries) {
    return Entries <= 2 ? 1 : Entries <= 4 ? 2 : Entries <= 16 ? 4 : 8;
}

// Orders of the palette entries, tried against each other: how close the
// indices of neighbouring pixels are decides how well the rows filter.
enum class TPaletteOrder : uint8_t { poFrequency, poLuminance, poNearest };

constexpr std::array<TPaletteOrder, 3> PaletteOrders = {
    TPaletteOrder::poFrequency, TPaletteOrder::poLuminance, TPaletteOrder::poNearest};

uint64_t Luminance(const TRgba16& Colour) {
    return uint64_t{Colour.R} * 299 + uint64_t{Colour.G} * 587 + uint64_t{Colour.B} * 114;
}

uint64_t SquaredDistance(const TRgba16& A, const TRgba16& B) {
    const auto square = [](int Difference) { return uint64_t(int64_t{Difference} * Difference); };
    return square(A.R - B.R) + square(A.G - B.G) + square(A.B - B.B) + square(A.A - B.A);
}

// Dark to light, then transparent to opaque; equals keep their order.
void SortByLuminance(std::vector<TRgba16>& Colours) {
    std::stable_sort(Colours.begin(), Colours.end(), [](const TRgba16& A, const TRgba16& B) {
        return std::pair(Luminance(A), A.A) < std::pair(Luminance(B), B.A);
    });
}

// From the first colour, each next entry the nearest of those left, so that
// a path through colour space, as in a gradient, gets consecutive indices.
void ChainNearest(std::vector<TRgba16>& Colours) {
    for (size_t i = 1; i < Colours.size(); ++i) {
        const auto nearest = std::min_element(
            Colours.begin() + long(i), Colours.end(), [&](const TRgba16& A, const TRgba16& B) {
                return SquaredDistance(A, Colours[i - 1]) < SquaredDistance(B, Colours[i - 1]);
            });
        std::rotate(Colours.begin() + long(i), nearest, nearest + 1);
    }
}

// The colours that are fully opaque or not, most frequent first, in the order.
std::vector<TRgba16> PaletteGroup(const TImageSurvey& Survey, bool Opaque, TPaletteOrder Order) {
    std::vector<TRgba16> colours;
    for (const auto& [colour, count] : Survey.Colours)
        if ((colour.A == Opaque16) == Opaque)
            colours.push_back(colour);
    if (Order == TPaletteOrder::poLuminance)
        SortByLuminance(colours);
    else if (Order == TPaletteOrder::poNearest)
        ChainNearest(colours);
    return colours;
}

// The colours used as palette entries in the order: the ones not fully
// opaque first so that tRNS stays short, and the background added when no
// entry has its colour.
std::optional<TPixelFormat> PaletteFormat(const TImageSurvey& Survey,
                                          const TChunkConstraints& Constraints,
                                          TPaletteOrder Order) {
    TPixelFormat format;
    format.ColorType = TColorType::ctPalette;
    for (bool opaque : {false, true}) {
        const std::vector<TRgba16> group = PaletteGroup(Survey, opaque, Order);
        format.Palette.insert(format.Palette.end(), group.begin(), group.end());
    }
    if (const auto& background = Constraints.Background;
        background && std::none_of(format.Palette.begin(), format.Palette.end(),
                                   [&](const TRgba16& E) { return E.SameColour(*background); }))
        format.Palette.push_back(*background);
    if (format.Palette.size() > MaxPaletteSize)
        return std::nullopt;
    format.BitDepth = PaletteDepth(format.Palette.size());
    return format;
}

bool PaletteAllowed(const TPixelReader& Reader, const TImageSurvey& Survey,
                    const TChunkConstraints& Constraints) {
    return !Survey.Colours.empty() && EightBitAllowed(Survey, Constraints) &&
           !Constraints.TruecolourOnly &&
           !(Constraints.KeepColourKind && IsGreyType(Reader.ColorType()));
}

// The source's palette and indices at the least depth its entries allow.
TPixelFormat SourcePaletteFormat(const TPixelReader& Reader, const TImageSurvey& Survey) {
    TPixelFormat format = SourceFormat(Reader, Survey);
    format.BitDepth = std::min(format.BitDepth, PaletteDepth(format.Palette.size()));
    return format;
}

bool ChunksConvert(const TPixelFormat& Format, const TChunkConstraints& Constraints) {
    return (!Constraints.Background || ConvertBackground(Format, *Constraints.Background)) &&
           (!Constraints.SignificantBits ||
            ConvertSignificantBits(Format, *Constraints.SignificantBits));
}

} // namespace

std::vector<TPixelFormat> CandidateFormats(const TPixelReader& Reader, const TImageSurvey& Survey,
                                           const TChunkConstraints& Constraints) {
    if (Constraints.KeepFormat)
        return {SourceFormat(Reader, Survey)};
    std::vector<TPixelFormat> formats;
    const auto add = [&](const TPixelFormat& Format) {
        if (ChunksConvert(Format, Constraints) &&
            std::find(formats.begin(), formats.end(), Format) == formats.end())
            formats.push_back(Format);
    };
    const TPixelFormat direct = DirectFormat(Reader, Survey, Constraints);
    // A palette image is worth writing without its palette only as grey.
    if (Reader.ColorType() != TColorType::ctPalette || IsGreyType(direct.ColorType))
        add(direct);
    if (PaletteAllowed(Reader, Survey, Constraints))
        for (const TPaletteOrder order : PaletteOrders)
            if (const std::optional<TPixelFormat> palette =
                    PaletteFormat(Survey, Constraints, order))
                add(*palette);
    if (Reader.ColorType() == TColorType::ctPalette)
        add(SourcePaletteFormat(Reader, Survey));
    if (formats.empty())
        formats.push_back(SourceFormat(Reader, Survey));
    return formats;
}
