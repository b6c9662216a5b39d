#pragma once

// The image object TPngImage and its chunk list.

#include "graphic.h"
#include "png_chunk.h"
#include "png_chunk_owner.h"
#include "png_errors.h"
#include "png_header.h"
#include "png_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// A PNG file held as an ordered list of chunks plus the decoded image held by
// its header chunk.
class TPngImage : public TGraphic, public TChunkOwner {
public:
    TPngImage() = default;
    ~TPngImage() override;
    TPngImage(const TPngImage&) = delete;
    TPngImage& operator=(const TPngImage&) = delete;

    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    void RemoveAllChunks();

    // The save in parts, so that the image data can be encoded at several
    // levels at once. This writes what SaveToStream writes at
    // CompressionLevel() but the image data: the signature and the chunks
    // before it to head, the chunks after it to tail. Raises EPNGNoImageData
    // when the image has no image data chunk.
    void SaveAroundImageData(TStream& Head, TStream& Tail);
    // The image data chunks as SaveToStream writes them at the level, once
    // SaveAroundImageData or SaveToStream has brought the other chunks up to
    // date. The image is only read, so calls may run at once. progress, which
    // may be null, is asked between slices of the deflate input whether to go
    // on; false when it said no, the stream then holding part of the data.
    bool SaveImageData(TStream& Stream, TCompressionLevel Level, const TDeflateProgress* Progress);

    TChunkIHDR& Header() const override;
    bool HasHeader() const;
    bool Empty() const { return fChunkList.Count() == 0; }
    uint32_t Width() const;
    uint32_t Height() const;

    void GetRowInfo(uint32_t& RowBytes, uint32_t& Offset) const override;

    const TPngPalette& Palette() const;
    void SetPalette(TPngPalette Palette) override;

    uint8_t* Scanline(uint32_t Row) const;
    uint8_t* ExtraScanline(uint32_t Row) const;
    uint8_t* AlphaScanline(uint32_t Row) const;

private:
    void LoadChunks(TStream& Stream);
};

std::unique_ptr<TGraphic> CreatePngGraphic();
