// The job's levels on the shared pool against the same levels in turn: one
// large photograph-like file, pooled against the same job without the pool;
// and the corpus two files at a time, as tindrel-cli compress --jobs 2 runs
// it, today's job (levels in turn, each deflated to its end) against the
// pooled one that cuts levels short. One run each, printed with the ratios;
// both ways must leave the same bytes.
#include "bench_images.h"
#include "compress_job.h"
#include "png_chunk.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t PhotoWidth = 3000;
constexpr uint32_t PhotoHeight = 2000;
constexpr int CorpusJobs = 2;

enum TJobMode { jmToday, jmInTurn, jmPooled };

void Configure(TCompressJob& job, TJobMode mode) {
    job.FCreateBackup = false;
    job.FPool = mode == jmPooled ? &TThreadPool::Shared() : nullptr;
    job.FEarlyAbort = mode != jmToday;
}

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The files each benchmark left, by its name and mode, to compare the modes.
using TRunName = std::pair<std::string, TJobMode>;
std::map<TRunName, std::vector<Bytes>>& LeftFiles() {
    static std::map<TRunName, std::vector<Bytes>> files;
    return files;
}

void BM_PhotoFile(benchmark::State& state, TJobMode mode) {
    static const Bytes original = MakePhotoPng(PhotoWidth, PhotoHeight, 6, 7);
    const fs::path path = fs::temp_directory_path() / "tindrel-bench-pool.png";
    std::atomic<bool> stop{false};
    TCompressJob job(stop);
    Configure(job, mode);
    job.FFileName = path.string();
    for (auto _ : state) {
        state.PauseTiming();
        WriteBytes(path.string(), original);
        state.ResumeTiming();
        job.CompressFile();
    }
    LeftFiles()[{"photo", mode}] = {ReadBytes(path)};
    fs::remove(path);
}

std::vector<fs::path> CopyCorpus(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(TINDREL_CORPUS_DIR))
        if (entry.path().extension() == ".png") {
            files.push_back(folder / entry.path().filename());
            fs::copy_file(entry.path(), files.back());
            fs::permissions(files.back(), fs::perms::owner_write, fs::perm_options::add);
        }
    std::sort(files.begin(), files.end());
    return files;
}

// Files handed out in order to that many jobs, each on its own thread; the
// count of files that failed.
int CompressAtOnce(const std::vector<fs::path>& files, TJobMode mode) {
    std::atomic<size_t> next{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < CorpusJobs; ++w)
        workers.emplace_back([&] {
            std::atomic<bool> stop{false};
            TCompressJob job(stop);
            Configure(job, mode);
            for (size_t i = next++; i < files.size(); i = next++) {
                job.FFileName = files[i].string();
                try {
                    job.CompressFile();
                } catch (const std::exception&) {
                    ++failed;
                }
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    return failed.load();
}

void BM_Corpus(benchmark::State& state, TJobMode mode) {
    const fs::path folder = fs::temp_directory_path() / "tindrel-bench-pool-corpus";
    std::vector<fs::path> files;
    for (auto _ : state) {
        state.PauseTiming();
        files = CopyCorpus(folder);
        state.ResumeTiming();
        if (CompressAtOnce(files, mode) > 0)
            state.SkipWithError("a corpus file failed");
    }
    std::vector<Bytes>& left = LeftFiles()[{"corpus", mode}];
    for (const fs::path& file : files)
        left.push_back(ReadBytes(file));
    fs::remove_all(folder);
}

BENCHMARK_CAPTURE(BM_PhotoFile, in_turn, jmInTurn)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PhotoFile, pooled, jmPooled)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, today, jmToday)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, pooled, jmPooled)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void PrintSameBytes(const TRunName& a, const TRunName& b) {
    const auto& files = LeftFiles();
    if (files.count(a) == 0 || files.count(b) == 0)
        return;
    std::printf("%s: both ways leave %s\n", a.first.c_str(),
                files.at(a) == files.at(b) ? "the same bytes" : "DIFFERENT BYTES");
}

} // namespace

int main(int argc, char** argv) {
    PngCodecStartup();
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const std::string suffix = "/iterations:1/real_time";
    reporter.PrintRatio("BM_PhotoFile/pooled" + suffix, "BM_PhotoFile/in_turn" + suffix, 0.60);
    reporter.PrintRatio("BM_Corpus/pooled" + suffix, "BM_Corpus/today" + suffix, 0.70);
    PrintSameBytes({"photo", jmPooled}, {"photo", jmInTurn});
    PrintSameBytes({"corpus", jmPooled}, {"corpus", jmToday});
    benchmark::Shutdown();
}
