// Generated photograph-like and drawn pictures and zlib's own deflate, the inputs and
// baselines of the benchmarks.
#include "bench_images.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string_view>

namespace {

// Builds PNG files in memory from generated pixels, and takes PNG files apart again down to their
// filtered rows. Both generators fill raw rows, each behind a filter byte, and pass them on to be
// deflated and wrapped in chunks. The bare deflate that serves as the benchmarks' baseline also
// compresses these pictures. Results are the same for the same sizes, level and seed, as the
// randomness comes from the seed alone.
void PutBigEndian32(TBytes& Out, uint32_t Value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        Out.push_back(uint8_t(Value >> shift));
}

void PutChunk(TBytes& Out, std::string_view Name, const TBytes& Data) {
    PutBigEndian32(Out, uint32_t(Data.size()));
    // The checksum covers the name and the data but not the length, so it starts here, after the
    // length is written.
    const size_t start = Out.size();
    Out.insert(Out.end(), Name.begin(), Name.end());
    Out.insert(Out.end(), Data.begin(), Data.end());
    PutBigEndian32(Out, uint32_t(crc32(0, Out.data() + start, uInt(Out.size() - start))));
}

uint32_t GetBigEndian32(const uint8_t* P) {
    // Widened before the shift: a first byte of 128 or more would otherwise reach the sign bit of
    // an int.
    return (uint32_t{P[0]} << 24) | (uint32_t{P[1]} << 16) | (uint32_t{P[2]} << 8) | P[3];
}

} // namespace

namespace {

// Rows of 8-bit RGB pixels, each behind a filter byte of none, as a PNG file
// deflated at the level.
TBytes RgbPng(uint32_t Width, uint32_t Height, const TBytes& Raw, int Level) {
    TBytes compressed;
    DeflateAlone(Raw, Level, compressed);
    TBytes header;
    PutBigEndian32(header, Width);
    PutBigEndian32(header, Height);
    // Eight bits per sample, colour type 2 (RGB), then the standard compression and filter methods
    // and no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    TBytes file{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", compressed);
    PutChunk(file, "IEND", {});
    return file;
}

} // namespace

TBytes MakePhotoPng(uint32_t Width, uint32_t Height, int Level, uint32_t Seed) {
    std::mt19937 random(Seed);
    TBytes raw;
    raw.reserve(size_t(Height) * (1 + size_t(Width) * 3));
    for (uint32_t y = 0; y < Height; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < Width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double wave =
                    std::sin(x * 0.011 * (c + 1) + Seed) * std::cos(y * 0.007 * (c + 2));
                // At most 240 from the wave and 11 from the noise, so 251: the sample never wraps
                // round.
                raw.push_back(uint8_t(int((wave + 1) * 120) + int(random() % 12)));
            }
    }
    return RgbPng(Width, Height, raw, Level);
}

TBytes MakeDrawingPng(uint32_t Width, uint32_t Height, int Level, uint32_t Seed) {
    constexpr int Boxes = 600;
    std::mt19937 random(Seed);
    const size_t rowBytes = 1 + size_t(Width) * 3;
    TBytes raw(size_t(Height) * rowBytes, 255);
    // The buffer was filled with white, 255, which is no filter type, so the first byte of each
    // row is put back to none.
    for (uint32_t y = 0; y < Height; ++y)
        raw[y * rowBytes] = 0;
    for (int box = 0; box < Boxes; ++box) {
        // Width and Height must not be 0, as both divide here. Later boxes paint over earlier
        // ones.
        const uint32_t left = random() % Width;
        const uint32_t top = random() % Height;
        // Between 1 and Width / 8 + 1 pixels wide, cut at the right edge: up to 1001 for a width
        // of 8000.
        const uint32_t right = std::min(Width, left + 1 + uint32_t(random() % (Width / 8 + 1)));
        const uint32_t bottom = std::min(Height, top + 1 + uint32_t(random() % (Height / 8 + 1)));
        const uint32_t colour = uint32_t(random());
        for (uint32_t y = top; y < bottom; ++y)
            for (uint32_t x = left; x < right; ++x)
                for (int c = 0; c < 3; ++c)
                    raw[y * rowBytes + 1 + size_t(x) * 3 + size_t(c)] = uint8_t(colour >> (8 * c));
    }
    return RgbPng(Width, Height, raw, Level);
}

TBytes FilteredRows(const TBytes& File) {
    TBytes compressed;
    // Starts after the 8-byte signature. A chunk takes 12 bytes besides its data, so an IHDR of 13
    // bytes leads from 8 to 33. The IDAT pieces are joined first because together they form one
    // zlib stream.
    for (size_t at = 8; at + 12 <= File.size();) {
        const uint32_t length = GetBigEndian32(File.data() + at);
        if (std::memcmp(File.data() + at + 4, "IDAT", 4) == 0)
            compressed.insert(compressed.end(), File.begin() + long(at + 8),
                              File.begin() + long(at + 8 + length));
        at += 12 + size_t(length);
    }
    z_stream stream{};
    inflateInit(&stream);
    TBytes raw(1 << 20);
    stream.next_in = compressed.data();
    stream.avail_in = uInt(compressed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        // A full buffer doubles: 2,360,064 bytes of rows need 1, 2, then 4 MiB. The output pointer
        // is set anew each time since resizing may move the buffer.
        if (stream.total_out == raw.size())
            raw.resize(raw.size() * 2);
        stream.next_out = raw.data() + stream.total_out;
        stream.avail_out = uInt(raw.size() - stream.total_out);
        result = inflate(&stream, Z_NO_FLUSH);
    }
    raw.resize(stream.total_out);
    inflateEnd(&stream);
    // Input that ends early stops the loop with another code than Z_STREAM_END and throws, after
    // the stream is freed.
    if (result != Z_STREAM_END)
        throw std::runtime_error("inflate failed");
    return raw;
}

size_t DeflateAlone(const TBytes& Raw, int Level, TBytes& Out) {
    z_stream stream{};
    deflateInit(&stream, Level);
    // Room for the worst case, so a single call with Z_FINISH can complete. A caller that passes
    // the same Out again reuses its memory.
    Out.resize(deflateBound(&stream, uLong(Raw.size())));
    stream.next_in = const_cast<Bytef*>(Raw.data());
    stream.avail_in = uInt(Raw.size());
    stream.next_out = Out.data();
    stream.avail_out = uInt(Out.size());
    const int result = deflate(&stream, Z_FINISH);
    Out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return Out.size();
}

void WriteBytes(const std::string& Path, const TBytes& Bytes) {
    std::ofstream file(Path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + Path);
}

TBytes ReadBytes(const std::string& Path) {
    std::ifstream file(Path, std::ios::binary);
    TBytes bytes(std::istreambuf_iterator<char>(file), {});
    // An empty file gives an empty result; the is_open test tells it from one that could not be
    // opened.
    if (!file.is_open() || file.bad())
        throw std::runtime_error("cannot read " + Path);
    return bytes;
}
