#pragma once

// Small types of the codec: chunk names, filters, levels, interlacing and big-endian numbers.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

// The 4 name bytes of a chunk.
using TChunkName = std::array<char, 4>;

// A chunk name as text: the name bytes up to the first zero byte.
inline std::string ChunkNameText(const TChunkName& Name) {
    std::string text(Name.data(), Name.size());
    return text.substr(0, text.find('\0'));
}

enum TFilter : uint8_t { pfNone = 0, pfSub = 1, pfUp = 2, pfAverage = 3, pfPaeth = 4 };

// Set of row filters in one byte, member n at bit n.
class TFilters {
public:
    constexpr TFilters() = default;
    constexpr TFilters(std::initializer_list<TFilter> Filters) {
        for (TFilter f : Filters)
            Include(f);
    }
    constexpr void Include(TFilter F) { fBits = static_cast<uint8_t>(fBits | (1u << F)); }
    constexpr bool Contains(TFilter F) const { return (fBits >> F) & 1u; }
    constexpr bool Empty() const { return fBits == 0; }
    constexpr int Count() const { return __builtin_popcount(fBits); }
    constexpr uint8_t Bits() const { return fBits; }
    constexpr bool operator==(const TFilters&) const = default;

private:
    uint8_t fBits = 0;
};

// Deflate level 0 to 9.
using TCompressionLevel = uint8_t;

enum TInterlaceMethod : uint8_t { imNone = 0, imAdam7 = 1 };

// Largest data of one chunk: its length is read as a signed 32-bit number.
constexpr uint32_t MaxChunkDataSize = std::numeric_limits<int32_t>::max();
// Length, name and CRC around the data of a chunk.
constexpr uint32_t ChunkFramingSize = 12;

constexpr std::array<uint8_t, 8> PngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Big-endian numbers of PNG streams.
inline uint16_t ReadBigEndian16(const uint8_t* P) {
    return static_cast<uint16_t>(P[0] << 8 | P[1]);
}
inline void WriteBigEndian16(uint8_t* P, uint16_t Value) {
    P[0] = static_cast<uint8_t>(Value >> 8);
    P[1] = static_cast<uint8_t>(Value);
}
inline uint32_t ReadBigEndian32(const uint8_t* P) {
    return (uint32_t{P[0]} << 24) | (uint32_t{P[1]} << 16) | (uint32_t{P[2]} << 8) | P[3];
}
inline void WriteBigEndian32(uint8_t* P, uint32_t Value) {
    P[0] = static_cast<uint8_t>(Value >> 24);
    P[1] = static_cast<uint8_t>(Value >> 16);
    P[2] = static_cast<uint8_t>(Value >> 8);
    P[3] = static_cast<uint8_t>(Value);
}
