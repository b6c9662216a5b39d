#pragma once

// The chunk base class, chunk class references and the registry that creates chunks by name.

#include "png_chunk_owner.h"
#include "png_types.h"
#include "stream.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TChunk;
class TChunkIHDR;

// A chunk class as a value: its name and how to create an object of it.
struct TChunkClassRecord {
    std::string_view ClassName;
    TChunk* (*Create)(TChunkOwner* Owner);
    // The chunk name the class handles: its class name without "TChunk".
    std::string_view ClassChunkName() const { return ClassName.substr(6); }
};
using TChunkClass = const TChunkClassRecord*;

template <class T> TChunkClass ChunkClassOf() {
    static const TChunkClassRecord record{
        T::ClassNameText, [](TChunkOwner* Owner) -> TChunk* { return new T(Owner); }};
    return &record;
}

// Declares a chunk class's name, its chunk name and its class reference.
#define TINDREL_CHUNK_CLASS(Class)                                                                 \
public:                                                                                            \
    static constexpr std::string_view ClassNameText = #Class;                                      \
    static constexpr std::string_view ClassChunkName() {                                           \
        return ClassNameText.substr(6);                                                            \
    }                                                                                              \
    TChunkClass ClassType() const override {                                                       \
        return ChunkClassOf<Class>();                                                              \
    }

// One chunk of a PNG stream: a name and data, framed by a length and a CRC.
class TChunk {
public:
    explicit TChunk(TChunkOwner* Owner) : TChunk(Owner, "") {}
    virtual ~TChunk() = default;
    TChunk(const TChunk&) = delete;
    TChunk& operator=(const TChunk&) = delete;

    static constexpr std::string_view ClassNameText = "TChunk";
    static constexpr std::string_view ClassChunkName() { return ""; }
    virtual TChunkClass ClassType() const { return ChunkClassOf<TChunk>(); }

    virtual void Assign(const TChunk& Source);
    // Reads the data and the CRC; the stream stands just after the chunk name.
    virtual bool LoadFromStream(TStream& Stream, const TChunkName& ChunkName, int32_t Size);
    virtual bool SaveToStream(TStream& Stream);

    void ResizeData(uint32_t NewSize);
    bool SaveData(TStream& Stream);

    int Index() const;
    TChunkIHDR& Header() const;
    uint8_t* Data() { return fData.data(); }
    const uint8_t* Data() const { return fData.data(); }
    uint32_t DataSize() const { return static_cast<uint32_t>(fData.size()); }
    TChunkOwner* Owner() const { return fOwner; }
    std::string Name() const { return std::string(fName.data(), fName.size()); }
    const TChunkName& RawName() const { return fName; }
    void SetName(const TChunkName& Name) { fName = Name; }

protected:
    TChunk(TChunkOwner* Owner, std::string_view ClassChunkName);

    std::vector<uint8_t> fData;
    TChunkOwner* fOwner;
    TChunkName fName{};
};

// The image end chunk: its data, normally empty, is kept by the base rules.
class TChunkIEND : public TChunk {
    TINDREL_CHUNK_CLASS(TChunkIEND)
    explicit TChunkIEND(TChunkOwner* Owner) : TChunk(Owner, ClassChunkName()) {}
};

// Writes one chunk to the stream: the data's length, the name, the data and
// the CRC. Every chunk the codec writes goes through here.
void WriteChunk(TStream& Stream, const TChunkName& Name, const uint8_t* Data, uint32_t Size);
// The same for data in a range of at most MaxChunkDataSize bytes.
void WriteChunk(TStream& Stream, const TChunkName& Name, std::span<const uint8_t> Data);
// Data too long for one chunk cut into pieces of at most Largest bytes, in
// order, each for a chunk of its own; none for no data.
std::vector<std::span<const uint8_t>> ChunkPieces(std::span<const uint8_t> Data,
                                                  size_t Largest = MaxChunkDataSize);

// CRC-32 of a chunk: over the name bytes, then the data.
uint32_t ChunkCrc(const TChunkName& Name, const uint8_t* Data, size_t Size);
uint32_t UpdateCrc(uint32_t Crc, const uint8_t* Data, size_t Size);

// Reads a 4-byte big-endian number; false when the stream ends first.
bool ReadBigEndian32(TStream& Stream, uint32_t& Value);
void WriteBigEndian32(TStream& Stream, uint32_t Value);
