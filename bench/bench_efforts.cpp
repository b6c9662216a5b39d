// The three efforts over copies of a folder of PNG files, a few files at a
// time as the command-line tool runs them, against the standard run as it was
// before its levels shared a pool and stopped early: the medians of three
// runs of each, taken in turn, of wall time and of the whole process's
// processor time, and the bytes saved, in one table; then standard and strong
// again on the files under 200 KB alone, as people mostly have them, and the
// ratios of wall time against the standard run. The shared pool starts
// before the first run is timed. The standard run must leave the same bytes,
// file by file, with and without the speed work, in every run: a difference
// ends the benchmark with exit status 1.
//
//   bench_efforts [FOLDER [FILES_AT_ONCE]]   (the corpus, 2)
#include "bench_images.h"
#include "compress_job.h"
#include "png_codec.h"
#include "png_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int Runs = 3;

struct TRunKind {
    const char* Name;
    TEffort Effort;
    // The standard run before the speed work: its levels one after another
    // on the worker, each to its end.
    bool Sequential;
    // Only the files smaller than this many bytes; 0 for all.
    int64_t SmallerThan = 0;
};

struct TTotals {
    double Seconds = 0;
    // Processor time of the whole process: a machine busy with other work
    // changes it less than the wall time.
    double ProcessorSeconds = 0;
    int64_t Before = 0;
    int64_t After = 0;
    int Failed = 0;
};

// The files a run left, by their path in its copy of the folder.
using TLeftFiles = std::map<std::string, std::vector<uint8_t>>;

struct TRun {
    TTotals Totals;
    TLeftFiles Left;
};

// A copy of the folder's PNG files in a fresh temporary folder.
class TFolderCopy {
public:
    explicit TFolderCopy(const std::string& Source) {
        std::string pattern = (fs::temp_directory_path() / "tindrel-efforts-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
        fs::copy(Source, FPath, fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(FPath))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    ~TFolderCopy() {
        std::error_code ignored;
        fs::remove_all(FPath, ignored);
    }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// This process's and its finished children's: max deflates in child processes.
double ProcessorSeconds() {
    const auto seconds = [](const timeval& T) {
        return double(T.tv_sec) + double(T.tv_usec) / 1e6;
    };
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        total += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    return total;
}

TLeftFiles ReadLeftFiles(const std::string& Copy, const std::vector<std::string>& Files) {
    TLeftFiles left;
    for (const std::string& file : Files)
        left[fs::path(file).lexically_relative(Copy).string()] = ReadBytes(file);
    return left;
}

TRun RunOnce(const std::string& Folder, const TRunKind& Kind, unsigned FilesAtOnce) {
    const TFolderCopy copy(Folder);
    std::error_code error;
    std::vector<std::string> files = PngFilesBelow(copy.Path(), error);
    if (Kind.SmallerThan > 0)
        std::erase_if(files,
                      [&](const std::string& F) { return FileSizeOf(F) >= Kind.SmallerThan; });
    TTotals totals;
    std::mutex mutex;
    std::atomic<size_t> next{0};
    const std::atomic<bool> stop{false};
    const auto work = [&] {
        TCompressJob job(stop);
        job.FCreateBackup = false;
        job.FEffort = Kind.Effort;
        if (Kind.Sequential) {
            job.FPool = nullptr;
            job.FEarlyAbort = false;
        }
        for (size_t i = next++; i < files.size(); i = next++) {
            job.FFileName = files[i];
            const int64_t before = FileSizeOf(files[i]);
            bool failed = false;
            try {
                job.CompressFile();
            } catch (const std::exception& e) {
                failed = true;
                std::fprintf(stderr, "%s: %s\n", files[i].c_str(), e.what());
            }
            const std::lock_guard lock(mutex);
            totals.Before += before;
            totals.After += !failed && job.FOutcome == coDone ? job.FNewSize : before;
            totals.Failed += failed ? 1 : 0;
        }
    };
    const auto start = std::chrono::steady_clock::now();
    const double processorStart = ProcessorSeconds();
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < FilesAtOnce; ++w)
        workers.emplace_back(work);
    for (std::thread& worker : workers)
        worker.join();
    totals.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    totals.ProcessorSeconds = ProcessorSeconds() - processorStart;
    return {totals, ReadLeftFiles(copy.Path(), files)};
}

// Prints every file the run left other than the reference run did, and a
// difference in their number; returns the count of differences.
int ReportDifferences(const TLeftFiles& Reference, const TLeftFiles& Left, const char* Name) {
    int differing = 0;
    for (const auto& [file, bytes] : Reference) {
        const auto other = Left.find(file);
        if (other == Left.end() || other->second != bytes) {
            std::fprintf(stderr, "%s: %s: DIFFERENT BYTES from the first standard run\n", Name,
                         file.c_str());
            ++differing;
        }
    }
    if (Left.size() != Reference.size()) {
        std::fprintf(stderr, "%s: %zu files left, the first standard run %zu\n", Name, Left.size(),
                     Reference.size());
        ++differing;
    }
    return differing;
}

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// The medians of a kind's runs; the bytes and failures of its first run.
TTotals MedianTotals(const std::vector<TTotals>& KindRuns) {
    std::vector<double> seconds;
    std::vector<double> processorSeconds;
    for (const TTotals& run : KindRuns) {
        seconds.push_back(run.Seconds);
        processorSeconds.push_back(run.ProcessorSeconds);
    }
    TTotals median = KindRuns.front();
    median.Seconds = Median(seconds);
    median.ProcessorSeconds = Median(processorSeconds);
    return median;
}

} // namespace

int main(int argc, char** argv) {
    PngCodecStartup();
    // The shared pool's threads start before any run is timed.
    TThreadPool::Shared().RunAll({[] {}});
    const std::string folder = argc > 1 ? argv[1] : TINDREL_CORPUS_DIR;
    const unsigned filesAtOnce = argc > 2 ? unsigned(std::max(1, std::atoi(argv[2]))) : 2;
    // Files as people have them: screenshots and diagrams under 200 KB.
    constexpr int64_t Small = 200000;
    const TRunKind kinds[] = {{"standard before the speed work", TEffort::efStandard, true},
                              {"standard", TEffort::efStandard, false},
                              {"strong", TEffort::efStrong, false},
                              {"max", TEffort::efMax, false},
                              {"standard, files under 200 KB", TEffort::efStandard, false, Small},
                              {"strong, files under 200 KB", TEffort::efStrong, false, Small}};
    std::printf("%s, %u files at a time on %u processors, medians of %d runs\n\n", folder.c_str(),
                filesAtOnce, std::thread::hardware_concurrency(), Runs);
    std::vector<std::vector<TTotals>> runs(std::size(kinds));
    std::optional<TLeftFiles> standardLeft;
    int differing = 0;
    for (int run = 1; run <= Runs; ++run)
        for (size_t k = 0; k < std::size(kinds); ++k) {
            TRun made = RunOnce(folder, kinds[k], filesAtOnce);
            std::fprintf(stderr, "run %d of %d, %s: %.2f s\n", run, Runs, kinds[k].Name,
                         made.Totals.Seconds);
            runs[k].push_back(made.Totals);
            if (kinds[k].Effort != TEffort::efStandard || kinds[k].SmallerThan > 0)
                continue;
            if (standardLeft)
                differing += ReportDifferences(*standardLeft, made.Left, kinds[k].Name);
            else
                standardLeft = std::move(made.Left);
        }
    std::printf("| run | wall time | / standard before | processor time | / standard before | "
                "bytes saved |\n|---|---|---|---|---|---|\n");
    const TTotals reference = MedianTotals(runs.front());
    for (size_t k = 0; k < std::size(kinds); ++k) {
        const TTotals totals = MedianTotals(runs[k]);
        std::printf(
            "| %s | %.2f s | %.2f | %.2f s | %.2f | %.1f%% (%lld of %lld bytes)%s |\n",
            kinds[k].Name, totals.Seconds, totals.Seconds / reference.Seconds,
            totals.ProcessorSeconds, totals.ProcessorSeconds / reference.ProcessorSeconds,
            totals.Before > 0 ? 100.0 * double(totals.Before - totals.After) / double(totals.Before)
                              : 0.0,
            static_cast<long long>(totals.Before - totals.After),
            static_cast<long long>(totals.Before),
            totals.Failed > 0 ? (", " + std::to_string(totals.Failed) + " failed").c_str() : "");
    }
    const auto ratio = [&](size_t Kind, size_t Reference) {
        return MedianTotals(runs[Kind]).Seconds / MedianTotals(runs[Reference]).Seconds;
    };
    std::printf("\nWall time against the standard run: strong %.2f, max %.2f; strong on the "
                "files under 200 KB %.2f\n",
                ratio(2, 1), ratio(3, 1), ratio(5, 4));
    if (differing > 0) {
        std::printf("\nThe standard runs left different bytes in %d files\n", differing);
        return 1;
    }
    std::printf("\nEvery standard run left the same bytes\n");
    return 0;
}
