#include "test_support.h"

#include "png_image.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

struct ReadState {
    const Bytes* File;
    size_t Position;
};

void ReadFromBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (state->Position + count > state->File->size())
        png_error(png, "read past end");
    std::memcpy(out, state->File->data() + state->Position, count);
    state->Position += count;
}

void RaiseLibpngError(png_structp, png_const_charp message) {
    throw std::runtime_error(message);
}

void IgnoreWarning(png_structp, png_const_charp) {}

int ChannelsOf(int colorType) {
    switch (colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

Samples Decode(const Bytes& file, bool rgba) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, RaiseLibpngError, IgnoreWarning);
    png_infop info = png_create_info_struct(png);
    ReadState state{&file, 0};
    Samples result;
    try {
        png_set_read_fn(png, &state, ReadFromBytes);
        png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
        png_read_info(png, info);
        result.Width = png_get_image_width(png, info);
        result.Height = png_get_image_height(png, info);
        result.ColorType = png_get_color_type(png, info);
        result.BitDepth = png_get_bit_depth(png, info);
        if (rgba) {
            png_set_expand(png);
            png_set_gray_to_rgb(png);
            png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
            png_set_expand_16(png);
        } else {
            png_set_packing(png);
        }
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const int channels = png_get_channels(png, info);
        const int depth = png_get_bit_depth(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        std::vector<Bytes> rows(result.Height, Bytes(rowBytes));
        std::vector<png_bytep> pointers;
        for (Bytes& row : rows)
            pointers.push_back(row.data());
        png_read_image(png, pointers.data());
        png_read_end(png, nullptr);
        result.Channels = channels;
        for (const Bytes& row : rows)
            for (size_t i = 0; i < size_t(result.Width) * channels; ++i)
                result.Values.push_back(depth == 16 ? uint16_t(row[2 * i] << 8 | row[2 * i + 1])
                                                    : row[i]);
        if (rgba) {
            result.ColorType = 6;
            result.BitDepth = 16;
        }
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

} // namespace

Samples DecodeWithLibpng(const Bytes& file) {
    return Decode(file, false);
}

Samples DecodeWithLibpngAsRgba(const Bytes& file) {
    return Decode(file, true);
}

Samples AsHeld(Samples decoded) {
    if (decoded.ColorType == 0 && decoded.BitDepth == 2) {
        for (uint16_t& v : decoded.Values)
            v = uint16_t(v * 5);
        decoded.BitDepth = 4;
    } else if (decoded.ColorType == 3 && decoded.BitDepth == 2) {
        decoded.BitDepth = 4;
    }
    return decoded;
}

Samples ReadBackImage(const TPngImage& image) {
    const TChunkIHDR& header = image.Header();
    Samples result;
    result.Width = header.Width();
    result.Height = header.Height();
    result.ColorType = header.ColorType();
    result.BitDepth = header.BitDepth() == 2 ? 4 : header.BitDepth();
    result.Channels = ChannelsOf(result.ColorType);
    const bool sixteen = result.BitDepth == 16;
    const int depth = result.BitDepth;
    for (uint32_t r = 0; r < result.Height; ++r) {
        const uint8_t* data = image.Scanline(r);
        const uint8_t* extra = image.ExtraScanline(r);
        const uint8_t* alpha = image.AlphaScanline(r);
        const uint8_t* extraAlpha = header.ExtraImageAlpha
                                        ? header.ExtraImageAlpha.Get() + size_t(r) * result.Width
                                        : nullptr;
        const auto wide = [&](const uint8_t* hi, const uint8_t* lo, size_t at) {
            return uint16_t(sixteen ? (hi[at] << 8 | lo[at]) : hi[at]);
        };
        for (uint32_t c = 0; c < result.Width; ++c) {
            if (result.ColorType == 2 || result.ColorType == 6) {
                for (int i = 2; i >= 0; --i)
                    result.Values.push_back(wide(data, extra, size_t(c) * 3 + size_t(i)));
            } else if (depth < 8) {
                const uint32_t bit = c * uint32_t(depth);
                result.Values.push_back(
                    uint16_t((data[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)));
            } else {
                result.Values.push_back(wide(data, extra, c));
            }
            if (result.ColorType == 4 || result.ColorType == 6)
                result.Values.push_back(wide(alpha, extraAlpha, c));
        }
    }
    return result;
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

namespace {

std::string RequiredFolder(const std::string& folder, const char* what) {
    if (!std::filesystem::is_directory(folder))
        throw std::runtime_error(std::string(what) + " missing: " + folder);
    return folder;
}

} // namespace

std::string PngSuiteDir() {
    return RequiredFolder(TINDREL_PNGSUITE_DIR, "PngSuite test images");
}

std::string CorpusDir() {
    return RequiredFolder(TINDREL_CORPUS_DIR, "corpus of real test files");
}

std::vector<std::string> PngSuiteFiles(bool broken) {
    std::vector<std::string> names;
    for (std::string& name : PngFilesIn(PngSuiteDir()))
        if ((name[0] == 'x') == broken)
            names.push_back(std::move(name));
    return names;
}

std::vector<std::string> PngFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes Signature() {
    return Bytes(PngSignature.begin(), PngSignature.end());
}

Bytes Chunk(std::string_view name, const Bytes& data) {
    Bytes out(12 + data.size());
    WriteBigEndian32(out.data(), uint32_t(data.size()));
    std::memcpy(out.data() + 4, name.data(), 4);
    if (!data.empty())
        std::memcpy(out.data() + 8, data.data(), data.size());
    const auto crc = uint32_t(crc32(0, out.data() + 4, uInt(4 + data.size())));
    WriteBigEndian32(out.data() + 8 + data.size(), crc);
    return out;
}

Bytes IhdrData(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
               uint8_t interlace) {
    Bytes data(13, 0);
    WriteBigEndian32(data.data(), width);
    WriteBigEndian32(data.data() + 4, height);
    data[8] = bitDepth;
    data[9] = colorType;
    data[12] = interlace;
    return data;
}

Bytes ZlibCompress(const Bytes& raw, int level) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), uLong(raw.size()), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<RawChunk> ParseChunks(const Bytes& file) {
    std::vector<RawChunk> chunks;
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const uint32_t length = ReadBigEndian32(file.data() + at);
        if (at + 12 + length > file.size())
            throw std::runtime_error("chunk runs past the end");
        RawChunk chunk;
        chunk.Name.assign(reinterpret_cast<const char*>(file.data() + at + 4), 4);
        chunk.Data.assign(file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

Bytes IdatData(const Bytes& file, std::vector<uint32_t>* sizes) {
    Bytes data;
    for (const RawChunk& c : ParseChunks(file))
        if (c.Name == "IDAT") {
            data.insert(data.end(), c.Data.begin(), c.Data.end());
            if (sizes)
                sizes->push_back(uint32_t(c.Data.size()));
        }
    return data;
}

Bytes ZlibInflate(const Bytes& stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw std::runtime_error("inflateInit failed");
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    Bytes out;
    int result = Z_OK;
    while (result == Z_OK) {
        uint8_t buffer[16384];
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    }
    const uInt leftOver = z.avail_in;
    inflateEnd(&z);
    if (result != Z_STREAM_END)
        throw std::runtime_error("zlib stream damaged or incomplete");
    if (leftOver != 0)
        throw std::runtime_error("bytes after the end of the zlib stream");
    return out;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

Bytes AsBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string AsString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

void LoadFromBytes(TPngImage& image, const Bytes& file) {
    TMemoryStream stream;
    stream.LoadFromBytes(file.data(), file.size());
    image.LoadFromStream(stream);
}

Bytes SaveToBytes(TPngImage& image) {
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Bytes();
}

LoadFailure LoadError(TPngImage& image, const Bytes& file) {
    try {
        LoadFromBytes(image, file);
    } catch (const Exception& e) {
        return {typeid(e), e.Message()};
    }
    return {typeid(void), "loaded"};
}

LoadFailure LoadError(const Bytes& file) {
    TPngImage image;
    return LoadError(image, file);
}

int ChannelCount(int colorType) {
    return ChannelsOf(colorType);
}
