// The shared run: its workers and their setup, a file's result, a worker's loop, the totals.
#include "compress_run.h"

#include "effort_pipeline.h"
#include "file_ops.h"
#include "png_errors.h"
#include "png_files.h"

#include <algorithm>
#include <chrono>
#include <exception>

uint32_t RunWorkerCount(size_t FileCount, uint32_t Processors, uint32_t Jobs) {
    // A Jobs count is not held to MaxDefaultWorkers: 100 jobs for 200 files give 100 workers.
    const uint32_t wanted = Jobs > 0 ? Jobs : std::min(Processors, MaxDefaultWorkers);
    // Compared as size_t, so a huge file count is not cut to 32 bits first; no files give 0
    // workers.
    return static_cast<uint32_t>(std::min<size_t>(wanted, FileCount));
}

// Fields not set here, FOutputFileOf among them, keep the values the job already has.
void ApplyRunChoices(TCompressJob& Job, const TRunChoices& Choices) {
    Job.FCreateBackup = Choices.CreateBackup;
    Job.FPreserveTimes = Choices.PreserveTimes;
    Job.FEffort = Choices.Effort;
    Job.FOutput = Choices.Output;
    Job.FSavings = Choices.Savings;
}

// Error must hold an exception. It is rethrown to reach its type, and the first matching handler
// wins, so the specific ones stand before Exception.
TFailureKind FailureKindOf(const std::exception_ptr& Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const EFileError&) {
        return TFailureKind::fkFile;
    } catch (const EPNGInvalidFileHeader&) {
        return TFailureKind::fkNotPng;
    } catch (const EEffortMismatch&) {
        return TFailureKind::fkMismatch;
    } catch (const Exception&) {
        // The codec's errors and a stream that ends short: the file's content.
        return TFailureKind::fkDamaged;
    } catch (...) {
        return TFailureKind::fkOther;
    }
}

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
        // Measured before the job may replace the file; if this throws, both sizes stay 0.
        result.OldSize = FileSizeOf(Path);
        Job.CompressFile();
        result.Outcome = Job.FOutcome;
        result.Reason = Job.FSkipReason;
        result.NewSize = Job.FOutcome == coDone ? Job.FNewSize : result.OldSize;
        result.Warning = Job.FWarning;
        result.BackupName = Job.FBackupName;
        result.WrittenTimes = Job.FWrittenTimes;
    } catch (const std::exception& error) {
        result.Outcome = coFailed;
        result.NewSize = result.OldSize;
        result.Error = error.what();
        // The exception in flight keeps its own type here, which the base reference above does not
        // show to the handlers.
        result.Failure = FailureKindOf(std::current_exception());
    }
    result.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

bool BackupUnderFreeName(const TFileResult& Result) {
    // Without the first test, a file with no backup would count, since an empty name also differs
    // from the usual one.
    return !Result.BackupName.empty() && Result.BackupName != BackupFileName(Result.Path);
}

void RunWorker(TWorkSource& Source, TCompressJob& Job) {
    std::optional<TFileResult> last;
    // The pointer is good only during the call, as the next result overwrites last.
    while (const std::optional<std::string> path = Source.Exchange(last ? &*last : nullptr))
        last = CompressOneFile(Job, *path);
}

void TRunTotals::Count(TCompressOutcome Outcome, int64_t Before, int64_t After, int Sign) {
    if (Outcome == coFailed) {
        Failed += Sign;
        return;
    }
    (Outcome == coDone ? Done : Skipped) += Sign;
    // Taking a file out needs the sizes it was added with: 1000 and 800 add 200 to Saved, and Sign
    // -1 removes them.
    BytesBefore += Sign * Before;
    BytesAfter += Sign * After;
}
