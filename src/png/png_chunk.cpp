// The chunk base, the one chunk writer, CRCs and the chunk class registry.
#include "png_chunk.h"

#include <algorithm>
#include <zlib.h>

TChunk::TChunk(TChunkOwner* owner, std::string_view classChunkName) : fOwner(owner) {
    if (classChunkName.size() == fName.size())
        std::copy(classChunkName.begin(), classChunkName.end(), fName.begin());
}

void TChunk::Assign(const TChunk& source) {
    fName = source.fName;
    fData = source.fData;
}

void TChunk::ResizeData(uint32_t newSize) {
    fData.resize(newSize);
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

bool TChunk::LoadFromStream(TStream& stream, const TChunkName& chunkName, int32_t size) {
    // A size the stream cannot hold fails the CRC test without allocating it.
    if (size < 0 || size > stream.Remaining() - 4)
        TChunkOwner::RaiseError<EPngInvalidCRC>();
    ResizeData(static_cast<uint32_t>(size));
    uint32_t storedCrc = 0;
    if (stream.Read(fData.data(), size) != size || !ReadBigEndian32(stream, storedCrc) ||
        storedCrc != ChunkCrc(chunkName, fData.data(), fData.size()))
        TChunkOwner::RaiseError<EPngInvalidCRC>();
    return true;
}

bool TChunk::SaveToStream(TStream& stream) {
    return SaveData(stream);
}

bool TChunk::SaveData(TStream& stream) {
    WriteChunk(stream, fName, fData.data(), DataSize());
    return true;
}

void WriteChunk(TStream& stream, const TChunkName& name, const uint8_t* data, uint32_t size) {
    WriteBigEndian32(stream, size);
    stream.Write(name.data(), 4);
    if (size > 0)
        stream.Write(data, size);
    WriteBigEndian32(stream, ChunkCrc(name, data, size));
}

uint32_t UpdateCrc(uint32_t crc, const uint8_t* data, size_t size) {
    // zlib takes at most 4 GiB per call; chunk data is below 2 GiB.
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

uint32_t ChunkCrc(const TChunkName& name, const uint8_t* data, size_t size) {
    const uint32_t crc = UpdateCrc(0, reinterpret_cast<const uint8_t*>(name.data()), name.size());
    return size > 0 ? UpdateCrc(crc, data, size) : crc;
}

bool ReadBigEndian32(TStream& stream, uint32_t& value) {
    uint8_t bytes[4];
    if (stream.Read(bytes, 4) != 4)
        return false;
    value = ReadBigEndian32(bytes);
    return true;
}

void WriteBigEndian32(TStream& stream, uint32_t value) {
    uint8_t bytes[4];
    WriteBigEndian32(bytes, value);
    stream.Write(bytes, 4);
}
