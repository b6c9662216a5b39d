#include "png_ancillary.h"

#include "png_image.h"

bool TChunkPLTE::LoadFromStream(TStream& stream, const TChunkName& chunkName, int32_t size) {
    if (!TChunk::LoadFromStream(stream, chunkName, size))
        return false;
    if (DataSize() % 3 != 0 || DataSize() > 768)
        TPngImage::RaiseError<EPNGInvalidPalette>();
    fCount = static_cast<int32_t>(DataSize() / 3);
    TPngPalette palette(static_cast<size_t>(fCount));
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = {Data()[3 * i], Data()[3 * i + 1], Data()[3 * i + 2]};
    fOwner->SetPalette(std::move(palette));
    return true;
}

bool TChunkPLTE::SaveToStream(TStream& stream) {
    const TChunkIHDR& header = Header();
    if (fCount == 0)
        fCount = header.ImagePalette ? static_cast<int32_t>(header.ImagePalette->size()) : 0;
    if (header.HasPalette && header.ImagePalette) {
        const TPngPalette& palette = *header.ImagePalette;
        ResizeData(static_cast<uint32_t>(fCount) * 3);
        for (size_t i = 0; i < static_cast<size_t>(fCount) && i < palette.size(); ++i) {
            Data()[3 * i] = palette[i].Red;
            Data()[3 * i + 1] = palette[i].Green;
            Data()[3 * i + 2] = palette[i].Blue;
        }
    }
    return SaveData(stream);
}

void TChunkPLTE::Assign(const TChunk& source) {
    const auto* plte = dynamic_cast<const TChunkPLTE*>(&source);
    if (!plte)
        TPngImage::RaiseError<EPngError>();
    fCount = plte->fCount;
}
