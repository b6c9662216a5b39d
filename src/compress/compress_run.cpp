// The shared run: a file's result and a worker's loop.
#include "compress_run.h"

#include "file_ops.h"

#include <chrono>
#include <exception>

TFileResult CompressOneFile(TCompressJob& Job, const std::string& Path) {
    const auto start = std::chrono::steady_clock::now();
    TFileResult result;
    result.Path = Path;
    if (Job.StopRequested()) {
        result.Outcome = coInterrupted;
        return result;
    }
    Job.FFileName = Path;
    try {
        result.OldSize = FileSizeOf(Path);
        Job.CompressFile();
        result.Outcome = Job.FOutcome;
        result.NewSize = Job.FOutcome == coDone ? Job.FNewSize : result.OldSize;
        result.Warning = Job.FWarning;
    } catch (const std::exception& error) {
        result.Outcome = coFailed;
        result.NewSize = result.OldSize;
        result.Error = error.what();
    }
    result.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

void RunWorker(TWorkSource& Source, TCompressJob& Job) {
    std::optional<TFileResult> last;
    while (const std::optional<std::string> path = Source.Exchange(last ? &*last : nullptr))
        last = CompressOneFile(Job, *path);
}
