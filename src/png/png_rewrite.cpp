// Writes a whole file in a new pixel format around a given zlib stream.
#include "png_rewrite.h"

#include "stream.h"

#include <span>

namespace {

void AppendBytes(TStream& Out, const std::vector<uint8_t>& Bytes) {
    Out.Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

// Lets the chunk save itself into memory, so that Write later only copies the finished bytes.
std::vector<uint8_t> Rendered(TChunk& Chunk) {
    TMemoryStream stream;
    Chunk.SaveToStream(stream);
    return stream.Bytes();
}

} // namespace

// Sorts the loaded chunks into ready bytes, places to fill per format, and data set aside for
// AppendPaletteGroup. Constraints and Animation are held by reference and pointer, so both must
// outlive the rewriter.
TPngRewriter::TPngRewriter(TPngImage& Image, const TChunkConstraints& Constraints,
                           const TAnimation* Animation)
    : fConstraints(Constraints), fAnimation(Animation), fWidth(Image.Width()),
      fHeight(Image.Height()) {
    const bool palette = Image.Header().Format().ColorType == TColorType::ctPalette;
    bool afterData = false;
    bool framesPlaced = false;
    TPNGList& chunks = Image.Chunks();
    for (uint32_t i = 0; i < chunks.Count(); ++i) {
        TChunk& chunk = *chunks.Item(i);
        const std::string name = chunk.Name();
        std::vector<TPiece>& pieces = afterData ? fAfter : fBefore;
        const std::vector<uint8_t> data(chunk.Data(), chunk.Data() + chunk.DataSize());
        if (name == "IDAT") {
            // Image data adds no piece: it only moves later chunks to fAfter, and Write puts the
            // new stream at this boundary.
            afterData = true;
        } else if (fAnimation && afterData && (name == "fcTL" || name == "fdAT")) {
            // One piece stands for all the frames: of fcTL, fdAT, fcTL, fdAT after the image data,
            // only the first adds it. An fcTL before the image data does not come here and stays
            // as rendered.
            if (!framesPlaced)
                pieces.push_back({{}, TPieceKind::pkFrames});
            framesPlaced = true;
        } else if (name == "PLTE" && !palette)
            fSuggestedPalette = Rendered(chunk);
        else if (name == "hIST")
            fHistogram = data;
        else if (name == "bKGD")
            fBackground = data;
        else if (name == "sBIT") {
            fSignificantBits = data;
            // Only the place is noted, since the bytes depend on the format that Write is given.
            pieces.push_back({{}, TPieceKind::pkSignificantBits});
        } else if (name != "IHDR" && name != "PLTE" && name != "tRNS")
            pieces.push_back({Rendered(chunk), TPieceKind::pkRendered});
    }
}

// Writes the pieces in their loaded order. Unless KeepFormat is set, an sBIT piece needs
// SignificantBits in the constraints and a Format they can be converted to.
void TPngRewriter::AppendPieces(TStream& Out, const std::vector<TPiece>& Pieces,
                                const TPixelFormat& Format,
                                const std::vector<std::vector<uint8_t>>& FrameStreams) const {
    for (const TPiece& piece : Pieces) {
        if (piece.Kind == TPieceKind::pkRendered)
            AppendBytes(Out, piece.Bytes);
        else if (piece.Kind == TPieceKind::pkFrames)
            fAnimation->WriteFrames(Out, FrameStreams);
        else if (fConstraints.KeepFormat)
            WriteChunk(Out, {'s', 'B', 'I', 'T'}, fSignificantBits);
        else
            WriteChunk(Out, {'s', 'B', 'I', 'T'},
                       *ConvertSignificantBits(Format, *fConstraints.SignificantBits));
    }
}

// The chunks that come after the palette and before the image data.
void TPngRewriter::AppendPaletteGroup(TStream& Out, const TPixelFormat& Format) const {
    // PLTE goes first because PNG wants tRNS, bKGD and hIST after it. The suggested palette was
    // rendered as a whole chunk, so its bytes are appended as they are; when there was none,
    // nothing is added.
    if (Format.ColorType == TColorType::ctPalette)
        WriteChunk(Out, {'P', 'L', 'T', 'E'}, PaletteData(Format));
    else
        AppendBytes(Out, fSuggestedPalette);
    if (const std::vector<uint8_t> transparency = TransparencyData(Format); !transparency.empty())
        WriteChunk(Out, {'t', 'R', 'N', 'S'}, transparency);
    // The loaded bKGD bytes are laid out for the old colour type and depth, so they are reused
    // only when the format stays.
    if (fConstraints.KeepFormat && !fBackground.empty())
        WriteChunk(Out, {'b', 'K', 'G', 'D'}, fBackground);
    else if (fConstraints.Background)
        WriteChunk(Out, {'b', 'K', 'G', 'D'}, *ConvertBackground(Format, *fConstraints.Background));
    if (!fHistogram.empty())
        WriteChunk(Out, {'h', 'I', 'S', 'T'}, fHistogram);
}

std::vector<uint8_t>
TPngRewriter::Write(const TPixelFormat& Format, const std::vector<uint8_t>& ZlibStream,
                    const std::vector<std::vector<uint8_t>>& FrameStreams) const {
    TMemoryStream out;
    out.Write(PngSignature.data(), PngSignature.size());
    // The three zeros are the compression, filter and interlace methods. The file is thus never
    // interlaced, and ZlibStream must hold its rows in plain top-to-bottom order, even if the
    // loaded image was interlaced.
    const TIHDRData header{
        fWidth, fHeight, Format.BitDepth, static_cast<uint8_t>(Format.ColorType), 0, 0, 0};
    WriteChunk(out, {'I', 'H', 'D', 'R'}, HeaderBytes(header));
    // These go before the palette because PNG requires it of chunks such as gAMA and sBIT. A chunk
    // that stood between PLTE and the image data therefore moves ahead of PLTE.
    AppendPieces(out, fBefore, Format, FrameStreams);
    AppendPaletteGroup(out, Format);
    for (const std::span<const uint8_t> piece : ChunkPieces(ZlibStream))
        WriteChunk(out, {'I', 'D', 'A', 'T'}, piece);
    // IEND has no step of its own: it comes out as a rendered piece here, so the image's chunk
    // list must end with it.
    AppendPieces(out, fAfter, Format, FrameStreams);
    return out.Bytes();
}
