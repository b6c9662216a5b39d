// The chunk base, the one chunk writer, CRCs and the chunk class registry.
#include "png_chunk.h"

#include <algorithm>
#include <zlib.h>

// A name of any other length, such as the base class's empty one, leaves fName all zero bytes
// until SetName or Assign fills it.
TChunk::TChunk(TChunkOwner* Owner, std::string_view ClassChunkName) : fOwner(Owner) {
    if (ClassChunkName.size() == fName.size())
        std::copy(ClassChunkName.begin(), ClassChunkName.end(), fName.begin());
}

// The owner is not copied, so the chunk stays with the image it was created for.
void TChunk::Assign(const TChunk& Source) {
    fName = Source.fName;
    fData = Source.fData;
}

void TChunk::ResizeData(uint32_t NewSize) {
    fData.resize(NewSize);
}

int TChunk::Index() const {
    const TPNGList& list = fOwner->Chunks();
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list.GetItem(i) == this)
            return static_cast<int>(i);
    return -1;
}

TChunkIHDR& TChunk::Header() const {
    return fOwner->Header();
}

// Size counts the data alone, so with 20 bytes left it may be at most 16. ChunkName only feeds the
// CRC check; fName is not set from it.
bool TChunk::LoadFromStream(TStream& Stream, const TChunkName& ChunkName, int32_t Size) {
    // A size the stream cannot hold fails the CRC test without allocating it.
    if (Size < 0 || Size > Stream.Remaining() - 4)
        TChunkOwner::RaiseError<EPngInvalidCRC>();
    ResizeData(static_cast<uint32_t>(Size));
    uint32_t storedCrc = 0;
    // The data must be read before the CRC that follows it. On a mismatch the chunk's former data
    // is already gone.
    if (Stream.Read(fData.data(), Size) != Size || !ReadBigEndian32(Stream, storedCrc) ||
        storedCrc != ChunkCrc(ChunkName, fData.data(), fData.size()))
        TChunkOwner::RaiseError<EPngInvalidCRC>();
    return true;
}

bool TChunk::SaveToStream(TStream& Stream) {
    return SaveData(Stream);
}

bool TChunk::SaveData(TStream& Stream) {
    WriteChunk(Stream, fName, fData.data(), DataSize());
    return true;
}

void WriteChunk(TStream& Stream, const TChunkName& Name, const uint8_t* Data, uint32_t Size) {
    WriteBigEndian32(Stream, Size);
    Stream.Write(Name.data(), 4);
    if (Size > 0)
        Stream.Write(Data, Size);
    // The CRC leaves out the length field; an empty chunk takes 12 bytes in all.
    WriteBigEndian32(Stream, ChunkCrc(Name, Data, Size));
}

void WriteChunk(TStream& Stream, const TChunkName& Name, std::span<const uint8_t> Data) {
    WriteChunk(Stream, Name, Data.data(), static_cast<uint32_t>(Data.size()));
}

// The pieces are views into Data, which must outlive them. Ten bytes with Largest 4 give pieces of
// 4, 4 and 2.
std::vector<std::span<const uint8_t>> ChunkPieces(std::span<const uint8_t> Data, size_t Largest) {
    std::vector<std::span<const uint8_t>> pieces;
    for (size_t at = 0; at < Data.size(); at += Largest)
        pieces.push_back(Data.subspan(at, std::min(Largest, Data.size() - at)));
    return pieces;
}

uint32_t UpdateCrc(uint32_t Crc, const uint8_t* Data, size_t Size) {
    // zlib takes at most 4 GiB per call; chunk data is below 2 GiB.
    return static_cast<uint32_t>(crc32(Crc, Data, static_cast<uInt>(Size)));
}

uint32_t ChunkCrc(const TChunkName& Name, const uint8_t* Data, size_t Size) {
    const uint32_t crc = UpdateCrc(0, reinterpret_cast<const uint8_t*>(Name.data()), Name.size());
    // Empty data may come as a null pointer, for which zlib's crc32 returns its initial value,
    // losing the CRC of the name.
    return Size > 0 ? UpdateCrc(crc, Data, Size) : crc;
}

// Value is left untouched on failure.
bool ReadBigEndian32(TStream& Stream, uint32_t& Value) {
    uint8_t bytes[4];
    if (Stream.Read(bytes, 4) != 4)
        return false;
    Value = ReadBigEndian32(bytes);
    return true;
}

// The number 13 goes out as 0, 0, 0, 13.
void WriteBigEndian32(TStream& Stream, uint32_t Value) {
    uint8_t bytes[4];
    WriteBigEndian32(bytes, Value);
    Stream.Write(bytes, 4);
}
