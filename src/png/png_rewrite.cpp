#include "png_rewrite.h"

#include "stream.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

constexpr size_t MaxChunkData = std::numeric_limits<int32_t>::max();

void AppendChunk(std::vector<uint8_t>& out, std::string_view name, const uint8_t* data,
                 size_t size) {
    TChunkName chunkName{};
    std::copy(name.begin(), name.end(), chunkName.begin());
    uint8_t number[4];
    WriteBigEndian32(number, static_cast<uint32_t>(size));
    out.insert(out.end(), number, number + 4);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data, data + size);
    WriteBigEndian32(number, ChunkCrc(chunkName, data, size));
    out.insert(out.end(), number, number + 4);
}

void AppendChunk(std::vector<uint8_t>& out, std::string_view name,
                 const std::vector<uint8_t>& data) {
    AppendChunk(out, name, data.data(), data.size());
}

std::vector<uint8_t> Rendered(TChunk& chunk) {
    TMemoryStream stream;
    chunk.SaveToStream(stream);
    return stream.Bytes();
}

} // namespace

TPngRewriter::TPngRewriter(TPngImage& image, const TChunkConstraints& constraints)
    : fConstraints(constraints), fWidth(image.Width()), fHeight(image.Height()) {
    const bool palette = image.Header().ColorType() == 3;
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

void TPngRewriter::AppendPieces(std::vector<uint8_t>& out, const std::vector<TPiece>& pieces,
                                const TPixelFormat& format) const {
    for (const TPiece& piece : pieces) {
        if (!piece.SignificantBits)
            out.insert(out.end(), piece.Bytes.begin(), piece.Bytes.end());
        else if (fConstraints.KeepFormat)
            AppendChunk(out, "sBIT", fSignificantBits);
        else
            AppendChunk(out, "sBIT",
                        *ConvertSignificantBits(format, *fConstraints.SignificantBits));
    }
}

// The chunks that come after the palette and before the image data.
void TPngRewriter::AppendPaletteGroup(std::vector<uint8_t>& out, const TPixelFormat& format) const {
    if (format.ColorType == 3)
        AppendChunk(out, "PLTE", PaletteData(format));
    else
        out.insert(out.end(), fSuggestedPalette.begin(), fSuggestedPalette.end());
    if (const std::vector<uint8_t> transparency = TransparencyData(format); !transparency.empty())
        AppendChunk(out, "tRNS", transparency);
    if (fConstraints.KeepFormat && !fBackground.empty())
        AppendChunk(out, "bKGD", fBackground);
    else if (fConstraints.Background)
        AppendChunk(out, "bKGD", *ConvertBackground(format, *fConstraints.Background));
    if (!fHistogram.empty())
        AppendChunk(out, "hIST", fHistogram);
}

std::vector<uint8_t> TPngRewriter::Write(const TPixelFormat& format,
                                         const std::vector<uint8_t>& zlibStream) const {
    std::vector<uint8_t> out(PngSignature.begin(), PngSignature.end());
    std::vector<uint8_t> header(13, 0);
    WriteBigEndian32(header.data(), fWidth);
    WriteBigEndian32(header.data() + 4, fHeight);
    header[8] = format.BitDepth;
    header[9] = format.ColorType;
    AppendChunk(out, "IHDR", header);
    AppendPieces(out, fBefore, format);
    AppendPaletteGroup(out, format);
    for (size_t at = 0; at < zlibStream.size(); at += MaxChunkData)
        AppendChunk(out, "IDAT", zlibStream.data() + at,
                    std::min(MaxChunkData, zlibStream.size() - at));
    AppendPieces(out, fAfter, format);
    return out;
}
