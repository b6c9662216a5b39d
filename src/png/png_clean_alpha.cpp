// Cleaning fully transparent pixels: fills for images with an alpha channel,
// one index for the transparent entries of a palette.
#include "png_clean_alpha.h"

#include "png_deflate.h"
#include "png_header.h"
#include "png_reduce.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace {

// What a fully transparent pixel takes: zero, the colour of the pixel to its
// left, or of the pixel above. Where that pixel is missing, the other
// neighbour serves, and zero in the top left corner.
enum class TFill : uint8_t { flZero, flLeft, flAbove };
constexpr std::array<TFill, 3> Fills = {TFill::flLeft, TFill::flAbove, TFill::flZero};

// The colour samples and alpha of an image with an alpha channel as its
// header holds them: colour bottom-up in the data buffer (blue, green, red,
// or grey), alpha top-down in its own; the low bytes of 16-bit samples in
// buffers laid out alike.
class TAlphaImage {
public:
    explicit TAlphaImage(const TChunkIHDR& Header)
        : fHeader(Header), fWidth(Header.Width()), fHeight(Header.Height()),
          fColourBytes(uint32_t(Header.Format().Channels() - 1)) {}

    bool Transparent(uint32_t X, uint32_t Y) const {
        const size_t at = size_t{Y} * fWidth + X;
        const TImageBuffer& lowAlpha = fHeader.ExtraImageAlpha;
        return fHeader.ImageAlpha.Get()[at] == 0 && (!lowAlpha || lowAlpha.Get()[at] == 0);
    }
    bool AnyTransparent() const {
        for (uint32_t y = 0; y < fHeight; ++y)
            for (uint32_t x = 0; x < fWidth; ++x)
                if (Transparent(x, y))
                    return true;
        return false;
    }
    // Fills every fully transparent pixel, row by row from the top, left to
    // right, so that a copy takes a neighbour already filled.
    void Fill(TFill How) const {
        ForEachTransparent([&](uint32_t X, uint32_t Y) { FillPixel(X, Y, How); });
    }
    // The colour bytes of the fully transparent pixels, in the order Fill
    // takes them, and those bytes put back.
    std::vector<uint8_t> HiddenColours() const {
        std::vector<uint8_t> colours;
        ForEachColour(
            [&](uint8_t* Pixel) { colours.insert(colours.end(), Pixel, Pixel + fColourBytes); });
        return colours;
    }
    void RestoreHiddenColours(const std::vector<uint8_t>& Colours) const {
        const uint8_t* from = Colours.data();
        ForEachColour([&](uint8_t* Pixel) {
            std::memcpy(Pixel, from, fColourBytes);
            from += fColourBytes;
        });
    }

private:
    template <class TAction> void ForEachTransparent(const TAction& Action) const {
        for (uint32_t y = 0; y < fHeight; ++y)
            for (uint32_t x = 0; x < fWidth; ++x)
                if (Transparent(x, y))
                    Action(x, y);
    }
    // The colour of each fully transparent pixel in each buffer that holds one.
    template <class TAction> void ForEachColour(const TAction& Action) const {
        for (const TImageBuffer* buffer : {&fHeader.ImageData, &fHeader.ExtraImageData})
            if (*buffer)
                ForEachTransparent([&](uint32_t X, uint32_t Y) { Action(Colour(*buffer, X, Y)); });
    }
    void FillPixel(uint32_t X, uint32_t Y, TFill How) const {
        const bool left = X > 0 && (How == TFill::flLeft || (How == TFill::flAbove && Y == 0));
        const bool above = Y > 0 && (How == TFill::flAbove || (How == TFill::flLeft && X == 0));
        for (const TImageBuffer* buffer : {&fHeader.ImageData, &fHeader.ExtraImageData}) {
            if (!*buffer)
                continue;
            uint8_t* pixel = Colour(*buffer, X, Y);
            if (left)
                std::memcpy(pixel, Colour(*buffer, X - 1, Y), fColourBytes);
            else if (above)
                std::memcpy(pixel, Colour(*buffer, X, Y - 1), fColourBytes);
            else
                std::memset(pixel, 0, fColourBytes);
        }
    }
    uint8_t* Colour(const TImageBuffer& Buffer, uint32_t X, uint32_t Y) const {
        const size_t row = size_t{fHeight - 1 - Y} * size_t(fHeader.BytesPerRow);
        return Buffer.Get() + row + size_t{X} * fColourBytes;
    }

    const TChunkIHDR& fHeader;
    const uint32_t fWidth;
    const uint32_t fHeight;
    const uint32_t fColourBytes;
};

// Image data up to this size is measured with each filter strategy at the
// strongest deflate level: a fast trial ranks fills of small pictures wrongly
// too often. Larger image data is measured with the first strategy, fast.
constexpr size_t MeasuredInDepthUpTo = size_t{16} << 10;

size_t DeflatedSize(const TPackedImage& Packed, std::span<const TFilterStrategy> Strategies) {
    const size_t imageData = (size_t{Packed.RowBytes} + 1) * Packed.Height;
    if (imageData > MeasuredInDepthUpTo) {
        const std::vector<uint8_t> filtered = FilterImage(Packed, Strategies.front());
        return TLibdeflate(TrialDeflateLevel).DeflatedSize(filtered.data(), filtered.size());
    }
    TLibdeflate deflater(StrongestDeflateLevel);
    size_t smallest = SIZE_MAX;
    for (TFilterStrategy strategy : Strategies) {
        const std::vector<uint8_t> filtered = FilterImage(Packed, strategy);
        smallest = std::min(smallest, deflater.DeflatedSize(filtered.data(), filtered.size()));
    }
    return smallest;
}

// The formats the encoding may write the image in: its own and, when the
// encoding may choose, a palette where the colours fit one. Whether they fit
// depends on the colour under transparent pixels, and a palette takes a
// quarter of the bytes of RGBA, which a trial measures reliably; closer
// formats, such as a colour key in place of alpha, it ranks wrongly against
// fills that deflate well at the final level, so they are left out.
std::vector<TPixelFormat> TrialFormats(const TPngImage& Image, const TPixelReader& Reader,
                                       bool AnyFormat) {
    std::vector<TPixelFormat> formats = {Image.Header().Format()};
    if (!AnyFormat)
        return formats;
    for (const TPixelFormat& format :
         CandidateFormats(Reader, SurveyImage(Reader), ReadChunkConstraints(Image, Reader)))
        if (format.ColorType == TColorType::ctPalette)
            formats.push_back(format);
    return formats;
}

// Bytes of the image's data and palette in the smallest of the formats,
// filtered and deflated as the strategies say; nothing when no format fits
// the size limit of decoded images.
std::optional<size_t> TrialSize(const TPngImage& Image, const TCleanTrial& Trial) {
    const std::optional<TPixelReader> reader = TPixelReader::For(Image);
    if (!reader)
        return std::nullopt;
    std::optional<size_t> smallest;
    for (const TPixelFormat& format : TrialFormats(Image, *reader, Trial.AnyFormat)) {
        const std::optional<TPackedImage> packed = PackImage(*reader, format);
        if (!packed)
            continue;
        const size_t size = FormatChunkBytes(format) + DeflatedSize(*packed, Trial.Strategies);
        smallest = std::min(smallest.value_or(SIZE_MAX), size);
    }
    return smallest;
}

// The colours as they are compete with the fills: drawn pictures may hold
// colours under their transparent pixels that deflate better still. An
// image too large to measure takes a copy of the pixel to the left.
bool CleanAlphaChannel(TPngImage& Image, const TCleanTrial& Trial) {
    const TAlphaImage image(Image.Header());
    if (!image.AnyTransparent())
        return false;
    const std::vector<uint8_t> asTheyAre = image.HiddenColours();
    const std::optional<size_t> sizeAsTheyAre = TrialSize(Image, Trial);
    std::optional<TFill> best = sizeAsTheyAre ? std::nullopt : std::optional(Fills.front());
    size_t bestSize = sizeAsTheyAre.value_or(SIZE_MAX);
    for (TFill fill : Fills) {
        image.Fill(fill);
        const std::optional<size_t> size = TrialSize(Image, Trial);
        if (size && *size < bestSize) {
            best = fill;
            bestSize = *size;
        }
    }
    if (!best) {
        image.RestoreHiddenColours(asTheyAre);
        return false;
    }
    image.Fill(*best);
    return true;
}

void PutIndex(uint8_t* Row, size_t X, int Bits, unsigned Value) {
    const size_t bit = X * size_t(Bits);
    const int shift = 8 - Bits - int(bit % 8);
    const unsigned mask = ((1u << Bits) - 1) << shift;
    Row[bit / 8] = static_cast<uint8_t>((Row[bit / 8] & ~mask) | Value << shift);
}

// Every pixel of a fully transparent entry takes the first such entry.
bool CleanPalette(TPngImage& Image) {
    const std::optional<TPixelReader> reader = TPixelReader::For(Image);
    if (!reader)
        return false;
    const std::vector<TRgba16>& palette = reader->Palette();
    const auto first = std::find_if(palette.begin(), palette.end(),
                                    [](const TRgba16& Entry) { return Entry.A == 0; });
    if (first == palette.end())
        return false;
    const auto target = unsigned(first - palette.begin());
    const TChunkIHDR& header = Image.Header();
    const int bits = header.BitsPerPixel();
    std::vector<uint8_t> indices(reader->Width());
    bool changed = false;
    for (uint32_t y = 0; y < reader->Height(); ++y) {
        reader->ReadIndexRow(y, indices.data());
        uint8_t* row = Image.Scanline(y);
        for (uint32_t x = 0; x < reader->Width(); ++x)
            if (indices[x] != target && palette[indices[x]].A == 0) {
                PutIndex(row, x, bits, target);
                changed = true;
            }
    }
    return changed;
}

} // namespace

bool CleanTransparentPixels(TPngImage& Image, const TCleanTrial& Trial) {
    if (!Image.HasHeader() || !Image.Header().ImageData || !TPixelReader::For(Image))
        return false;
    const TColorType type = Image.Header().Format().ColorType;
    if (HasAlphaChannel(type))
        return CleanAlphaChannel(Image, Trial);
    if (type == TColorType::ctPalette)
        return CleanPalette(Image);
    return false;
}
