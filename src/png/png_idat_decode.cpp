// Decoding: inflates the image data across IDAT chunks and unfilters it into the buffers.
#include "png_filter.h"
#include "png_idat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t InputBufferSize = 65535;

// Length of the next chunk's data: refused when it cannot be a data size or
// reaches past the stream's end (data and CRC).
void CheckChunkLength(TIdatZStream& z, uint32_t length) {
    const int64_t left = z.Stream->Size() - z.Position;
    if (length > uint32_t{std::numeric_limits<int32_t>::max()} || int64_t{length} + 4 > left)
        TChunkOwner::RaiseError<EPngInvalidCRC>();
}

} // namespace

TIdatZStream::~TIdatZStream() {
    if (Kind == zkInflate)
        inflateEnd(&ZLib);
    else if (Kind == zkDeflate)
        deflateEnd(&ZLib);
}

bool TChunkIDAT::LoadFromStream(TStream& stream, const TChunkName& chunkName, int32_t size) {
    Header = &fOwner->Header();
    if (Header->HasPalette)
        InstallGrayPalette();
    ImageWidth = static_cast<int32_t>(Header->Width());
    ImageHeight = static_cast<int32_t>(Header->Height());
    fCrc = ChunkCrc(chunkName, nullptr, 0);
    fOwner->GetRowInfo(Row_Bytes, Offset);

    TIdatZStream z;
    z.Data.resize(InputBufferSize);
    z.Stream = &stream;
    z.Position = stream.Position();
    if (const int result = inflateInit(&z.ZLib); result != Z_OK)
        RaiseZLibError(result);
    z.Kind = TIdatZStream::zkInflate;
    CheckChunkLength(z, static_cast<uint32_t>(size));
    EndPos = z.Position + size;

    Row_Buffer[0].assign(Row_Bytes + 1, 0);
    Row_Buffer[1].assign(Row_Bytes + 1, 0);
    RowUsed = 1;
    fRowRoutine = ChooseRowRoutines().Store;
    if (!fRowRoutine)
        TChunkOwner::RaiseError<EPngInvalidIHDR>();
    if (fOwner->InterlaceMethod() == imNone)
        LoadSequentialRows(z);
    else
        LoadAdam7Passes(z);
    Row_Buffer = {};
    FinishIdatChunk(z);
    return true;
}

void TChunkIDAT::InstallGrayPalette() {
    if (!IsGreyType(Header->Format().ColorType))
        return;
    fOwner->SetPalette(TChunkIHDR::BuildGrayPalette(Header->BitsPerPixel()));
}

// Reads the rest of the current chunk, whatever decoding left of it, and
// checks its CRC.
void TChunkIDAT::FinishIdatChunk(TIdatZStream& z) {
    z.ZLib.avail_in = 0;
    while (z.Position < EndPos && FillInput(z) > 0)
        z.ZLib.avail_in = 0;
    uint32_t storedCrc = 0;
    if (!ReadBigEndian32(*z.Stream, storedCrc) || storedCrc != fCrc)
        TChunkOwner::RaiseError<EPngInvalidCRC>();
    z.Position += 4;
}

// The current chunk is used up: checks its CRC and moves to the next chunk,
// which must be another IDAT chunk.
void TChunkIDAT::NextIdatChunk(TIdatZStream& z) {
    FinishIdatChunk(z);
    uint32_t length = 0;
    TChunkName name{};
    if (!ReadBigEndian32(*z.Stream, length) || z.Stream->Read(name.data(), 4) != 4 ||
        ChunkNameText(name) != "IDAT")
        TChunkOwner::RaiseError<EPNGMissingMultipleIDAT>();
    z.Position += 8;
    CheckChunkLength(z, length);
    fCrc = ChunkCrc(name, nullptr, 0);
    EndPos = z.Position + length;
}

// Reads the next block of the current chunk's data into the input buffer.
uint32_t TChunkIDAT::FillInput(TIdatZStream& z) {
    const auto wanted =
        static_cast<uint32_t>(std::min<int64_t>(EndPos - z.Position, InputBufferSize));
    const auto got = static_cast<uint32_t>(z.Stream->Read(z.Data.data(), wanted));
    z.Position += got;
    fCrc = UpdateCrc(fCrc, z.Data.data(), got);
    z.ZLib.next_in = z.Data.data();
    z.ZLib.avail_in = got;
    return got;
}

uint32_t TChunkIDAT::ReadImageBytes(TIdatZStream& z, uint8_t* buffer, uint32_t count) {
    z.ZLib.next_out = buffer;
    z.ZLib.avail_out = count;
    while (z.ZLib.avail_out > 0) {
        while (z.Position >= EndPos && z.ZLib.avail_in == 0)
            NextIdatChunk(z);
        if (z.ZLib.avail_in == 0 && FillInput(z) == 0)
            return count - z.ZLib.avail_out;
        const int result = inflate(&z.ZLib, Z_NO_FLUSH);
        if (result < 0 || result == Z_NEED_DICT)
            RaiseZLibError(result);
        if (result == Z_STREAM_END && z.ZLib.avail_out > 0)
            TChunkOwner::RaiseError<EPNGMissingMultipleIDAT>();
    }
    return count;
}

bool TChunkIDAT::LoadRow(TIdatZStream& z, uint32_t row, const TRowPlacement& place) {
    uint8_t* buffer = Row_Buffer[RowUsed].data();
    if (ReadImageBytes(z, buffer, Row_Bytes + 1) < Row_Bytes + 1)
        return false;
    UnfilterRow(buffer[0], buffer + 1, Row_Buffer[1 - RowUsed].data() + 1, Row_Bytes, Offset);
    (this->*fRowRoutine)(buffer + 1, row, place);
    RowUsed = 1 - RowUsed;
    return true;
}

void TChunkIDAT::LoadSequentialRows(TIdatZStream& z) {
    const TRowPlacement place{0, 1, uint32_t(ImageWidth)};
    for (uint32_t i = 0; i < uint32_t(ImageHeight); ++i)
        if (!LoadRow(z, i, place))
            return;
}

void TChunkIDAT::LoadAdam7Passes(TIdatZStream& z) {
    for (const TAdam7Pass& pass : Adam7Passes) {
        const uint32_t n = PassPixels(uint32_t(ImageWidth), pass);
        Row_Bytes = Header->Format().RowBytes(n);
        std::fill_n(Row_Buffer[1 - RowUsed].begin(), Row_Bytes + 1, 0);
        if (Row_Bytes == 0)
            continue;
        const TRowPlacement place{pass.StartColumn, pass.ColumnStep, n};
        for (uint32_t r = pass.StartRow; r < uint32_t(ImageHeight); r += pass.RowStep)
            if (!LoadRow(z, r, place))
                return;
    }
}
