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

using Bytes = std::vector<uint8_t>;

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Writes rows of samples with libpng, choosing among all filters per row.
Bytes EncodeWithLibpng(uint32_t width, uint32_t height, int depth, int colorType, int interlace,
                       const std::vector<Bytes>& rows) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendBytes, nullptr);
    png_set_IHDR(png, info, width, height, depth, colorType, interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (const Bytes& row : rows)
        pointers.push_back(const_cast<png_bytep>(row.data()));
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Smooth gradients with a little noise, like a photograph.
std::vector<Bytes> PhotoRows(uint32_t width, uint32_t height, int channels, int bytesPerSample) {
    std::mt19937 random(7);
    std::vector<Bytes> rows(height, Bytes(size_t(width) * channels * bytesPerSample));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const double wave = std::sin(x * 0.01 * (c + 1)) * std::cos(y * 0.013 * (c + 2));
                const int value = int((wave + 1) * 0.5 * 65000) + int(random() % 512);
                uint8_t* at = rows[y].data() + (size_t(x) * channels + c) * bytesPerSample;
                at[0] = uint8_t(value >> 8);
                if (bytesPerSample == 2)
                    at[1] = uint8_t(value);
            }
    return rows;
}

void DecodeWithTindrel(const Bytes& file) {
    TMemoryStream stream;
    stream.LoadFromBytes(file.data(), file.size());
    TPngImage image;
    image.LoadFromStream(stream);
    benchmark::DoNotOptimize(image.Header().ImageData.Get());
}

struct ReadState {
    const Bytes* File;
    size_t Position;
};

void ReadFromBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    std::memcpy(out, state->File->data() + state->Position, count);
    state->Position += count;
}

// libpng's decode of the same file into rows, without transformations.
void DecodeWithLibpng(const Bytes& file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ReadState state{&file, 0};
    png_set_read_fn(png, &state, ReadFromBytes);
    png_read_info(png, info);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const uint32_t height = png_get_image_height(png, info);
    Bytes pixels(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
}

std::map<std::string, std::vector<Bytes>>& Corpora() {
    static std::map<std::string, std::vector<Bytes>> corpora;
    return corpora;
}

void RegisterPair(const std::string& name, std::vector<Bytes> files) {
    Corpora()[name] = std::move(files);
    const auto run = [name](benchmark::State& state, void (*decode)(const Bytes&)) {
        const auto& files = Corpora()[name];
        int64_t bytes = 0;
        for (auto _ : state)
            for (const Bytes& file : files) {
                decode(file);
                bytes += int64_t(file.size());
            }
        state.SetBytesProcessed(bytes);
    };
    benchmark::RegisterBenchmark((name + "/tindrel").c_str(), run, DecodeWithTindrel)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/libpng").c_str(), run, DecodeWithLibpng)
        ->Unit(benchmark::kMillisecond);
}

std::vector<Bytes> PngSuiteFiles() {
    std::vector<Bytes> files;
    const std::filesystem::path dir = TINDREL_PNGSUITE_DIR;
    if (!std::filesystem::is_directory(dir))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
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
    for (const auto& [name, files] : Corpora())
        reporter.PrintRatio(name + "/tindrel", name + "/libpng", 1.30);
    benchmark::Shutdown();
    return 0;
}
