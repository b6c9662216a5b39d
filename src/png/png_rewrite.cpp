// Writes a whole file in a new pixel format around a given zlib stream.
#include "png_rewrite.h"

#include "stream.h"

#include <algorithm>
#include <limits>

namespace {

constexpr size_t MaxChunkData = std::numeric_limits<int32_t>::max();

void AppendChunk(TStream& out, const TChunkName& name, const std::vector<uint8_t>& data) {
    WriteChunk(out, name, data.data(), static_cast<uint32_t>(data.size()));
}

void AppendBytes(TStream& out, const std::vector<uint8_t>& bytes) {
    out.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::vector<uint8_t> Rendered(TChunk& chunk) {
    TMemoryStream stream;
    chunk.SaveToStream(stream);
    return stream.Bytes();
}

} // namespace

TPngRewriter::TPngRewriter(TPngImage& image, const TChunkConstraints& constraints)
    : fConstraints(constraints), fWidth(image.Width()), fHeight(image.Height()) {
    const bool palette = image.Header().Format().ColorType == TColorType::Palette;
    bool afterData = false;
    TPNGList& chunks = image.Chunks();
    for (uint32_t i = 0; i < chunks.Count(); ++i) {
        TChunk& chunk = *chunks.Item(i);
        const std::string name = chunk.Name();
        std::vector<TPiece>& pieces = afterData ? fAfter : fBefore;
        const std::vector<uint8_t> data(chunk.Data(), chunk.Data() + chunk.DataSize());
        if (name == "IDAT")
            afterData = true;
        else if (name == "PLTE" && !palette)
            fSuggestedPalette = Rendered(chunk);
        else if (name == "hIST")
            fHistogram = data;
        else if (name == "bKGD")
            fBackground = data;
        else if (name == "sBIT") {
            fSignificantBits = data;
            pieces.push_back({{}, true});
        } else if (name != "IHDR" && name != "PLTE" && name != "tRNS")
            pieces.push_back({Rendered(chunk), false});
    }
}

void TPngRewriter::AppendPieces(TStream& out, const std::vector<TPiece>& pieces,
                                const TPixelFormat& format) const {
    for (const TPiece& piece : pieces) {
        if (!piece.SignificantBits)
            AppendBytes(out, piece.Bytes);
        else if (fConstraints.KeepFormat)
            AppendChunk(out, {'s', 'B', 'I', 'T'}, fSignificantBits);
        else
            AppendChunk(out, {'s', 'B', 'I', 'T'},
                        *ConvertSignificantBits(format, *fConstraints.SignificantBits));
    }
}

// The chunks that come after the palette and before the image data.
void TPngRewriter::AppendPaletteGroup(TStream& out, const TPixelFormat& format) const {
    if (format.ColorType == TColorType::Palette)
        AppendChunk(out, {'P', 'L', 'T', 'E'}, PaletteData(format));
    else
        AppendBytes(out, fSuggestedPalette);
    if (const std::vector<uint8_t> transparency = TransparencyData(format); !transparency.empty())
        AppendChunk(out, {'t', 'R', 'N', 'S'}, transparency);
    if (fConstraints.KeepFormat && !fBackground.empty())
        AppendChunk(out, {'b', 'K', 'G', 'D'}, fBackground);
    else if (fConstraints.Background)
        AppendChunk(out, {'b', 'K', 'G', 'D'},
                    *ConvertBackground(format, *fConstraints.Background));
    if (!fHistogram.empty())
        AppendChunk(out, {'h', 'I', 'S', 'T'}, fHistogram);
}

std::vector<uint8_t> TPngRewriter::Write(const TPixelFormat& format,
                                         const std::vector<uint8_t>& zlibStream) const {
    TMemoryStream out;
    out.Write(PngSignature.data(), PngSignature.size());
    std::vector<uint8_t> header(13, 0);
    WriteBigEndian32(header.data(), fWidth);
    WriteBigEndian32(header.data() + 4, fHeight);
    header[8] = format.BitDepth;
    header[9] = static_cast<uint8_t>(format.ColorType);
    AppendChunk(out, {'I', 'H', 'D', 'R'}, header);
    AppendPieces(out, fBefore, format);
    AppendPaletteGroup(out, format);
    for (size_t at = 0; at < zlibStream.size(); at += MaxChunkData)
        WriteChunk(out, {'I', 'D', 'A', 'T'}, zlibStream.data() + at,
                   static_cast<uint32_t>(std::min(MaxChunkData, zlibStream.size() - at)));
    AppendPieces(out, fAfter, format);
    return out.Bytes();
}
