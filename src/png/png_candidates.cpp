// Lists the pixel formats worth a trial for an image: each keeps every pixel
// and lets the format-dependent chunks be restated.
#include "png_candidates.h"

#include "png_colour_table.h"

#include <algorithm>

namespace {

constexpr size_t MaxPaletteSize = TColourTable::MaxColours;

// The format of the source as it stands: same colour type, bit depth and
// palette; only a tRNS key that matches no pixel goes.
TPixelFormat SourceFormat(const TPixelReader& reader, const TImageSurvey& survey) {
    TPixelFormat format;
    format.ColorType = reader.ColorType();
    format.BitDepth = static_cast<uint8_t>(reader.BitDepth());
    if (format.ColorType == TColorType::Palette) {
        format.Palette = reader.Palette();
        format.SourceIndices = true;
    } else if (!HasAlphaChannel(format.ColorType)) {
        format.Key = survey.KeyColour;
    }
    return format;
}

bool BitsAtMost(const std::optional<std::array<uint8_t, 4>>& bits, int depth) {
    return !bits || std::all_of(bits->begin(), bits->end(), [&](uint8_t b) { return b <= depth; });
}

bool GreyAllowed(const TPixelReader& reader, const TImageSurvey& survey,
                 const TChunkConstraints& constraints) {
    const auto& bits = constraints.SignificantBits;
    return survey.Grey && !constraints.TruecolourOnly &&
           (!constraints.KeepColourKind || IsGreyType(reader.ColorType())) &&
           (!constraints.Background || constraints.Background->IsGrey()) &&
           (!bits || ((*bits)[0] == (*bits)[1] && (*bits)[1] == (*bits)[2]));
}

bool EightBitAllowed(const TImageSurvey& survey, const TChunkConstraints& constraints) {
    return survey.EightBit && BitsAtMost(constraints.SignificantBits, 8) &&
           (!constraints.Background || IsEightBit(*constraints.Background));
}

// The least grey depth below 8 at which every level, the background and the
// significant bits fit; 8 when none does.
uint8_t LeastGreyDepth(const TImageSurvey& survey, const TChunkConstraints& constraints) {
    for (int depth : {1, 2, 4})
        if ((survey.GreyDepths >> depth & 1) && BitsAtMost(constraints.SignificantBits, depth) &&
            (!constraints.Background || FitsDepth(constraints.Background->R, depth)))
            return static_cast<uint8_t>(depth);
    return 8;
}

// Grey instead of colour, 8 bits instead of 16, the alpha channel dropped or
// replaced by a colour key, grey at the least depth its levels allow.
TPixelFormat DirectFormat(const TPixelReader& reader, const TImageSurvey& survey,
                          const TChunkConstraints& constraints) {
    const bool grey = GreyAllowed(reader, survey, constraints);
    const bool alpha = !survey.Opaque && !survey.KeyColour;
    TPixelFormat format;
    format.ColorType = grey ? (alpha ? TColorType::GreyAlpha : TColorType::Grey)
                            : (alpha ? TColorType::TruecolourAlpha : TColorType::Truecolour);
    if (reader.BitDepth() == 16 && !EightBitAllowed(survey, constraints))
        format.BitDepth = 16;
    else
        format.BitDepth = grey && !alpha ? LeastGreyDepth(survey, constraints) : 8;
    if (!alpha)
        format.Key = survey.KeyColour;
    return format;
}

uint8_t PaletteDepth(size_t entries) {
    return entries <= 2 ? 1 : entries <= 4 ? 2 : entries <= 16 ? 4 : 8;
}

// The colours used as palette entries: the ones not fully opaque first so
// that tRNS stays short, each group most frequent first, and the background
// added when no entry has its colour.
std::optional<TPixelFormat> PaletteFormat(const TPixelReader& reader, const TImageSurvey& survey,
                                          const TChunkConstraints& constraints) {
    if (survey.Colours.empty() || !EightBitAllowed(survey, constraints) ||
        constraints.TruecolourOnly ||
        (constraints.KeepColourKind && IsGreyType(reader.ColorType())))
        return std::nullopt;
    TPixelFormat format;
    format.ColorType = TColorType::Palette;
    for (bool opaque : {false, true})
        for (const auto& [colour, count] : survey.Colours)
            if ((colour.A == Opaque16) == opaque)
                format.Palette.push_back(colour);
    if (const auto& background = constraints.Background;
        background && std::none_of(format.Palette.begin(), format.Palette.end(),
                                   [&](const TRgba16& e) { return e.SameColour(*background); }))
        format.Palette.push_back(*background);
    if (format.Palette.size() > MaxPaletteSize)
        return std::nullopt;
    format.BitDepth = PaletteDepth(format.Palette.size());
    return format;
}

// The source's palette and indices at the least depth its entries allow.
TPixelFormat SourcePaletteFormat(const TPixelReader& reader, const TImageSurvey& survey) {
    TPixelFormat format = SourceFormat(reader, survey);
    format.BitDepth = std::min(format.BitDepth, PaletteDepth(format.Palette.size()));
    return format;
}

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
    const auto add = [&](const TPixelFormat& format) {
        if (ChunksConvert(format, constraints) &&
            std::find(formats.begin(), formats.end(), format) == formats.end())
            formats.push_back(format);
    };
    const TPixelFormat direct = DirectFormat(reader, survey, constraints);
    // A palette image is worth writing without its palette only as grey.
    if (reader.ColorType() != TColorType::Palette || IsGreyType(direct.ColorType))
        add(direct);
    if (const std::optional<TPixelFormat> palette = PaletteFormat(reader, survey, constraints))
        add(*palette);
    if (reader.ColorType() == TColorType::Palette)
        add(SourcePaletteFormat(reader, survey));
    if (formats.empty())
        formats.push_back(SourceFormat(reader, survey));
    return formats;
}
