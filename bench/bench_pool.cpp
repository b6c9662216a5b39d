// The job's levels on the shared pool, one change at a time: first the
// levels pooled against the same levels in turn, then early abort against
// every level deflated to its end. Two inputs: one large photograph-like
// file, and the corpus two files at a time, as tindrel-cli compress --jobs 2
// runs it. In turn, each job has a pool of one thread of its own, so its
// levels run in the order the shared pool takes them, one after another.
//
// Each mode runs three times, the runs of all modes in a random order; the medians of wall time and
// of the whole process's processor time are printed with their ratios. Every run of an input must
// leave the same bytes: a difference, or a file that fails, ends the benchmark with exit status 1.
#include "bench_images.h"
#include "compress_job.h"
#include "png_codec.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t PhotoWidth = 3000;
constexpr uint32_t PhotoHeight = 2000;
constexpr int CorpusJobs = 2;

struct TJobMode {
    const char* Name;
    bool Pooled;
    bool EarlyAbort;
};
constexpr TJobMode InTurn{"in_turn", false, true};
constexpr TJobMode Pooled{"pooled", true, true};
constexpr TJobMode ToTheEnd{"pooled_to_the_end", true, false};

void Configure(TCompressJob& Job, const TJobMode& Mode, TThreadPool& OwnThread) {
    Job.FCreateBackup = false;
    Job.FPool = Mode.Pooled ? &TThreadPool::Shared() : &OwnThread;
    Job.FEarlyAbort = Mode.EarlyAbort;
}

// What went wrong in any run, printed at the end.
std::vector<std::string>& Problems() {
    static std::vector<std::string> problems;
    return problems;
}

// Compares the files a run of the input left with those of its first run.
void CheckLeftFiles(const std::string& Input, const TJobMode& Mode, std::vector<TBytes> Left) {
    static std::map<std::string, std::vector<TBytes>> firstLeft;
    const auto [first, inserted] = firstLeft.try_emplace(Input, std::move(Left));
    if (!inserted && first->second != Left)
        Problems().push_back(Input + ", " + Mode.Name + ": DIFFERENT BYTES from its first run");
}

void BM_PhotoFile(benchmark::State& State, TJobMode Mode) {
    static const TBytes original = MakePhotoPng(PhotoWidth, PhotoHeight, 6, 7);
    const fs::path path = fs::temp_directory_path() / "tindrel-bench-pool.png";
    TThreadPool ownThread(1);
    std::atomic<bool> stop{false};
    TCompressJob job(stop);
    Configure(job, Mode, ownThread);
    job.FFileName = path.string();
    for (auto _ : State) {
        State.PauseTiming();
        WriteBytes(path.string(), original);
        State.ResumeTiming();
        job.CompressFile();
    }
    CheckLeftFiles("photo", Mode, {ReadBytes(path.string())});
    fs::remove(path);
}

std::vector<fs::path> CopyCorpus(const fs::path& Folder) {
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(TINDREL_CORPUS_DIR))
        if (entry.path().extension() == ".png") {
            files.push_back(Folder / entry.path().filename());
            fs::copy_file(entry.path(), files.back());
            fs::permissions(files.back(), fs::perms::owner_write, fs::perm_options::add);
        }
    std::sort(files.begin(), files.end());
    return files;
}

// Files handed out in order to as many jobs as there are pools of their own,
// each job on its own thread; the count of files that failed.
int CompressAtOnce(const std::vector<fs::path>& Files, const TJobMode& Mode,
                   std::deque<TThreadPool>& OwnThreads) {
    std::atomic<size_t> next{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> workers;
    for (TThreadPool& ownThread : OwnThreads)
        workers.emplace_back([&] {
            std::atomic<bool> stop{false};
            TCompressJob job(stop);
            Configure(job, Mode, ownThread);
            for (size_t i = next++; i < Files.size(); i = next++) {
                job.FFileName = Files[i].string();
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

void BM_Corpus(benchmark::State& State, TJobMode Mode) {
    const fs::path folder = fs::temp_directory_path() / "tindrel-bench-pool-corpus";
    std::deque<TThreadPool> ownThreads;
    for (int job = 0; job < CorpusJobs; ++job)
        ownThreads.emplace_back(1);
    std::vector<fs::path> files;
    for (auto _ : State) {
        State.PauseTiming();
        files = CopyCorpus(folder);
        State.ResumeTiming();
        if (const int failed = CompressAtOnce(files, Mode, ownThreads); failed > 0) {
            Problems().push_back(std::string("corpus, ") + Mode.Name + ": " +
                                 std::to_string(failed) + " files failed");
            State.SkipWithError("a corpus file failed");
        }
    }
    std::vector<TBytes> left;
    for (const fs::path& file : files)
        left.push_back(ReadBytes(file.string()));
    CheckLeftFiles("corpus", Mode, std::move(left));
    fs::remove_all(folder);
}

// One timed iteration per run, three runs, the median printed for each.
void Register(const char* Name, void (*Benchmark)(benchmark::State&, TJobMode),
              const TJobMode& Mode) {
    benchmark::RegisterBenchmark((std::string(Name) + "/" + Mode.Name).c_str(), Benchmark, Mode)
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

// The name the benchmark library gives the median of a mode's runs.
std::string Median(const char* Name, const TJobMode& Mode) {
    return std::string(Name) + "/" + Mode.Name +
           "/iterations:1/repeats:3/process_time/real_time_median";
}

// The pooled mode against one that differs from it in one thing only.
void PrintComparison(const TRatioReporter& Reporter, const char* Name, const TJobMode& Other,
                     std::optional<double> Aim) {
    Reporter.PrintRatio(Median(Name, Pooled), Median(Name, Other), Aim);
    Reporter.PrintProcessorRatio(Median(Name, Pooled), Median(Name, Other));
}

} // namespace

int main(int argc, char** argv) {
    PngCodecStartup();
    // The shared pool's threads start before any run is timed.
    TThreadPool::Shared().RunAll({[] {}});
    for (const TJobMode& mode : {InTurn, Pooled, ToTheEnd}) {
        Register("BM_PhotoFile", BM_PhotoFile, mode);
        Register("BM_Corpus", BM_Corpus, mode);
    }
    InitializeInterleaved(argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nLevels pooled against the same levels in turn:\n");
    PrintComparison(reporter, "BM_PhotoFile", InTurn, 0.60);
    PrintComparison(reporter, "BM_Corpus", InTurn, std::nullopt);
    std::printf("\nEarly abort against every level deflated to its end, both pooled:\n");
    PrintComparison(reporter, "BM_PhotoFile", ToTheEnd, std::nullopt);
    PrintComparison(reporter, "BM_Corpus", ToTheEnd, std::nullopt);
    benchmark::Shutdown();
    for (const std::string& problem : Problems())
        std::printf("%s\n", problem.c_str());
    if (!Problems().empty())
        return 1;
    std::printf("Every run of each input left the same bytes\n");
    return 0;
}
