// The three efforts over copies of a folder of PNG files, a few files at a
// time as the command-line tool runs them, against the standard run as it was
// before its levels shared a pool and stopped early: wall time and bytes
// saved of each, one run each, in one table.
//
//   bench_efforts [FOLDER [FILES_AT_ONCE]]   (the corpus, 2)
#include "compress_job.h"
#include "png_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TRunKind {
    const char* Name;
    TEffort Effort;
    // The standard run before the speed work: its levels one after another
    // on the worker, each to its end.
    bool Sequential;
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

// A copy of the folder's PNG files in a fresh temporary folder.
class TFolderCopy {
public:
    explicit TFolderCopy(const std::string& source) {
        std::string pattern = (fs::temp_directory_path() / "tindrel-efforts-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        fPath = pattern;
        fs::copy(source, fPath, fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(fPath))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    ~TFolderCopy() {
        std::error_code ignored;
        fs::remove_all(fPath, ignored);
    }
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

double ProcessorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

TTotals RunOnce(const std::string& folder, const TRunKind& kind, unsigned filesAtOnce) {
    const TFolderCopy copy(folder);
    std::error_code error;
    const std::vector<std::string> files = PngFilesBelow(copy.Path(), error);
    TTotals totals;
    std::mutex mutex;
    std::atomic<size_t> next{0};
    const std::atomic<bool> stop{false};
    const auto work = [&] {
        TCompressJob job(stop);
        job.FCreateBackup = false;
        job.FEffort = kind.Effort;
        if (kind.Sequential) {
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
    for (unsigned w = 0; w < filesAtOnce; ++w)
        workers.emplace_back(work);
    for (std::thread& worker : workers)
        worker.join();
    totals.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    totals.ProcessorSeconds = ProcessorSeconds() - processorStart;
    return totals;
}

} // namespace

int main(int argc, char** argv) {
    PngCodecStartup();
    const std::string folder = argc > 1 ? argv[1] : TINDREL_CORPUS_DIR;
    const unsigned filesAtOnce = argc > 2 ? unsigned(std::max(1, std::atoi(argv[2]))) : 2;
    const TRunKind kinds[] = {{"standard before the speed work", TEffort::Standard, true},
                              {"standard", TEffort::Standard, false},
                              {"strong", TEffort::Strong, false},
                              {"max", TEffort::Max, false}};
    std::printf("%s, %u files at a time on %u processors\n\n", folder.c_str(), filesAtOnce,
                std::thread::hardware_concurrency());
    std::printf("| run | wall time | / standard before | processor time | / standard before | "
                "bytes saved |\n|---|---|---|---|---|---|\n");
    TTotals reference;
    for (const TRunKind& kind : kinds) {
        const TTotals totals = RunOnce(folder, kind, filesAtOnce);
        if (reference.Seconds == 0)
            reference = totals;
        std::printf(
            "| %s | %.1f s | %.2f | %.1f s | %.2f | %.1f%% (%lld of %lld bytes)%s |\n", kind.Name,
            totals.Seconds, totals.Seconds / reference.Seconds, totals.ProcessorSeconds,
            totals.ProcessorSeconds / reference.ProcessorSeconds,
            totals.Before > 0 ? 100.0 * double(totals.Before - totals.After) / double(totals.Before)
                              : 0.0,
            static_cast<long long>(totals.Before - totals.After),
            static_cast<long long>(totals.Before),
            totals.Failed > 0 ? (", " + std::to_string(totals.Failed) + " failed").c_str() : "");
        std::fflush(stdout);
    }
    return 0;
}
