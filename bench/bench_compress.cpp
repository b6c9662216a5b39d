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

// Times the codec's encoder and the compression job beside plain zlib work on the same generated
// pictures. The save pair shares one image, decoded on first use and kept for the whole run, whose
// filtered rows are the input of the bare deflates. The job pair shares one temporary file, which
// is removed at exit. The main function starts the codec, runs the benchmarks through one reporter
// and then asks that reporter for the ratios by benchmark name.
constexpr uint32_t SaveWidth = 1024;
constexpr uint32_t SaveHeight = 768;
constexpr uint32_t JobWidth = 1280;
constexpr uint32_t JobHeight = 960;

// One image loaded once, with the rows its Sub-filtered encoding deflates.
struct TLoadedImage {
    TPngImage Image;
    TBytes Filtered;
    explicit TLoadedImage(const TBytes& File) {
        TMemoryStream stream;
        stream.LoadFromBytes(File.data(), File.size());
        Image.LoadFromStream(stream);
        // Saved again because the rows wanted are those this encoder filters, not the unfiltered
        // rows of the generated file.
        TMemoryStream saved;
        Image.SaveToStream(saved);
        Filtered = FilteredRows(saved.Bytes());
    }
};

TLoadedImage& SaveImage() {
    static TLoadedImage image(MakePhotoPng(SaveWidth, SaveHeight, 1, 1));
    return image;
}

void BM_Save(benchmark::State& State) {
    TPngImage& image = SaveImage().Image;
    // The level stays on the shared image between runs, so each run has to set its own.
    image.SetCompressionLevel(TCompressionLevel(State.range(0)));
    TMemoryStream out;
    for (auto _ : State) {
        out.Clear();
        image.SaveToStream(out);
        benchmark::DoNotOptimize(out.Memory());
    }
    // Counts the rows before deflate, the same figure as in BM_DeflateAlone, so the two rates
    // compare directly.
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(SaveImage().Filtered.size()));
}

void BM_DeflateAlone(benchmark::State& State) {
    const TBytes& filtered = SaveImage().Filtered;
    TBytes out;
    for (auto _ : State)
        benchmark::DoNotOptimize(DeflateAlone(filtered, int(State.range(0)), out));
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(filtered.size()));
}

// The job file, rewritten before every run since the job replaces it.
struct TJobFile {
    std::string Path = (std::filesystem::temp_directory_path() / "tindrel-bench-job.png").string();
    TBytes Original = MakePhotoPng(JobWidth, JobHeight, 1, 2);
    ~TJobFile() { std::remove(Path.c_str()); }
};

TJobFile& JobFile() {
    static TJobFile file;
    return file;
}

void BM_CompressFile(benchmark::State& State) {
    std::atomic<bool> stop{false};
    TCompressJob job(stop);
    job.FFileName = JobFile().Path;
    job.FCreateBackup = false;
    for (auto _ : State) {
        // Writing the original back stays out of the measured time; without it the second run
        // would compress the output of the first.
        State.PauseTiming();
        WriteBytes(JobFile().Path, JobFile().Original);
        State.ResumeTiming();
        job.CompressFile();
        if (job.FOutcome != coDone)
            State.SkipWithError("the job file was not replaced");
    }
}

void BM_DecodePlusNineDeflates(benchmark::State& State) {
    WriteBytes(JobFile().Path, JobFile().Original);
    // Prepared before the loop, so that neither the extra save nor the inflate behind these rows
    // is timed.
    const TBytes filtered = TLoadedImage(JobFile().Original).Filtered;
    TPngImage image;
    TBytes out;
    for (auto _ : State) {
        image.LoadFromFile(JobFile().Path);
        for (int level = 1; level <= 9; ++level)
            benchmark::DoNotOptimize(DeflateAlone(filtered, level, out));
    }
}

BENCHMARK(BM_Save)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateAlone)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
// The fixed count becomes part of the benchmark's name as /iterations:3, so the names given to
// PrintRatio in main must change with it.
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
