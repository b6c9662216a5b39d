// The shared run: a file's result and a worker's loop.
#include "compress_run.h"

#include <chrono>
#include <exception>

TFileResult CompressOneFile(TCompressJob& job, const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    TFileResult result;
    result.Path = path;
    if (job.StopRequested()) {
        result.Outcome = coInterrupted;
        return result;
    }
    job.FFileName = path;
    try {
        result.OldSize = FileSizeOf(path);
        job.CompressFile();
        result.Outcome = job.FOutcome;
        result.NewSize = job.FOutcome == coDone ? job.FNewSize : result.OldSize;
        result.Warning = job.FWarning;
    } catch (const std::exception& error) {
        result.Outcome = coFailed;
        result.NewSize = result.OldSize;
        result.Error = error.what();
    }
    result.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

void RunWorker(TWorkSource& source, TCompressJob& job) {
    std::optional<TFileResult> last;
    while (const std::optional<std::string> path = source.Exchange(last ? &*last : nullptr))
        last = CompressOneFile(job, *path);
}
