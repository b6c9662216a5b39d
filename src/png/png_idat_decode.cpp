// Decoding: inflates the image data across IDAT chunks and unfilters it into the buffers.
#include "png_filter.h"
#include "png_idat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Turns compressed image data into rows in the header's buffers, reading the stream block by
// block. LoadFromStream sets up one inflate run and hands it to the sequential or the Adam7 loop;
// both go through LoadRow, which takes a filter byte and a row from ReadImageBytes, unfilters the
// row and passes it to the store routine. ReadImageBytes refills its input through FillInput and
// crosses chunk borders through NextIdatChunk. Position, EndPos and fCrc describe the chunk being
// read and must stay in step, or the CRC check would cover the wrong bytes.
constexpr uint32_t InputBufferSize = 65535;

// Length of the next chunk's data: refused when it cannot be a data size or
// reaches past the stream's end (data and CRC).
void CheckChunkLength(TIdatZStream& Z, uint32_t Length) {
    // The comparison below is made in 64 bits so that adding the CRC's 4 bytes cannot wrap. With
    // 59 bytes left, a length of 55 passes and 56 is refused.
    const int64_t left = Z.Stream->Size() - Z.Position;
    if (Length > MaxChunkDataSize || int64_t{Length} + 4 > left)
        TChunkOwner::RaiseError<EPngInvalidCRC>();
}

} // namespace

// Runs during an exception too, so zlib's memory is released when a load or save raises. Kind
// stays zkNone until the init call has succeeded, and then there is nothing to end.
TIdatZStream::~TIdatZStream() {
    if (Kind == zkInflate)
        inflateEnd(&ZLib);
    else if (Kind == zkDeflate)
        deflateEnd(&ZLib);
}

bool TChunkIDAT::LoadFromStream(TStream& Stream, const TChunkName& ChunkName, int32_t Size) {
    Header = &fOwner->Header();
    if (Header->HasPalette)
        InstallGrayPalette();
    ImageWidth = static_cast<int32_t>(Header->Width());
    ImageHeight = static_cast<int32_t>(Header->Height());
    // A PNG chunk's CRC covers its name and data but not its length, so the sum starts with the
    // name and FillInput adds the data.
    fCrc = ChunkCrc(ChunkName, nullptr, 0);
    fOwner->GetRowInfo(Row_Bytes, Offset);

    TIdatZStream z;
    z.Data.resize(InputBufferSize);
    z.Stream = &Stream;
    z.Position = Stream.Position();
    if (const int result = inflateInit(&z.ZLib); result != Z_OK)
        RaiseZLibError(result);
    z.Kind = TIdatZStream::zkInflate;
    CheckChunkLength(z, static_cast<uint32_t>(Size));
    EndPos = z.Position + Size;

    // One byte more than the row, for the filter type in front. The zeros matter: the first row is
    // unfiltered against an all-zero row above.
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
    // The rows may be complete before the chunk is used up. The bytes left must still go through
    // the CRC, and the stream must end at the next chunk for the caller's loop.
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
void TChunkIDAT::FinishIdatChunk(TIdatZStream& Z) {
    // Drops input that zlib did not take; its bytes were already added to fCrc when they were
    // read.
    Z.ZLib.avail_in = 0;
    while (Z.Position < EndPos && FillInput(Z) > 0)
        Z.ZLib.avail_in = 0;
    uint32_t storedCrc = 0;
    if (!ReadBigEndian32(*Z.Stream, storedCrc) || storedCrc != fCrc)
        TChunkOwner::RaiseError<EPngInvalidCRC>();
    Z.Position += 4;
}

// The current chunk is used up: checks its CRC and moves to the next chunk,
// which must be another IDAT chunk.
void TChunkIDAT::NextIdatChunk(TIdatZStream& Z) {
    FinishIdatChunk(Z);
    uint32_t length = 0;
    TChunkName name{};
    if (!ReadBigEndian32(*Z.Stream, length) || Z.Stream->Read(name.data(), 4) != 4 ||
        ChunkNameText(name) != "IDAT")
        TChunkOwner::RaiseError<EPNGMissingMultipleIDAT>();
    Z.Position += 8;
    CheckChunkLength(Z, length);
    fCrc = ChunkCrc(name, nullptr, 0);
    EndPos = Z.Position + length;
}

// Reads the next block of the current chunk's data into the input buffer.
uint32_t TChunkIDAT::FillInput(TIdatZStream& Z) {
    const auto wanted =
        static_cast<uint32_t>(std::min<int64_t>(EndPos - Z.Position, InputBufferSize));
    const auto got = static_cast<uint32_t>(Z.Stream->Read(Z.Data.data(), wanted));
    Z.Position += got;
    fCrc = UpdateCrc(fCrc, Z.Data.data(), got);
    Z.ZLib.next_in = Z.Data.data();
    Z.ZLib.avail_in = got;
    return got;
}

uint32_t TChunkIDAT::ReadImageBytes(TIdatZStream& Z, uint8_t* Buffer, uint32_t Count) {
    Z.ZLib.next_out = Buffer;
    Z.ZLib.avail_out = Count;
    while (Z.ZLib.avail_out > 0) {
        // A loop because IDAT chunks may be empty: after moving to a chunk of length 0, Position
        // equals EndPos again and the next one is needed.
        while (Z.Position >= EndPos && Z.ZLib.avail_in == 0)
            NextIdatChunk(Z);
        if (Z.ZLib.avail_in == 0 && FillInput(Z) == 0)
            return Count - Z.ZLib.avail_out;
        const int result = inflate(&Z.ZLib, Z_NO_FLUSH);
        if (result < 0 || result == Z_NEED_DICT)
            RaiseZLibError(result);
        // The zlib data ended inside a row. Ending exactly with the row leaves avail_out at 0 and
        // is accepted.
        if (result == Z_STREAM_END && Z.ZLib.avail_out > 0)
            TChunkOwner::RaiseError<EPNGMissingMultipleIDAT>();
    }
    return Count;
}

bool TChunkIDAT::LoadRow(TIdatZStream& Z, uint32_t Row, const TRowPlacement& Place) {
    uint8_t* buffer = Row_Buffer[RowUsed].data();
    if (ReadImageBytes(Z, buffer, Row_Bytes + 1) < Row_Bytes + 1)
        return false;
    // The other buffer holds the previous row, already unfiltered, as the reference for this one.
    // The swap below gives this row the same part for the next.
    UnfilterRow(buffer[0], buffer + 1, Row_Buffer[1 - RowUsed].data() + 1, Row_Bytes, Offset);
    (this->*fRowRoutine)(buffer + 1, Row, Place);
    RowUsed = 1 - RowUsed;
    return true;
}

void TChunkIDAT::LoadSequentialRows(TIdatZStream& Z) {
    const TRowPlacement place{0, 1, uint32_t(ImageWidth)};
    for (uint32_t i = 0; i < uint32_t(ImageHeight); ++i)
        if (!LoadRow(Z, i, place))
            return;
}

void TChunkIDAT::LoadAdam7Passes(TIdatZStream& Z) {
    for (const TAdam7Pass& pass : Adam7Passes) {
        const uint32_t n = PassPixels(uint32_t(ImageWidth), pass);
        Row_Bytes = Header->Format().RowBytes(n);
        // Adam7 filters each pass as an image of its own, so its first row again needs zeros above
        // it, not the last row of the pass before.
        std::fill_n(Row_Buffer[1 - RowUsed].begin(), Row_Bytes + 1, 0);
        // A pass without columns has no filter bytes in the data either. At width 4 the second
        // pass starts at column 4 and is empty; reading a row for it would shift everything after
        // it.
        if (Row_Bytes == 0)
            continue;
        const TRowPlacement place{pass.StartColumn, pass.ColumnStep, n};
        for (uint32_t r = pass.StartRow; r < uint32_t(ImageHeight); r += pass.RowStep)
            if (!LoadRow(Z, r, place))
                return;
    }
}
