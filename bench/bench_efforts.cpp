// The three efforts over copies of folders of PNG files, a few files at a
// time as the command-line tool runs them: the medians of three runs of each,
// taken in turn, of wall time and of the whole process's processor time, and
// the bytes saved, one line per folder and effort, with the ratio of wall
// time to the standard run on the same folder; then standard and strong
// again on the files under 200 KB alone, as people mostly have them. Where a
// folder's peers.csv gives the modern optimiser's highest effort file by
// file, the files where strong ends larger than it are listed. The standard
// run before the speed work (its levels one after another, each to its end)
// must leave the same bytes as the standard run, file by file, in every run:
// a difference ends the benchmark with exit status 1. The shared pool starts
// before the first run is timed.
//
//   bench_efforts [FILES_AT_ONCE [FOLDER...]]   (2, the corpus and the kinds)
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
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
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

// The modern optimiser's highest effort by file name, from the folder's
// peers.csv; empty where the folder has none.
std::map<std::string, int64_t> ModernHighest(const std::string& Folder) {
    std::map<std::string, int64_t> sizes;
    std::ifstream peers(fs::path(Folder) / "peers.csv");
    std::string line;
    if (!std::getline(peers, line))
        return sizes;
    const auto fields = [](const std::string& Line) {
        std::vector<std::string> cells;
        std::stringstream stream(Line);
        for (std::string cell; std::getline(stream, cell, ',');)
            cells.push_back(cell);
        return cells;
    };
    const std::vector<std::string> names = fields(line);
    const auto column = std::find(names.begin(), names.end(), "modern_highest");
    if (column == names.end())
        return sizes;
    const auto index = size_t(column - names.begin());
    while (std::getline(peers, line))
        if (const std::vector<std::string> cells = fields(line); cells.size() > index)
            sizes[cells[0]] = std::atoll(cells[index].c_str());
    return sizes;
}

// The files the run left larger than the modern optimiser's highest effort.
std::string LargerThanModern(const TLeftFiles& Left, const std::map<std::string, int64_t>& Modern) {
    std::string larger;
    for (const auto& [file, bytes] : Left) {
        const auto modern = Modern.find(fs::path(file).filename().string());
        if (modern != Modern.end() && int64_t(bytes.size()) > modern->second)
            larger += (larger.empty() ? "" : ", ") + fs::path(file).stem().string() + " +" +
                      std::to_string(int64_t(bytes.size()) - modern->second);
    }
    return larger.empty() ? "none" : larger;
}

double SavedPercent(const TTotals& Totals) {
    return Totals.Before > 0 ? 100.0 * double(Totals.Before - Totals.After) / double(Totals.Before)
                             : 0.0;
}

// One folder's runs, three times in turn; returns the count of files where
// a standard run left other bytes than the first.
int BenchFolder(const std::string& Folder, unsigned FilesAtOnce) {
    // Files as people have them: screenshots and diagrams under 200 KB.
    constexpr int64_t Small = 200000;
    const TRunKind kinds[] = {{"standard before the speed work", TEffort::efStandard, true},
                              {"standard", TEffort::efStandard, false},
                              {"strong", TEffort::efStrong, false},
                              {"max", TEffort::efMax, false},
                              {"standard, files under 200 KB", TEffort::efStandard, false, Small},
                              {"strong, files under 200 KB", TEffort::efStrong, false, Small}};
    // The run each kind's wall time is set against.
    const size_t standardOf[] = {1, 1, 1, 1, 4, 4};
    const std::map<std::string, int64_t> modern = ModernHighest(Folder);
    std::vector<std::vector<TTotals>> runs(std::size(kinds));
    std::vector<std::string> larger(std::size(kinds));
    std::optional<TLeftFiles> standardLeft;
    int differing = 0;
    for (int run = 1; run <= Runs; ++run)
        for (size_t k = 0; k < std::size(kinds); ++k) {
            TRun made = RunOnce(Folder, kinds[k], FilesAtOnce);
            std::fprintf(stderr, "%s, run %d of %d, %s: %.2f s\n", Folder.c_str(), run, Runs,
                         kinds[k].Name, made.Totals.Seconds);
            runs[k].push_back(made.Totals);
            if (!modern.empty() && kinds[k].Effort != TEffort::efStandard)
                larger[k] = LargerThanModern(made.Left, modern);
            if (kinds[k].Effort != TEffort::efStandard || kinds[k].SmallerThan > 0)
                continue;
            if (standardLeft)
                differing += ReportDifferences(*standardLeft, made.Left, kinds[k].Name);
            else
                standardLeft = std::move(made.Left);
        }
    for (size_t k = 0; k < std::size(kinds); ++k) {
        const TTotals totals = MedianTotals(runs[k]);
        std::printf(
            "| %s | %s | %.2f s | %.2f | %.2f s | %.2f%% (%lld of %lld bytes)%s | %s |\n",
            fs::path(Folder).filename().c_str(), kinds[k].Name, totals.Seconds,
            totals.Seconds / MedianTotals(runs[standardOf[k]]).Seconds, totals.ProcessorSeconds,
            SavedPercent(totals), static_cast<long long>(totals.Before - totals.After),
            static_cast<long long>(totals.Before),
            totals.Failed > 0 ? (", " + std::to_string(totals.Failed) + " failed").c_str() : "",
            larger[k].empty() ? "-" : larger[k].c_str());
        std::fflush(stdout);
    }
    return differing;
}

} // namespace

int main(int argc, char** argv) {
    PngCodecStartup();
    // The shared pool's threads start before any run is timed.
    TThreadPool::Shared().RunAll({[] {}});
    const unsigned filesAtOnce = argc > 1 ? unsigned(std::max(1, std::atoi(argv[1]))) : 2;
    std::vector<std::string> folders(argv + std::min(argc, 2), argv + argc);
    if (folders.empty())
        folders = {TINDREL_CORPUS_DIR, TINDREL_KINDS_DIR};
    std::printf("%u files at a time on %u processors, medians of %d runs\n\n", filesAtOnce,
                std::thread::hardware_concurrency(), Runs);
    std::printf("| folder | run | wall time | / standard | processor time | bytes saved | "
                "larger than the modern optimiser's highest effort |\n"
                "|---|---|---|---|---|---|---|\n");
    int differing = 0;
    for (const std::string& folder : folders)
        differing += BenchFolder(folder, filesAtOnce);
    if (differing > 0) {
        std::printf("\nThe standard runs left different bytes in %d files\n", differing);
        return 1;
    }
    std::printf("\nEvery standard run left the same bytes\n");
    return 0;
}
