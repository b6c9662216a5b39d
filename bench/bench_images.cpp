#include "bench_images.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string_view>

namespace {

void PutBigEndian32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void PutChunk(Bytes& out, std::string_view name, const Bytes& data) {
    PutBigEndian32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

uint32_t GetBigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

} // namespace

Bytes MakePhotoPng(uint32_t width, uint32_t height, int level, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes raw;
    raw.reserve(size_t(height) * (1 + size_t(width) * 3));
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double wave =
                    std::sin(x * 0.011 * (c + 1) + seed) * std::cos(y * 0.007 * (c + 2));
                raw.push_back(uint8_t(int((wave + 1) * 120) + int(random() % 12)));
            }
    }
    Bytes compressed;
    DeflateAlone(raw, level, compressed);
    Bytes header;
    PutBigEndian32(header, width);
    PutBigEndian32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Bytes file{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", compressed);
    PutChunk(file, "IEND", {});
    return file;
}

Bytes FilteredRows(const Bytes& file) {
    Bytes compressed;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = GetBigEndian32(file.data() + at);
        if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0)
            compressed.insert(compressed.end(), file.begin() + long(at + 8),
                              file.begin() + long(at + 8 + length));
        at += 12 + size_t(length);
    }
    z_stream stream{};
    inflateInit(&stream);
    Bytes raw(1 << 20);
    stream.next_in = compressed.data();
    stream.avail_in = uInt(compressed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        if (stream.total_out == raw.size())
            raw.resize(raw.size() * 2);
        stream.next_out = raw.data() + stream.total_out;
        stream.avail_out = uInt(raw.size() - stream.total_out);
        result = inflate(&stream, Z_NO_FLUSH);
    }
    raw.resize(stream.total_out);
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("inflate failed");
    return raw;
}

size_t DeflateAlone(const Bytes& raw, int level, Bytes& out) {
    z_stream stream{};
    deflateInit(&stream, level);
    out.resize(deflateBound(&stream, uLong(raw.size())));
    stream.next_in = const_cast<Bytef*>(raw.data());
    stream.avail_in = uInt(raw.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out.size();
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    Bytes bytes(std::istreambuf_iterator<char>(file), {});
    if (!file.is_open() || file.bad())
        throw std::runtime_error("cannot read " + path);
    return bytes;
}
