#pragma once

// The header chunk and the decoded image buffers it owns.

#include "png_chunk.h"
#include "png_format.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#pragma pack(push, 1)
// The header record, in the order of the IHDR data; numbers in native order.
struct TIHDRData {
    uint32_t Width;
    uint32_t Height;
    uint8_t BitDepth;
    uint8_t ColorType;
    uint8_t CompressionMethod;
    uint8_t FilterMethod;
    uint8_t InterlaceMethod;
};
#pragma pack(pop)
static_assert(sizeof(TIHDRData) == 13);

// The IHDR data of the record, its numbers big-endian.
std::array<uint8_t, sizeof(TIHDRData)> HeaderBytes(const TIHDRData& Header);

struct TBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

struct TRGBQuad {
    uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct TMAXBITMAPINFO {
    TBitmapInfoHeader bmiHeader;
    TRGBQuad bmiColors[256];
};

// A zero-filled byte buffer. Its pages are mapped as the decoder writes them,
// so a large image whose data ends early costs only what was decoded.
class TImageBuffer {
public:
    TImageBuffer() = default;
    explicit TImageBuffer(size_t Size);
    uint8_t* Get() const { return fMemory.get(); }
    size_t Size() const { return fSize; }
    explicit operator bool() const { return fMemory != nullptr; }

private:
    struct TFreeMemory {
        void operator()(uint8_t* P) const { std::free(P); }
    };
    std::unique_ptr<uint8_t, TFreeMemory> fMemory;
    size_t fSize = 0;
};

// Largest total size of the decoded buffers of one image.
constexpr uint64_t MaxImageBuffersSize = uint64_t{1} << 31;

// The header chunk. Besides the header record it owns the decoded image: a
// bottom-up, 4-byte aligned pixel buffer, the low bytes of 16-bit samples,
// the alpha samples (with the low bytes of 16-bit alpha beside them) and the
// palette of grey and palette images.
class TChunkIHDR : public TChunk {
    TINDREL_CHUNK_CLASS(TChunkIHDR)
    explicit TChunkIHDR(TChunkOwner* Owner) : TChunk(Owner, ClassChunkName()) {}

    bool LoadFromStream(TStream& Stream, const TChunkName& ChunkName, int32_t Size) override;
    bool SaveToStream(TStream& Stream) override;
    void Assign(const TChunk& Source) override;

    void BuildImageBuffers();
    void ReleaseImageBuffers();
    static TPngPalette BuildGrayPalette(int BitDepth);
    void CopyPaletteToColorTable(const TPngPalette& Palette);

    uint32_t Width() const { return IHDRData.Width; }
    uint32_t Height() const { return IHDRData.Height; }
    uint8_t BitDepth() const { return IHDRData.BitDepth; }
    uint8_t ColorType() const { return IHDRData.ColorType; }
    uint8_t CompressionMethod() const { return IHDRData.CompressionMethod; }
    uint8_t FilterMethod() const { return IHDRData.FilterMethod; }
    uint8_t InterlaceMethod() const { return IHDRData.InterlaceMethod; }
    void SetWidth(uint32_t V) { IHDRData.Width = V; }
    void SetHeight(uint32_t V) { IHDRData.Height = V; }
    void SetBitDepth(uint8_t V) { IHDRData.BitDepth = V; }
    void SetColorType(uint8_t V) { IHDRData.ColorType = V; }
    void SetCompressionMethod(uint8_t V) { IHDRData.CompressionMethod = V; }
    void SetFilterMethod(uint8_t V) { IHDRData.FilterMethod = V; }
    void SetInterlaceMethod(uint8_t V) { IHDRData.InterlaceMethod = V; }

    // The colour type and bit depth as the header states them.
    TPixelFormat Format() const;
    // Bits of one pixel in ImageData.
    int BitsPerPixel() const { return BitmapInfo.bmiHeader.biBitCount; }

    bool HasPalette = false;
    TMAXBITMAPINFO BitmapInfo{};
    TImageBuffer ImageData;
    TImageBuffer ExtraImageData;
    TImageBuffer ImageAlpha;
    // Low bytes of 16-bit alpha samples, laid out like ImageAlpha.
    TImageBuffer ExtraImageAlpha;
    // Present only when HasPalette.
    std::unique_ptr<TPngPalette> ImagePalette;
    TIHDRData IHDRData{};
    int32_t BytesPerRow = 0;
};
