#pragma once

// The image data chunk: the zlib state and the row routines of decoding and encoding.

#include "png_chunk.h"
#include "png_header.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>
#include <zlib.h>

// A byte buffer that is not zeroed: zlib fills it before anything reads it.
class TZBuffer {
public:
    void resize(size_t Size) {
        fMemory = std::make_unique_for_overwrite<uint8_t[]>(Size);
        fSize = Size;
    }
    uint8_t* data() const { return fMemory.get(); }
    size_t size() const { return fSize; }

private:
    std::unique_ptr<uint8_t[]> fMemory;
    size_t fSize = 0;
};

// State of one inflate or deflate run over the image data: the zlib stream,
// its input (decoding) or output (encoding) buffer and the file stream.
struct TIdatZStream {
    enum TKind { zkNone, zkInflate, zkDeflate };

    TIdatZStream() = default;
    TIdatZStream(const TIdatZStream&) = delete;
    TIdatZStream& operator=(const TIdatZStream&) = delete;
    ~TIdatZStream();

    z_stream ZLib{};
    TKind Kind = zkNone;
    TZBuffer Data;
    TStream* Stream = nullptr;
    // Stream position, mirrored so that reading needs no seek call.
    int64_t Position = 0;
    // Encoding: asked between slices of the input whether to go on; may be
    // null. Input bytes fed since it was last asked.
    const TDeflateProgress* Progress = nullptr;
    uint32_t SliceInput = 0;
};

constexpr TChunkName IdatName{'I', 'D', 'A', 'T'};

// Input bytes deflated between two questions to the progress function: the
// rows fed since the last question make a slice once they reach this size.
constexpr uint32_t DeflateSliceSize = 32 * 1024;

// The seven passes of Adam7 interlacing.
struct TAdam7Pass {
    uint32_t StartRow, StartColumn, RowStep, ColumnStep;
};
constexpr std::array<TAdam7Pass, 7> Adam7Passes = {{{0, 0, 8, 8},
                                                    {0, 4, 8, 8},
                                                    {4, 0, 8, 4},
                                                    {0, 2, 4, 4},
                                                    {2, 0, 4, 2},
                                                    {0, 1, 2, 2},
                                                    {1, 0, 2, 1}}};

// Pixels in one row of a pass.
inline uint32_t PassPixels(uint32_t Width, const TAdam7Pass& Pass) {
    return Width > Pass.StartColumn
               ? (Width - Pass.StartColumn + Pass.ColumnStep - 1) / Pass.ColumnStep
               : 0;
}

// Raises EPNGZLIBError with the description of a zlib result.
[[noreturn]] void RaiseZLibError(int Result);

// Where the pixels of a row go: count pixels, the first at column Start, then
// every Step columns.
struct TRowPlacement {
    uint32_t Start, Step, Count;
};

// The image data chunk. Loading inflates the image data straight from the
// stream across consecutive IDAT chunks into the header's buffers; saving
// encodes the buffers again into a new run of IDAT chunks.
class TChunkIDAT : public TChunk {
    TINDREL_CHUNK_CLASS(TChunkIDAT)
    explicit TChunkIDAT(TChunkOwner* Owner) : TChunk(Owner, ClassChunkName()) {}

    bool LoadFromStream(TStream& Stream, const TChunkName& ChunkName, int32_t Size) override;
    // Encodes at the owner's compression level.
    bool SaveToStream(TStream& Stream) override;
    // Encodes at the level, the state of the encoding held in this object:
    // the image is only read. False when progress (which may be null) said
    // not to go on; the stream then holds part of the chunks.
    bool SaveAtLevel(TStream& Stream, TCompressionLevel Level, const TDeflateProgress* Progress);

    // Called on a row of packed samples, its image row and the pixels' places.
    using TRowRoutine = void (TChunkIDAT::*)(uint8_t* Packed, uint32_t Row,
                                             const TRowPlacement& Place);

private:
    // The store and pack routines of the image's format; null where it has none.
    struct TRowRoutines {
        TRowRoutine Store;
        TRowRoutine Pack;
    };
    TRowRoutines ChooseRowRoutines() const;
    template <int Channels> static TRowRoutines WideRowRoutines(bool Sixteen);

    // Decoding
    void InstallGrayPalette();
    uint32_t ReadImageBytes(TIdatZStream& Z, uint8_t* Buffer, uint32_t Count);
    void NextIdatChunk(TIdatZStream& Z);
    uint32_t FillInput(TIdatZStream& Z);
    void FinishIdatChunk(TIdatZStream& Z);
    void LoadSequentialRows(TIdatZStream& Z);
    void LoadAdam7Passes(TIdatZStream& Z);
    bool LoadRow(TIdatZStream& Z, uint32_t Row, const TRowPlacement& Place);

    void StorePackedBytes(uint8_t* Packed, uint32_t Row, const TRowPlacement& Place);
    template <int Depth, bool Gray5>
    void StoreSmallSamples(uint8_t* Packed, uint32_t Row, const TRowPlacement& Place);
    template <int Channels, bool Sixteen>
    void StoreSamples(uint8_t* Packed, uint32_t Row, const TRowPlacement& Place);

    // Encoding
    // False when the progress function said not to go on.
    bool SaveSequentialRows(TIdatZStream& Z);
    bool SaveAdam7Passes(TIdatZStream& Z);
    bool SaveRow(TIdatZStream& Z, uint32_t Row, const TRowPlacement& Place);
    uint8_t ChooseFilter();
    void DeflateToChunks(TIdatZStream& Z, const uint8_t* Data, uint32_t Length);
    bool GoOnAfter(TIdatZStream& Z, uint32_t Fed);
    void FinishDeflate(TIdatZStream& Z);

    void PackBytes(uint8_t* Packed, uint32_t Row, const TRowPlacement& Place);
    template <int Depth>
    void PackSmallSamples(uint8_t* Packed, uint32_t Row, const TRowPlacement& Place);
    template <int Channels, bool Sixteen>
    void PackSamples(uint8_t* Packed, uint32_t Row, const TRowPlacement& Place);

    // Addresses of image row r in the header's buffers.
    uint8_t* DataRow(uint32_t Row) const;
    uint8_t* ExtraRow(uint32_t Row) const;
    uint8_t* AlphaRow(uint32_t Row) const;
    uint8_t* ExtraAlphaRow(uint32_t Row) const;

public:
    TChunkIHDR* Header = nullptr;
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    uint32_t Row_Bytes = 0;
    uint32_t Offset = 0;
    std::array<std::vector<uint8_t>, 6> Encode_Buffer;
    std::array<std::vector<uint8_t>, 2> Row_Buffer;
    int RowUsed = 0;
    int64_t EndPos = 0;

private:
    uint32_t fCrc = 0;
    TRowRoutine fRowRoutine = nullptr;
};
