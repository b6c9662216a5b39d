// Decoding speed of the codec against libpng on the same files, printed as
// a ratio per image.
#include "png_image.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// libpng's write callback: the io pointer is the vector given to png_set_write_fn, and appending
// keeps the pieces in file order.
void AppendBytes(png_structp Png, png_bytep Data, png_size_t Size) {
    auto* out = static_cast<TBytes*>(png_get_io_ptr(Png));
    out->insert(out->end(), Data, Data + Size);
}

// Writes rows of samples with libpng, choosing among all filters per row.
TBytes EncodeWithLibpng(uint32_t Width, uint32_t Height, int Depth, int ColorType, int Interlace,
                        const std::vector<TBytes>& Rows) {
    TBytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendBytes, nullptr);
    png_set_IHDR(png, info, Width, Height, Depth, ColorType, Interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    // Only pointers are collected, so Rows must stay alive until the image is written. The cast is
    // there because libpng takes non-const rows, though it only reads them here.
    for (const TBytes& row : Rows)
        pointers.push_back(const_cast<png_bytep>(row.data()));
    // Takes full-width rows for Adam7 too: libpng goes over them once per pass and picks out the
    // pixels itself.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Smooth gradients with a little noise, like a photograph.
std::vector<TBytes> PhotoRows(uint32_t Width, uint32_t Height, int Channels, int BytesPerSample) {
    // A fixed seed gives the same noise, and so the same pictures, on every run.
    std::mt19937 random(7);
    std::vector<TBytes> rows(Height, TBytes(size_t(Width) * Channels * BytesPerSample));
    for (uint32_t y = 0; y < Height; ++y)
        for (uint32_t x = 0; x < Width; ++x)
            for (int c = 0; c < Channels; ++c) {
                const double wave = std::sin(x * 0.01 * (c + 1)) * std::cos(y * 0.013 * (c + 2));
                // The wave lies between -1 and 1, so the value runs from 0 to at most 65000 + 511
                // = 65511 and fits in 16 bits.
                const int value = int((wave + 1) * 0.5 * 65000) + int(random() % 512);
                uint8_t* at = rows[y].data() + (size_t(x) * Channels + c) * BytesPerSample;
                // The high byte comes first, as PNG stores 16-bit samples. A value of 32500
                // becomes 126, 244; an 8-bit picture keeps just the 126, so there the noise moves
                // a sample by two steps at most.
                at[0] = uint8_t(value >> 8);
                if (BytesPerSample == 2)
                    at[1] = uint8_t(value);
            }
    return rows;
}

// The stream and the image are made and destroyed inside the timed call, as libpng's structures
// and pixel buffer are in DecodeWithLibpng, so both sides pay for their setup.
void DecodeWithTindrel(const TBytes& File) {
    TMemoryStream stream;
    stream.LoadFromBytes(File.data(), File.size());
    TPngImage image;
    image.LoadFromStream(stream);
    benchmark::DoNotOptimize(image.Header().ImageData.Get());
}

// The source of one libpng decode: Position is the offset of the next unread byte, and File is
// borrowed, so it must outlive the decode.
struct TReadState {
    const TBytes* File;
    size_t Position;
};

void ReadFromBytes(png_structp Png, png_bytep Out, png_size_t Count) {
    auto* state = static_cast<TReadState*>(png_get_io_ptr(Png));
    std::memcpy(Out, state->File->data() + state->Position, Count);
    state->Position += Count;
}

// libpng's decode of the same file into rows, without transformations.
void DecodeWithLibpng(const TBytes& File) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    TReadState state{&File, 0};
    png_set_read_fn(png, &state, ReadFromBytes);
    png_read_info(png, info);
    // Must come before png_read_update_info. For an Adam7 file it lets png_read_image merge the
    // seven passes into full rows; other files have a single pass.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Asked for after the update, when the row size is final: 1000 RGBA pixels of 16 bits take
    // 8000 bytes.
    const size_t rowBytes = png_get_rowbytes(png, info);
    const uint32_t height = png_get_image_height(png, info);
    TBytes pixels(rowBytes * height);
    std::vector<png_bytep> rows(height);
    // The rows point into one buffer, which must not be resized while libpng writes through them.
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
}

// The files of each set by name, kept until exit because the registered benchmarks look them up
// when they run. The map is sorted, so main prints the ratios in order of name, not of
// registration.
std::map<std::string, std::vector<TBytes>>& Corpora() {
    static std::map<std::string, std::vector<TBytes>> corpora;
    return corpora;
}

void RegisterPair(const std::string& Name, std::vector<TBytes> Files) {
    Corpora()[Name] = std::move(Files);
    // One loop serves both decoders, which arrive as the extra argument of RegisterBenchmark. Only
    // the name is captured, so the files are not copied into the benchmarks. An iteration decodes
    // the whole set, and the bytes counted are those of the compressed files, not of the pixels.
    const auto run = [Name](benchmark::State& State, void (*Decode)(const TBytes&)) {
        const auto& files = Corpora()[Name];
        int64_t bytes = 0;
        for (auto _ : State)
            for (const TBytes& file : files) {
                Decode(file);
                bytes += int64_t(file.size());
            }
        State.SetBytesProcessed(bytes);
    };
    benchmark::RegisterBenchmark((Name + "/tindrel").c_str(), run, DecodeWithTindrel)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((Name + "/libpng").c_str(), run, DecodeWithLibpng)
        ->Unit(benchmark::kMillisecond);
}

std::vector<TBytes> PngSuiteFiles() {
    std::vector<TBytes> files;
    const std::filesystem::path dir = TINDREL_PNGSUITE_DIR;
    // Without the folder the set is simply empty, and the generated pictures are still measured.
    if (!std::filesystem::is_directory(dir))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // In PngSuite a leading x marks the deliberately corrupt files, which have no decode to
        // time.
        if (entry.path().extension() != ".png" || name[0] == 'x')
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    RegisterPair("pngsuite", PngSuiteFiles());
    RegisterPair("rgb8_2000x2000",
                 {EncodeWithLibpng(2000, 2000, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                                   PhotoRows(2000, 2000, 3, 1))});
    RegisterPair("rgba16_1000x1000",
                 {EncodeWithLibpng(1000, 1000, 16, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                                   PhotoRows(1000, 1000, 4, 2))});
    RegisterPair("rgb8_adam7_2000x2000",
                 {EncodeWithLibpng(2000, 2000, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                                   PhotoRows(2000, 2000, 3, 1))});
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nDecode time, Tindrel against libpng:\n");
    // The suffixes must match those RegisterPair gives its two benchmarks.
    for (const auto& [name, files] : Corpora())
        reporter.PrintRatio(name + "/tindrel", name + "/libpng", 1.30);
    benchmark::Shutdown();
    return 0;
}
