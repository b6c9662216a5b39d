// The image object: loading a stream into chunks, saving them, and the image's accessors.
#include "png_image.h"

#include "png_idat.h"
#include "png_registry.h"

#include <algorithm>
#include <cstring>

// Holds a PNG as an ordered chunk list that owns its chunks, with the header chunk first. Loading
// checks the signature, then creates, appends and loads one chunk object after another; the image
// data chunk decodes into buffers kept by the header, which the row and palette accessors read.
// Saving walks the list in the same order, either whole or split around the image data so that
// this part can be encoded separately. Most accessors go through Header(), which raises when the
// first item is not a header chunk.
TPngImage::~TPngImage() {
    RemoveAllChunks();
}

void TPngImage::RemoveAllChunks() {
    for (uint32_t i = 0; i < fChunkList.Count(); ++i)
        delete fChunkList.GetItem(i);
    // The deleted pointers must leave the list, or the next call would delete them again.
    fChunkList.SetCount(0);
}

bool TPngImage::HasHeader() const {
    return dynamic_cast<TChunkIHDR*>(fChunkList.GetItem(0)) != nullptr;
}

TChunkIHDR& TPngImage::Header() const {
    auto* header = dynamic_cast<TChunkIHDR*>(fChunkList.GetItem(0));
    if (!header)
        RaiseError<EPNGHeaderNotPresent>();
    return *header;
}

uint32_t TPngImage::Width() const {
    return HasHeader() ? Header().Width() : 0;
}

uint32_t TPngImage::Height() const {
    return HasHeader() ? Header().Height() : 0;
}

// Gives zeros without a header instead of raising as Header() would. RowBytes is the packed length
// of a full-width row, without the filter byte; interlaced passes work out their own.
void TPngImage::GetRowInfo(uint32_t& RowBytes, uint32_t& Offset) const {
    RowBytes = 0;
    Offset = 0;
    if (!HasHeader())
        return;
    const TPixelFormat format = Header().Format();
    RowBytes = format.RowBytes(Header().Width());
    Offset = format.PixelBytes();
}

const TPngPalette& TPngImage::Palette() const {
    // Shared empty palette, so that a reference can be returned when the header has none.
    static const TPngPalette none;
    const TChunkIHDR& header = Header();
    return header.ImagePalette ? *header.ImagePalette : none;
}

// Does nothing for formats without a palette. Entries past 256 are cut, as an index of at most 8
// bits cannot reach them.
void TPngImage::SetPalette(TPngPalette Palette) {
    TChunkIHDR& header = Header();
    if (!header.HasPalette)
        return;
    if (Palette.size() > 256)
        Palette.resize(256);
    // The copy must come before the move below, which takes the entries out of Palette.
    header.CopyPaletteToColorTable(Palette);
    header.ImagePalette = std::make_unique<TPngPalette>(std::move(Palette));
}

namespace {

// The pixel buffer and the low bytes beside it hold their rows bottom-up.
uint8_t* BottomUpRow(const TChunkIHDR& Header, const TImageBuffer& Buffer, uint32_t Row) {
    // With 3 rows of 8 bytes, row 0 starts at byte 16 and row 2 at byte 0. Row must be below the
    // height, or the unsigned subtraction wraps.
    return Buffer.Get() +
           size_t{Header.Height() - 1 - Row} * static_cast<size_t>(Header.BytesPerRow);
}

} // namespace

uint8_t* TPngImage::Scanline(uint32_t Row) const {
    const TChunkIHDR& header = Header();
    return BottomUpRow(header, header.ImageData, Row);
}

uint8_t* TPngImage::ExtraScanline(uint32_t Row) const {
    const TChunkIHDR& header = Header();
    return header.ExtraImageData ? BottomUpRow(header, header.ExtraImageData, Row) : nullptr;
}

uint8_t* TPngImage::AlphaScanline(uint32_t Row) const {
    const TChunkIHDR& header = Header();
    if (!header.ImageAlpha)
        return nullptr;
    // Alpha rows run top-down with one byte per pixel, unlike the pixel rows, so the row number is
    // used as it is.
    return header.ImageAlpha.Get() + size_t{Row} * header.Width();
}

// The old chunks go before the signature is checked, so a failed load does not bring the previous
// image back.
void TPngImage::LoadFromStream(TStream& Stream) {
    RemoveAllChunks();
    uint8_t signature[8];
    if (Stream.Read(signature, 8) != 8 ||
        !std::equal(PngSignature.begin(), PngSignature.end(), signature))
        RaiseError<EPNGInvalidFileHeader>();
    LoadChunks(Stream);
}

namespace {

bool IsCriticalName(const TChunkName& Name) {
    // Bit 0x20 is the lower-case bit of a letter, and PNG marks critical chunks by an upper-case
    // first letter: IDAT is critical, tEXt is not.
    return Name[0] != 0 && (static_cast<uint8_t>(Name[0]) & 0x20) == 0;
}

// Moves past a chunk's data and CRC without reading them; never backwards.
void SkipChunk(TStream& Stream, uint32_t Length) {
    const int64_t distance = int64_t{Length} + 4;
    // A length reaching past the end stops at the end, where the next chunk header read fails and
    // LoadChunks raises.
    const int64_t target = std::min(Stream.Position() + distance, Stream.Size());
    Stream.SetPosition(std::max(target, Stream.Position()));
}

} // namespace

void TPngImage::LoadChunks(TStream& Stream) {
    bool hasImageData = false;
    for (;;) {
        uint32_t length = 0;
        TChunkName name{};
        if (!ReadBigEndian32(Stream, length) || Stream.Read(name.data(), 4) != 4)
            RaiseError<EPngUnexpectedEnd>();
        const std::string text = ChunkNameText(name);
        // The list is empty just for the first chunk, so this makes the header item 0, where
        // Header() looks for it.
        if (Empty() && text != "IHDR")
            RaiseError<EPNGIHDRNotFirst>();
        // A length that cannot be a data size makes the chunk unreadable.
        if (length > MaxChunkDataSize)
            RaiseError<EPngInvalidCRC>();
        // Image data comes as one run of IDAT chunks; a later run adds nothing.
        if (text == "IDAT" && hasImageData) {
            // The first image data chunk reads on through the following IDAT chunks as far as its
            // rows need. What remains gets no chunk object, so loading adds one at most.
            SkipChunk(Stream, length);
        } else {
            if (text == "IDAT")
                hasImageData = true;
            // The unique_ptr keeps the chunk until the list has it; if AppendItem raises, the
            // chunk is still deleted.
            std::unique_ptr<TChunk> created(CreateChunkByName(this, name));
            TChunk* chunk = created.get();
            fChunkList.AppendItem(chunk);
            created.release();
            // A chunk of the plain base class has no class of its own here. That is accepted for
            // ancillary names but not for critical ones, without which the image cannot be decoded
            // properly.
            if (chunk->ClassType() == ChunkClassOf<TChunk>() && IsCriticalName(name))
                RaiseError<EPNGUnknownCriticalChunk>();
            if (!chunk->LoadFromStream(Stream, name, static_cast<int32_t>(length)))
                break;
        }
        if (text == "IEND")
            break;
    }
    if (!hasImageData)
        RaiseError<EPNGNoImageData>();
}

void TPngImage::SaveToStream(TStream& Stream) {
    Stream.Write(PngSignature.data(), PngSignature.size());
    // List order matters beyond the file layout: saving the header can change its bit depth, and
    // the image data chunk picks its pack routine from the header afterwards.
    for (uint32_t i = 0; i < fChunkList.Count(); ++i)
        fChunkList.GetItem(i)->SaveToStream(Stream);
}

void TPngImage::SaveAroundImageData(TStream& Head, TStream& Tail) {
    Head.Write(PngSignature.data(), PngSignature.size());
    TStream* out = &Head;
    for (uint32_t i = 0; i < fChunkList.Count(); ++i) {
        TChunk* chunk = fChunkList.GetItem(i);
        // The first image data chunk is not written; it just switches the output. Head and Tail
        // must be different stream objects, since the comparison of addresses tells whether the
        // switch has happened.
        if (out == &Head && chunk->ClassType() == ChunkClassOf<TChunkIDAT>())
            out = &Tail;
        else
            chunk->SaveToStream(*out);
    }
    // Without image data every chunk has gone to Head by now, so Head is already written when this
    // raises.
    if (out == &Head)
        RaiseError<EPNGNoImageData>();
}

bool TPngImage::SaveImageData(TStream& Stream, TCompressionLevel Level,
                              const TDeflateProgress* Progress) {
    // A chunk of its own for each call holds that encoding's state.
    TChunkIDAT encoder(this);
    // The encoder is not added to the chunk list, so the image keeps its own chunks whatever the
    // result.
    return encoder.SaveAtLevel(Stream, Level, Progress);
}

std::unique_ptr<TGraphic> CreatePngGraphic() {
    return std::make_unique<TPngImage>();
}
