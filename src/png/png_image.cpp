// The image object: loading a stream into chunks, saving them, and the image's accessors.
#include "png_image.h"

#include "png_idat.h"
#include "png_registry.h"

#include <algorithm>
#include <cstring>
#include <limits>

TPngImage::~TPngImage() {
    RemoveAllChunks();
}

void TPngImage::RemoveAllChunks() {
    for (uint32_t i = 0; i < fChunkList.Count(); ++i)
        delete fChunkList.GetItem(i);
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

void TPngImage::GetRowInfo(uint32_t& rowBytes, uint32_t& offset) const {
    rowBytes = 0;
    offset = 0;
    if (!HasHeader())
        return;
    const TPixelFormat format = Header().Format();
    rowBytes = format.RowBytes(Header().Width());
    offset = format.PixelBytes();
}

const TPngPalette& TPngImage::Palette() const {
    static const TPngPalette none;
    const TChunkIHDR& header = Header();
    return header.ImagePalette ? *header.ImagePalette : none;
}

void TPngImage::SetPalette(TPngPalette palette) {
    TChunkIHDR& header = Header();
    if (!header.HasPalette)
        return;
    if (palette.size() > 256)
        palette.resize(256);
    header.CopyPaletteToColorTable(palette);
    header.ImagePalette = std::make_unique<TPngPalette>(std::move(palette));
}

uint8_t* TPngImage::Scanline(uint32_t row) const {
    const TChunkIHDR& header = Header();
    return header.ImageData.Get() +
           size_t{header.Height() - 1 - row} * static_cast<size_t>(header.BytesPerRow);
}

uint8_t* TPngImage::ExtraScanline(uint32_t row) const {
    const TChunkIHDR& header = Header();
    if (!header.ExtraImageData)
        return nullptr;
    return header.ExtraImageData.Get() +
           size_t{header.Height() - 1 - row} * static_cast<size_t>(header.BytesPerRow);
}

uint8_t* TPngImage::AlphaScanline(uint32_t row) const {
    const TChunkIHDR& header = Header();
    if (!header.ImageAlpha)
        return nullptr;
    return header.ImageAlpha.Get() + size_t{row} * header.Width();
}

void TPngImage::LoadFromStream(TStream& stream) {
    RemoveAllChunks();
    uint8_t signature[8];
    if (stream.Read(signature, 8) != 8 ||
        !std::equal(PngSignature.begin(), PngSignature.end(), signature))
        RaiseError<EPNGInvalidFileHeader>();
    LoadChunks(stream);
}

namespace {

bool IsCriticalName(const TChunkName& name) {
    return name[0] != 0 && (static_cast<uint8_t>(name[0]) & 0x20) == 0;
}

// Moves past a chunk's data and CRC without reading them; never backwards.
void SkipChunk(TStream& stream, uint32_t length) {
    const int64_t distance = int64_t{length} + 4;
    const int64_t target = std::min(stream.Position() + distance, stream.Size());
    stream.SetPosition(std::max(target, stream.Position()));
}

} // namespace

void TPngImage::LoadChunks(TStream& stream) {
    bool hasImageData = false;
    for (;;) {
        uint32_t length = 0;
        TChunkName name{};
        if (!ReadBigEndian32(stream, length) || stream.Read(name.data(), 4) != 4)
            RaiseError<EPngUnexpectedEnd>();
        const std::string text = ChunkNameText(name);
        if (Empty() && text != "IHDR")
            RaiseError<EPNGIHDRNotFirst>();
        // A length that cannot be a data size makes the chunk unreadable.
        if (length > uint32_t{std::numeric_limits<int32_t>::max()})
            RaiseError<EPngInvalidCRC>();
        if (text == "cHRM" || (text == "IDAT" && hasImageData)) {
            SkipChunk(stream, length);
        } else {
            if (text == "IDAT")
                hasImageData = true;
            std::unique_ptr<TChunk> created(CreateChunkByName(this, name));
            TChunk* chunk = created.get();
            fChunkList.AppendItem(chunk);
            created.release();
            if (chunk->ClassType() == ChunkClassOf<TChunk>() && IsCriticalName(name))
                RaiseError<EPNGUnknownCriticalChunk>();
            if (!chunk->LoadFromStream(stream, name, static_cast<int32_t>(length)))
                break;
        }
        if (text == "IEND")
            break;
    }
    if (!hasImageData)
        RaiseError<EPNGNoImageData>();
}

void TPngImage::SaveToStream(TStream& stream) {
    stream.Write(PngSignature.data(), PngSignature.size());
    for (uint32_t i = 0; i < fChunkList.Count(); ++i)
        fChunkList.GetItem(i)->SaveToStream(stream);
}

void TPngImage::SaveAroundImageData(TStream& head, TStream& tail) {
    head.Write(PngSignature.data(), PngSignature.size());
    TStream* out = &head;
    for (uint32_t i = 0; i < fChunkList.Count(); ++i) {
        TChunk* chunk = fChunkList.GetItem(i);
        if (out == &head && chunk->ClassType() == ChunkClassOf<TChunkIDAT>())
            out = &tail;
        else
            chunk->SaveToStream(*out);
    }
    if (out == &head)
        RaiseError<EPNGNoImageData>();
}

bool TPngImage::SaveImageData(TStream& stream, TCompressionLevel level,
                              const TDeflateProgress* progress) {
    // A chunk of its own for each call holds that encoding's state.
    TChunkIDAT encoder(this);
    return encoder.SaveAtLevel(stream, level, progress);
}

std::unique_ptr<TGraphic> CreatePngGraphic() {
    return std::make_unique<TPngImage>();
}
