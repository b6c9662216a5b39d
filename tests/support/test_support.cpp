// The libpng oracle, the test folders, and building and taking apart PNG
// streams, for every test binary.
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

// The input of one decoding: Position is the next byte to hand out, and File is borrowed from the
// caller of Decode.
struct TReadState {
    const TBytes* File;
    size_t Position;
};

// libpng expects exactly Count bytes, so a file cut short has to end in an error rather than a
// partial read.
void ReadFromBytes(png_structp Png, png_bytep Out, png_size_t Count) {
    auto* state = static_cast<TReadState*>(png_get_io_ptr(Png));
    if (state->Position + Count > state->File->size())
        png_error(Png, "read past end");
    std::memcpy(Out, state->File->data() + state->Position, Count);
    state->Position += Count;
}

// libpng requires that its error handler does not return. The exception carries the message to the
// catch in Decode.
void RaiseLibpngError(png_structp, png_const_charp Message) {
    throw std::runtime_error(Message);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Type 3 falls under the default: a palette pixel is one index.
int ChannelsOf(int ColorType) {
    switch (ColorType) {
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

// Decodes a file into one flat list of samples, row by row with the channels of a pixel together.
// Without Rgba the values stay as the file has them; with it the result is 16-bit RGBA whatever
// the file's format. libpng's errors leave as std::runtime_error, after its structures are freed.
TSamples Decode(const TBytes& File, bool Rgba) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, RaiseLibpngError, IgnoreWarning);
    png_infop info = png_create_info_struct(png);
    TReadState state{&File, 0};
    TSamples result;
    try {
        png_set_read_fn(png, &state, ReadFromBytes);
        // The second argument covers ancillary chunks, whose bad checksums libpng would otherwise
        // only warn about. A wrong CRC in either kind of chunk fails the decoding.
        png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
        png_read_info(png, info);
        // Read before the transformations are set, so these describe the file's own header.
        result.Width = png_get_image_width(png, info);
        result.Height = png_get_image_height(png, info);
        result.ColorType = png_get_color_type(png, info);
        result.BitDepth = png_get_bit_depth(png, info);
        if (Rgba) {
            // Turns palettes into RGB, widens low grey depths to 8 bits and makes tRNS an alpha
            // channel. The calls after it give grey three channels, add opaque alpha where there
            // is none and widen 8 bits to 16.
            png_set_expand(png);
            png_set_gray_to_rgb(png);
            png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
            png_set_expand_16(png);
        } else {
            // Gives each sample below 8 bits a byte of its own without scaling it: a 2-bit 3 stays
            // 3.
            png_set_packing(png);
        }
        png_set_interlace_handling(png);
        // Has to come after the transformations and before the three queries below, which then
        // describe the rows as delivered, not as stored.
        png_read_update_info(png, info);
        const int channels = png_get_channels(png, info);
        const int depth = png_get_bit_depth(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        std::vector<TBytes> rows(result.Height, TBytes(rowBytes));
        std::vector<png_bytep> pointers;
        for (TBytes& row : rows)
            pointers.push_back(row.data());
        png_read_image(png, pointers.data());
        // Reads on to IEND, so damage behind the image data is reported too.
        png_read_end(png, nullptr);
        result.Channels = channels;
        // 16-bit samples arrive high byte first; smaller ones take one byte each.
        for (const TBytes& row : rows)
            for (size_t i = 0; i < size_t(result.Width) * channels; ++i)
                result.Values.push_back(depth == 16 ? uint16_t(row[2 * i] << 8 | row[2 * i + 1])
                                                    : row[i]);
        if (Rgba) {
            result.ColorType = 6;
            result.BitDepth = 16;
        }
    } catch (...) {
        // Runs for failures at any step of the reading; the throw then passes the same exception
        // on.
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

} // namespace

TSamples DecodeWithLibpng(const TBytes& File) {
    return Decode(File, false);
}

TSamples DecodeWithLibpngAsRgba(const TBytes& File) {
    return Decode(File, true);
}

// Converts an oracle result to the form ReadBackImage gives. Grey 0, 1, 2, 3 becomes 0, 5, 10, 15,
// so white stays white at 4 bits; palette values are indices and must not be scaled, so only their
// depth changes.
TSamples AsHeld(TSamples Decoded) {
    if (Decoded.ColorType == 0 && Decoded.BitDepth == 2) {
        for (uint16_t& v : Decoded.Values)
            v = uint16_t(v * 5);
        Decoded.BitDepth = 4;
    } else if (Decoded.ColorType == 3 && Decoded.BitDepth == 2) {
        Decoded.BitDepth = 4;
    }
    return Decoded;
}

// Gathers the samples from the image's own buffers in the order Decode uses, colour first and
// alpha last, so the two results can be compared directly.
TSamples ReadBackImage(const TPngImage& Image) {
    const TChunkIHDR& header = Image.Header();
    TSamples result;
    result.Width = header.Width();
    result.Height = header.Height();
    result.ColorType = header.ColorType();
    result.BitDepth = header.BitDepth() == 2 ? 4 : header.BitDepth();
    result.Channels = ChannelsOf(result.ColorType);
    const bool sixteen = result.BitDepth == 16;
    const int depth = result.BitDepth;
    for (uint32_t r = 0; r < result.Height; ++r) {
        const uint8_t* data = Image.Scanline(r);
        const uint8_t* extra = Image.ExtraScanline(r);
        const uint8_t* alpha = Image.AlphaScanline(r);
        // The low bytes of 16-bit alpha, one per pixel with no row padding, hence the offset r *
        // Width.
        const uint8_t* extraAlpha = header.ExtraImageAlpha
                                        ? header.ExtraImageAlpha.Get() + size_t(r) * result.Width
                                        : nullptr;
        // A 16-bit sample is split over two buffers, high byte and low byte at the same offset. Lo
        // is read at 16 bits only and may be null otherwise.
        const auto wide = [&](const uint8_t* Hi, const uint8_t* Lo, size_t At) {
            return uint16_t(sixteen ? (Hi[At] << 8 | Lo[At]) : Hi[At]);
        };
        for (uint32_t c = 0; c < result.Width; ++c) {
            if (result.ColorType == 2 || result.ColorType == 6) {
                // Colours are held as blue, green, red; counting down gives red first.
                for (int i = 2; i >= 0; --i)
                    result.Values.push_back(wide(data, extra, size_t(c) * 3 + size_t(i)));
            } else if (depth < 8) {
                // The leftmost pixel is in the high bits. At depth 4, pixel 1 starts at bit 4, so
                // the shift is 8 - 4 - 4 = 0 and the mask 15 takes the low half of the byte.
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

TBytes ReadFileBytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + Path);
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& Path, const TBytes& Bytes) {
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + Path);
}

namespace {

// The std::runtime_error matters: FileParams catches that type and replaces the list of files with
// MissingFolderParam.
std::string RequiredFolder(const std::string& Folder, const char* What) {
    if (!std::filesystem::is_directory(Folder))
        throw std::runtime_error(std::string(What) + " missing: " + Folder);
    return Folder;
}

} // namespace

std::string PngSuiteDir() {
    return RequiredFolder(TINDREL_PNGSUITE_DIR, "PngSuite test images");
}

std::string CorpusDir() {
    return RequiredFolder(TINDREL_CORPUS_DIR, "corpus of real test files");
}

std::string KindsDir() {
    return RequiredFolder(TINDREL_KINDS_DIR, "real files of kinds the corpus lacks");
}

std::vector<std::string> PngSuiteFiles(bool Broken) {
    std::vector<std::string> names;
    // PngSuite names its damaged files with a leading x; Broken picks those or the rest, and the
    // sorted order is kept.
    for (std::string& name : PngFilesIn(PngSuiteDir()))
        if ((name[0] == 'x') == Broken)
            names.push_back(std::move(name));
    return names;
}

// Looks in the folder itself, not below it, and matches the extension exactly as ".png". Sorting
// is needed because directory order is unspecified.
std::vector<std::string> PngFilesIn(const std::string& Folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder))
        if (entry.path().extension() == ".png")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TBytes Signature() {
    return TBytes(PngSignature.begin(), PngSignature.end());
}

// The 12 extra bytes are length, name and CRC. The length counts the data alone, while the CRC
// covers name and data. Name must have at least four characters; further ones are dropped.
TBytes Chunk(std::string_view Name, const TBytes& Data) {
    TBytes out(12 + Data.size());
    WriteBigEndian32(out.data(), uint32_t(Data.size()));
    std::memcpy(out.data() + 4, Name.data(), 4);
    // An empty vector may give a null pointer, which memcpy must not receive even for 0 bytes.
    if (!Data.empty())
        std::memcpy(out.data() + 8, Data.data(), Data.size());
    const auto crc = uint32_t(crc32(0, out.data() + 4, uInt(4 + Data.size())));
    WriteBigEndian32(out.data() + 8 + Data.size(), crc);
    return out;
}

// Bytes 10 and 11, the compression and filter methods, stay 0. Values are not checked, which lets
// tests build headers such as width 0.
TBytes IhdrData(uint32_t Width, uint32_t Height, uint8_t BitDepth, uint8_t ColorType,
                uint8_t Interlace) {
    TBytes data(13, 0);
    WriteBigEndian32(data.data(), Width);
    WriteBigEndian32(data.data() + 4, Height);
    data[8] = BitDepth;
    data[9] = ColorType;
    data[12] = Interlace;
    return data;
}

TBytes ZlibCompress(const TBytes& Raw, int Level) {
    // The bound covers the worst case, so the buffer is large enough for any input; compress2 then
    // sets size to the length really used.
    uLongf size = compressBound(uLong(Raw.size()));
    TBytes out(size);
    if (compress2(out.data(), &size, Raw.data(), uLong(Raw.size()), Level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

TBytes BigEndianWords(std::initializer_list<uint32_t> Words) {
    TBytes bytes;
    for (const uint32_t word : Words)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(word >> shift));
    return bytes;
}

TBytes Concat(std::initializer_list<TBytes> Parts) {
    TBytes out;
    for (const TBytes& part : Parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Chunks must already be framed by Chunk; it goes between IHDR and the single IDAT.
TBytes PngFile(const TBytes& Ihdr, const TBytes& Rows, const TBytes& Chunks, int Level) {
    return Concat({Signature(), Chunk("IHDR", Ihdr), Chunks,
                   Chunk("IDAT", ZlibCompress(Rows, Level)), Chunk("IEND", {})});
}

TBytes UnfilteredRows(uint32_t Width, uint32_t Height, uint8_t BitDepth, uint8_t ColorType,
                      const std::vector<uint16_t>& Samples) {
    const size_t values = size_t(Width) * size_t(ChannelCount(ColorType));
    // Rows are padded to whole bytes: three 4-bit samples are 12 bits, so 2 bytes.
    const size_t rowBytes = (values * BitDepth + 7) / 8;
    // The zeros serve as filter type None, as padding bits and as the ground the small samples are
    // combined into.
    TBytes rows(size_t(Height) * (rowBytes + 1), 0);
    for (uint32_t y = 0; y < Height; ++y) {
        uint8_t* row = rows.data() + size_t(y) * (rowBytes + 1) + 1;
        for (size_t i = 0; i < values; ++i) {
            // at() throws when there are fewer samples than the size calls for; surplus ones are
            // ignored.
            const uint16_t value = Samples.at(size_t(y) * values + i);
            const size_t bit = i * BitDepth;
            if (BitDepth == 16) {
                row[bit / 8] = uint8_t(value >> 8);
                row[bit / 8 + 1] = uint8_t(value);
            } else {
                // Samples must fit the depth, or they spill into their neighbours. The 2-bit
                // samples 0, 1, 2, 3 are shifted by 6, 4, 2 and 0 and make 0x1B.
                row[bit / 8] = uint8_t(row[bit / 8] | value << (8 - BitDepth - bit % 8));
            }
        }
    }
    return rows;
}

std::vector<TRawChunk> ParseChunks(const TBytes& File) {
    std::vector<TRawChunk> chunks;
    // Steps over the signature without comparing it. CRCs are not compared either, and fewer than
    // 12 bytes at the end are ignored.
    size_t at = 8;
    while (at + 12 <= File.size()) {
        const uint32_t length = ReadBigEndian32(File.data() + at);
        if (at + 12 + length > File.size())
            throw std::runtime_error("chunk runs past the end");
        TRawChunk chunk;
        chunk.Name.assign(reinterpret_cast<const char*>(File.data() + at + 4), 4);
        chunk.Data.assign(File.begin() + long(at + 8), File.begin() + long(at + 8 + length));
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

// Sizes is appended to, not cleared, so a caller reusing the vector must empty it first.
TBytes IdatData(const TBytes& File, std::vector<uint32_t>* Sizes) {
    TBytes data;
    for (const TRawChunk& c : ParseChunks(File))
        if (c.Name == "IDAT") {
            data.insert(data.end(), c.Data.begin(), c.Data.end());
            if (Sizes)
                Sizes->push_back(uint32_t(c.Data.size()));
        }
    return data;
}

TBytes ZlibInflate(const TBytes& Stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw std::runtime_error("inflateInit failed");
    z.next_in = const_cast<Bytef*>(Stream.data());
    z.avail_in = uInt(Stream.size());
    TBytes out;
    int result = Z_OK;
    // Leaves the loop at the end of the stream or at an error. A stream cut short ends here too,
    // since inflate reports Z_BUF_ERROR once it can make no progress.
    while (result == Z_OK) {
        uint8_t buffer[16384];
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    }
    const uInt leftOver = z.avail_in;
    inflateEnd(&z);
    // Checked after inflateEnd, so that zlib's state is freed before a throw.
    if (result != Z_STREAM_END)
        throw std::runtime_error("zlib stream damaged or incomplete");
    if (leftOver != 0)
        throw std::runtime_error("bytes after the end of the zlib stream");
    return out;
}

bool Contains(std::string_view Text, std::string_view Part) {
    return Text.find(Part) != std::string_view::npos;
}

TBytes AsBytes(std::string_view Text) {
    return TBytes(Text.begin(), Text.end());
}

std::string AsString(const TBytes& Bytes) {
    return std::string(Bytes.begin(), Bytes.end());
}

void LoadFromBytes(TPngImage& Image, const TBytes& File) {
    TMemoryStream stream;
    stream.LoadFromBytes(File.data(), File.size());
    Image.LoadFromStream(stream);
}

TBytes SaveToBytes(TPngImage& Image) {
    TMemoryStream stream;
    Image.SaveToStream(stream);
    return stream.Bytes();
}

// Success comes back as typeid(void) with "loaded", so a test expecting an error fails by
// comparison. Exceptions not derived from Exception pass through. The caller keeps Image and can
// look at its state after the failure.
TLoadFailure LoadError(TPngImage& Image, const TBytes& File) {
    try {
        LoadFromBytes(Image, File);
    } catch (const Exception& e) {
        return {typeid(e), e.Message()};
    }
    return {typeid(void), "loaded"};
}

TLoadFailure LoadError(const TBytes& File) {
    TPngImage image;
    return LoadError(image, File);
}

int ChannelCount(int ColorType) {
    return ChannelsOf(ColorType);
}
