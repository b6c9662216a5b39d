// tindrel-cli compress: the run over the listed files, its lines, JSON and summary.
#include "cli_command.h"
#include "cli_file_list.h"
#include "cli_interrupt.h"
#include "cli_json.h"
#include "cli_options.h"
#include "compress_run.h"
#include "file_ops.h"
#include "png_files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <thread>
#include <unistd.h>

namespace {

const char* const CompressHelp =
    "Usage: tindrel-cli compress [OPTIONS] PATH...\n"
    "       tindrel-cli compress [OPTIONS] --files-from LIST [-0] [PATH...]\n"
    "\n"
    "Compresses every listed file and every file below a listed folder whose\n"
    "extension is .png (in any letter case). Each file is encoded at deflate\n"
    "levels 1 to 9 and replaced by the smallest encoding when that is smaller\n"
    "than the file; otherwise it is skipped. The picture stays the same.\n"
    "\n"
    "Options:\n"
    "  --no-backup  do not keep the old file as NAME.png.bak\n"
    "  --jobs N     compress N files at once (1 to 256); by default one per\n"
    "               processor, at most 64\n"
    "  --effort E   standard (the default): deflate levels 1 to 9;\n"
    "               strong: also smaller pixel formats that keep every pixel,\n"
    "               every row filter and a stronger deflate; max: strong, then\n"
    "               the slowest and strongest deflate\n"
    "  --files-from LIST\n"
    "               also take the paths listed in the file LIST, one a line;\n"
    "               - reads them from standard input\n"
    "  -0           the names in LIST each end with a NUL, not a line end, as\n"
    "               find -print0 writes them\n"
    "  --json       instead of the lines below, one JSON object a line for\n"
    "               each file as it finishes, with these members:\n"
    "                 path      the file's path\n"
    "                 outcome   \"done\", \"skipped\" or \"failed\"\n"
    "                 old_size  bytes before (0 when unknown)\n"
    "                 new_size  bytes after; old_size unless done\n"
    "                 seconds   time spent on the file\n"
    "                 error     why the file failed, or null\n"
    "                 warning   why a file done may not keep its new content\n"
    "                           through a crash yet, or null\n"
    "               A byte of a path that is not UTF-8 is written as \\udc80\n"
    "               to \\udcff, 0xdc00 plus the byte.\n"
    "\n"
    "One line per file as it finishes, then a summary. A file replaced whose\n"
    "folder could not be synced is done, with a warning on standard error.\n"
    "Ctrl-C stops: files in progress are left as they were; they and the files\n"
    "not begun have no line.\n"
    "Exit status: 0 all files done or skipped, 1 a file failed, 2 usage error,\n"
    "130 stopped.\n";

constexpr int MaxJobs = 256;
constexpr uint32_t MaxDefaultWorkers = 64;

struct TCompressOptions {
    bool CreateBackup = true;
    int Jobs = 0; // 0: one per processor
    TEffort Effort = TEffort::Standard;
    std::optional<std::string> ListFile;
    bool NulSeparated = false;
    bool Json = false;
    std::vector<std::string> Paths;
};

// Parses the arguments; returns the problem, empty when there is none.
std::string ParseCompressOptions(const std::vector<std::string>& args, TCompressOptions& options) {
    TArgumentReader reader(args);
    while (const std::optional<std::string> option = reader.NextOption()) {
        if (*option == "--no-backup") {
            options.CreateBackup = false;
        } else if (*option == "--jobs") {
            const std::optional<std::string> value = reader.OptionValue();
            const std::optional<int> jobs =
                value ? ParseBoundedInteger(*value, 1, MaxJobs) : std::nullopt;
            if (!jobs)
                return "--jobs takes a number from 1 to " + std::to_string(MaxJobs);
            options.Jobs = *jobs;
        } else if (*option == "--effort") {
            const std::optional<std::string> value = reader.OptionValue();
            const std::optional<TEffort> effort = value ? ParseEffort(*value) : std::nullopt;
            if (!effort)
                return "--effort takes standard, strong or max";
            options.Effort = *effort;
        } else if (*option == "--files-from") {
            options.ListFile = reader.OptionValue();
            if (!options.ListFile)
                return "--files-from takes a file name, or - for standard input";
        } else if (*option == "-0") {
            options.NulSeparated = true;
        } else if (*option == "--json") {
            options.Json = true;
        } else {
            return "unknown option '" + *option + "'";
        }
    }
    options.Paths = reader.Operands();
    if (options.NulSeparated && !options.ListFile)
        return "-0 needs --files-from";
    return options.Paths.empty() && !options.ListFile ? "no PATH given" : "";
}

std::string SavingText(int64_t oldSize, int64_t newSize) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f",
                  oldSize > 0 ? 100.0 * double(oldSize - newSize) / double(oldSize) : 0.0);
    return std::to_string(oldSize) + " -> " + std::to_string(newSize) + " bytes, " + percent +
           "% saved";
}

const char* OutcomeName(TCompressOutcome outcome) {
    return outcome == coDone ? "done" : outcome == coSkipped ? "skipped" : "failed";
}

std::string JsonLine(const TFileResult& result) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", result.Seconds);
    return "{\"path\":" + JsonString(result.Path) + ",\"outcome\":\"" +
           OutcomeName(result.Outcome) + "\",\"old_size\":" + std::to_string(result.OldSize) +
           ",\"new_size\":" + std::to_string(result.NewSize) + ",\"seconds\":" + seconds +
           ",\"error\":" + (result.Outcome == coFailed ? JsonString(result.Error) : "null") +
           ",\"warning\":" + (result.Warning.empty() ? "null" : JsonString(result.Warning)) + "}";
}

// The files of one run, handed to the workers in order, and the totals.
class TCompressRun : public TWorkSource {
public:
    TCompressRun(TCommandContext& context, const TFileList& list, const TCompressOptions& options,
                 const std::atomic<bool>& stopRequested)
        : fContext(context), fFiles(list.Files), fCreateBackup(options.CreateBackup),
          fEffort(options.Effort), fJson(options.Json), fStopRequested(stopRequested),
          fShowProgress(::isatty(STDERR_FILENO) == 1), fListingProblems(list.Problems.size()) {
        for (const TListingProblem& problem : list.Problems)
            Report({problem.Path, coFailed, 0, 0, 0, problem.Message, ""});
    }

    void Execute(uint32_t workerCount);
    void PrintSummary();
    int ExitStatus() const;

private:
    void Work();
    std::optional<std::string> Exchange(const TFileResult* finished) override;
    void Report(const TFileResult& result);
    void Count(const TFileResult& result);
    void PrintLine(const TFileResult& result);
    void ClearProgress();
    void ShowProgress();

    TCommandContext& fContext;
    const std::vector<std::string>& fFiles;
    const bool fCreateBackup;
    const TEffort fEffort;
    const bool fJson;
    const std::atomic<bool>& fStopRequested;
    const bool fShowProgress;
    const size_t fListingProblems;

    // Guarded by fMutex.
    std::mutex fMutex;
    size_t fNext = 0;
    size_t fDone = 0;
    size_t fSkipped = 0;
    size_t fFailed = 0;
    int64_t fBytesBefore = 0;
    int64_t fBytesAfter = 0;
};

void TCompressRun::Execute(uint32_t workerCount) {
    std::vector<std::thread> workers;
    for (uint32_t i = 0; i < workerCount; ++i)
        workers.emplace_back(&TCompressRun::Work, this);
    for (std::thread& worker : workers)
        worker.join();
    std::lock_guard lock(fMutex);
    ClearProgress();
}

// One worker: its own job, image object and nine buffers for the whole run.
void TCompressRun::Work() {
    TCompressJob job(fStopRequested);
    job.FCreateBackup = fCreateBackup;
    job.FEffort = fEffort;
    RunWorker(*this, job);
}

// A file stopped part-way is left as it was and gets no line.
std::optional<std::string> TCompressRun::Exchange(const TFileResult* finished) {
    if (finished && finished->Outcome != coInterrupted)
        Report(*finished);
    std::lock_guard lock(fMutex);
    if (fStopRequested.load() || fNext >= fFiles.size())
        return std::nullopt;
    return fFiles[fNext++];
}

void TCompressRun::Report(const TFileResult& result) {
    std::lock_guard lock(fMutex);
    ClearProgress();
    Count(result);
    if (fJson)
        fContext.Out << JsonLine(result) << std::endl;
    else
        PrintLine(result);
    ShowProgress();
}

void TCompressRun::Count(const TFileResult& result) {
    if (result.Outcome == coFailed) {
        ++fFailed;
        return;
    }
    ++(result.Outcome == coDone ? fDone : fSkipped);
    fBytesBefore += result.OldSize;
    fBytesAfter += result.NewSize;
}

void TCompressRun::PrintLine(const TFileResult& result) {
    if (result.Outcome == coFailed)
        fContext.Err << result.Path << ": " << result.Error << std::endl;
    else
        fContext.Out << result.Path << ": "
                     << (result.Outcome == coDone ? SavingText(result.OldSize, result.NewSize)
                                                  : "Skipped")
                     << std::endl;
    if (!result.Warning.empty())
        fContext.Err << result.Path << ": " << result.Warning << std::endl;
}

void TCompressRun::ClearProgress() {
    if (fShowProgress)
        fContext.Err << "\r\033[K" << std::flush;
}

void TCompressRun::ShowProgress() {
    if (fShowProgress)
        fContext.Err << (fDone + fSkipped + fFailed) << " of " << fFiles.size() << " files, "
                     << (fBytesBefore - fBytesAfter) << " bytes saved" << std::flush;
}

void TCompressRun::PrintSummary() {
    std::lock_guard lock(fMutex);
    fContext.Out << "Files: " << fDone << " done, " << fSkipped << " skipped, " << fFailed
                 << " failed";
    const size_t finishedFiles = fDone + fSkipped + fFailed - fListingProblems;
    if (fStopRequested.load())
        fContext.Out << ", " << (fFiles.size() - finishedFiles) << " left untouched (stopped)";
    fContext.Out << "\nBytes: " << fBytesBefore << " before, " << fBytesAfter << " after, "
                 << (fBytesBefore - fBytesAfter) << " saved" << std::endl;
}

int TCompressRun::ExitStatus() const {
    if (fStopRequested.load())
        return esInterrupted;
    return fFailed > 0 ? esFailed : esOk;
}

uint32_t WorkerCount(const TCompressOptions& options, size_t fileCount) {
    const uint32_t wanted = options.Jobs > 0 ? static_cast<uint32_t>(options.Jobs)
                                             : std::min(ProcessorCount(), MaxDefaultWorkers);
    return static_cast<uint32_t>(std::min<size_t>(wanted, fileCount));
}

int RunCompress(TCommandContext& context) {
    TCompressOptions options;
    const std::string problem = ParseCompressOptions(context.Args, options);
    if (!problem.empty())
        return UsageError(context, CompressCommand, problem);
    if (options.ListFile) {
        const std::vector<std::string> listed =
            ReadPathList(*options.ListFile, options.NulSeparated);
        options.Paths.insert(options.Paths.end(), listed.begin(), listed.end());
    }
    TInterruptFlag interrupt;
    const TFileList list = CollectPngFiles(options.Paths);
    TCompressRun run(context, list, options, interrupt.StopRequested());
    run.Execute(WorkerCount(options, list.Files.size()));
    if (!options.Json)
        run.PrintSummary();
    return run.ExitStatus();
}

} // namespace

const TCommand CompressCommand = {"compress", "make PNG files smaller, in place", CompressHelp,
                                  RunCompress};
