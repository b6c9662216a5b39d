// Encoding cost against zlib's own: the save at one level against deflate
// alone of the same filtered rows, and the whole single-file job against one
// decode plus nine bare deflates. Printed side by side with the ratio.
#include "bench_images.h"
#include "compress_job.h"
#include "png_codec.h"
#include "png_image.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr uint32_t SaveWidth = 1024;
constexpr uint32_t SaveHeight = 768;
constexpr uint32_t JobWidth = 1280;
constexpr uint32_t JobHeight = 960;

// One image loaded once, with the rows its Sub-filtered encoding deflates.
struct TLoadedImage {
    TPngImage Image;
    Bytes Filtered;
    explicit TLoadedImage(const Bytes& file) {
        TMemoryStream stream;
        stream.LoadFromBytes(file.data(), file.size());
        Image.LoadFromStream(stream);
        TMemoryStream saved;
        Image.SaveToStream(saved);
        Filtered = FilteredRows(saved.Bytes());
    }
};

TLoadedImage& SaveImage() {
    static TLoadedImage image(MakePhotoPng(SaveWidth, SaveHeight, 1, 1));
    return image;
}

void BM_Save(benchmark::State& state) {
    TPngImage& image = SaveImage().Image;
    image.SetCompressionLevel(TCompressionLevel(state.range(0)));
    TMemoryStream out;
    for (auto _ : state) {
        out.Clear();
        image.SaveToStream(out);
        benchmark::DoNotOptimize(out.Memory());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SaveImage().Filtered.size()));
}

void BM_DeflateAlone(benchmark::State& state) {
    const Bytes& filtered = SaveImage().Filtered;
    Bytes out;
    for (auto _ : state)
        benchmark::DoNotOptimize(DeflateAlone(filtered, int(state.range(0)), out));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(filtered.size()));
}

// The job file, rewritten before every run since the job replaces it.
struct TJobFile {
    std::string Path = (std::filesystem::temp_directory_path() / "tindrel-bench-job.png").string();
    Bytes Original = MakePhotoPng(JobWidth, JobHeight, 1, 2);
    ~TJobFile() { std::remove(Path.c_str()); }
};

TJobFile& JobFile() {
    static TJobFile file;
    return file;
}

void BM_CompressFile(benchmark::State& state) {
    std::atomic<bool> stop{false};
    TCompressJob job(stop);
    job.FFileName = JobFile().Path;
    job.FCreateBackup = false;
    for (auto _ : state) {
        state.PauseTiming();
        WriteBytes(JobFile().Path, JobFile().Original);
        state.ResumeTiming();
        job.CompressFile();
        if (job.FOutcome != coDone)
            state.SkipWithError("the job file was not replaced");
    }
}

void BM_DecodePlusNineDeflates(benchmark::State& state) {
    WriteBytes(JobFile().Path, JobFile().Original);
    const Bytes filtered = TLoadedImage(JobFile().Original).Filtered;
    TPngImage image;
    Bytes out;
    for (auto _ : state) {
        image.LoadFromFile(JobFile().Path);
        for (int level = 1; level <= 9; ++level)
            benchmark::DoNotOptimize(DeflateAlone(filtered, level, out));
    }
}

BENCHMARK(BM_Save)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateAlone)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlusNineDeflates)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    PngCodecStartup();
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const char* level : {"1", "6", "9"})
        reporter.PrintRatio(std::string("BM_Save/") + level,
                            std::string("BM_DeflateAlone/") + level, 1.10);
    reporter.PrintRatio("BM_CompressFile/iterations:3", "BM_DecodePlusNineDeflates/iterations:3",
                        1.15);
    benchmark::Shutdown();
}
