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
    "  --preserve   keep each replaced file's modification and access times\n"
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
    bool PreserveTimes = false;
    int Jobs = 0; // 0: one per processor
    TEffort Effort = TEffort::efStandard;
    std::optional<std::string> ListFile;
    bool NulSeparated = false;
    bool Json = false;
    std::vector<std::string> Paths;
};

// Parses the arguments; returns the problem, empty when there is none.
std::string ParseCompressOptions(const std::vector<std::string>& Args, TCompressOptions& Options) {
    TArgumentReader reader(Args);
    while (const std::optional<std::string> option = reader.NextOption()) {
        if (*option == "--no-backup") {
            Options.CreateBackup = false;
        } else if (*option == "--preserve") {
            Options.PreserveTimes = true;
        } else if (*option == "--jobs") {
            const std::optional<std::string> value = reader.OptionValue();
            const std::optional<int> jobs =
                value ? ParseBoundedInteger(*value, 1, MaxJobs) : std::nullopt;
            if (!jobs)
                return "--jobs takes a number from 1 to " + std::to_string(MaxJobs);
            Options.Jobs = *jobs;
        } else if (*option == "--effort") {
            const std::optional<std::string> value = reader.OptionValue();
            const std::optional<TEffort> effort = value ? ParseEffort(*value) : std::nullopt;
            if (!effort)
                return "--effort takes standard, strong or max";
            Options.Effort = *effort;
        } else if (*option == "--files-from") {
            Options.ListFile = reader.OptionValue();
            if (!Options.ListFile)
                return "--files-from takes a file name, or - for standard input";
        } else if (*option == "-0") {
            Options.NulSeparated = true;
        } else if (*option == "--json") {
            Options.Json = true;
        } else {
            return "unknown option '" + *option + "'";
        }
    }
    Options.Paths = reader.Operands();
    if (Options.NulSeparated && !Options.ListFile)
        return "-0 needs --files-from";
    return Options.Paths.empty() && !Options.ListFile ? "no PATH given" : "";
}

std::string SavingText(int64_t OldSize, int64_t NewSize) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f",
                  OldSize > 0 ? 100.0 * double(OldSize - NewSize) / double(OldSize) : 0.0);
    return std::to_string(OldSize) + " -> " + std::to_string(NewSize) + " bytes, " + percent +
           "% saved";
}

const char* OutcomeName(TCompressOutcome Outcome) {
    return Outcome == coDone ? "done" : Outcome == coSkipped ? "skipped" : "failed";
}

std::string JsonLine(const TFileResult& Result) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", Result.Seconds);
    return "{\"path\":" + JsonString(Result.Path) + ",\"outcome\":\"" +
           OutcomeName(Result.Outcome) + "\",\"old_size\":" + std::to_string(Result.OldSize) +
           ",\"new_size\":" + std::to_string(Result.NewSize) + ",\"seconds\":" + seconds +
           ",\"error\":" + (Result.Outcome == coFailed ? JsonString(Result.Error) : "null") +
           ",\"warning\":" + (Result.Warning.empty() ? "null" : JsonString(Result.Warning)) + "}";
}

// The files of one run, handed to the workers in order, and the totals.
class TCompressRun : public TWorkSource {
public:
    TCompressRun(TCommandContext& Context, const TFileList& List, const TCompressOptions& Options,
                 const std::atomic<bool>& StopRequested)
        : FContext(Context), FFiles(List.Files), FCreateBackup(Options.CreateBackup),
          FPreserveTimes(Options.PreserveTimes), FEffort(Options.Effort), FJson(Options.Json),
          FStopRequested(StopRequested), FShowProgress(::isatty(STDERR_FILENO) == 1),
          FListingProblems(List.Problems.size()) {
        for (const TListingProblem& problem : List.Problems)
            Report({problem.Path, coFailed, 0, 0, 0, problem.Message, ""});
    }

    void Execute(uint32_t WorkerCount);
    void PrintSummary();
    int ExitStatus() const;

private:
    void Work();
    std::optional<std::string> Exchange(const TFileResult* Finished) override;
    void Report(const TFileResult& Result);
    void Count(const TFileResult& Result);
    void PrintLine(const TFileResult& Result);
    void ClearProgress();
    void ShowProgress();

    TCommandContext& FContext;
    const std::vector<std::string>& FFiles;
    const bool FCreateBackup;
    const bool FPreserveTimes;
    const TEffort FEffort;
    const bool FJson;
    const std::atomic<bool>& FStopRequested;
    const bool FShowProgress;
    const size_t FListingProblems;

    // Guarded by fMutex.
    std::mutex FMutex;
    size_t FNext = 0;
    size_t FDone = 0;
    size_t FSkipped = 0;
    size_t FFailed = 0;
    int64_t FBytesBefore = 0;
    int64_t FBytesAfter = 0;
};

void TCompressRun::Execute(uint32_t WorkerCount) {
    std::vector<std::thread> workers;
    for (uint32_t i = 0; i < WorkerCount; ++i)
        workers.emplace_back(&TCompressRun::Work, this);
    for (std::thread& worker : workers)
        worker.join();
    std::lock_guard lock(FMutex);
    ClearProgress();
}

// One worker: its own job, image object and nine buffers for the whole run.
void TCompressRun::Work() {
    TCompressJob job(FStopRequested);
    job.FCreateBackup = FCreateBackup;
    job.FPreserveTimes = FPreserveTimes;
    job.FEffort = FEffort;
    RunWorker(*this, job);
}

// A file stopped part-way is left as it was and gets no line.
std::optional<std::string> TCompressRun::Exchange(const TFileResult* Finished) {
    if (Finished && Finished->Outcome != coInterrupted)
        Report(*Finished);
    std::lock_guard lock(FMutex);
    if (FStopRequested.load() || FNext >= FFiles.size())
        return std::nullopt;
    return FFiles[FNext++];
}

void TCompressRun::Report(const TFileResult& Result) {
    std::lock_guard lock(FMutex);
    ClearProgress();
    Count(Result);
    if (FJson)
        FContext.Out << JsonLine(Result) << std::endl;
    else
        PrintLine(Result);
    ShowProgress();
}

void TCompressRun::Count(const TFileResult& Result) {
    if (Result.Outcome == coFailed) {
        ++FFailed;
        return;
    }
    ++(Result.Outcome == coDone ? FDone : FSkipped);
    FBytesBefore += Result.OldSize;
    FBytesAfter += Result.NewSize;
}

void TCompressRun::PrintLine(const TFileResult& Result) {
    if (Result.Outcome == coFailed)
        FContext.Err << Result.Path << ": " << Result.Error << std::endl;
    else
        FContext.Out << Result.Path << ": "
                     << (Result.Outcome == coDone ? SavingText(Result.OldSize, Result.NewSize)
                                                  : "Skipped")
                     << std::endl;
    if (!Result.Warning.empty())
        FContext.Err << Result.Path << ": " << Result.Warning << std::endl;
}

void TCompressRun::ClearProgress() {
    if (FShowProgress)
        FContext.Err << "\r\033[K" << std::flush;
}

void TCompressRun::ShowProgress() {
    if (FShowProgress)
        FContext.Err << (FDone + FSkipped + FFailed) << " of " << FFiles.size() << " files, "
                     << (FBytesBefore - FBytesAfter) << " bytes saved" << std::flush;
}

void TCompressRun::PrintSummary() {
    std::lock_guard lock(FMutex);
    FContext.Out << "Files: " << FDone << " done, " << FSkipped << " skipped, " << FFailed
                 << " failed";
    const size_t finishedFiles = FDone + FSkipped + FFailed - FListingProblems;
    if (FStopRequested.load())
        FContext.Out << ", " << (FFiles.size() - finishedFiles) << " left untouched (stopped)";
    FContext.Out << "\nBytes: " << FBytesBefore << " before, " << FBytesAfter << " after, "
                 << (FBytesBefore - FBytesAfter) << " saved" << std::endl;
}

int TCompressRun::ExitStatus() const {
    if (FStopRequested.load())
        return esInterrupted;
    return FFailed > 0 ? esFailed : esOk;
}

uint32_t WorkerCount(const TCompressOptions& Options, size_t FileCount) {
    const uint32_t wanted = Options.Jobs > 0 ? static_cast<uint32_t>(Options.Jobs)
                                             : std::min(ProcessorCount(), MaxDefaultWorkers);
    return static_cast<uint32_t>(std::min<size_t>(wanted, FileCount));
}

int RunCompress(TCommandContext& Context) {
    TCompressOptions options;
    const std::string problem = ParseCompressOptions(Context.Args, options);
    if (!problem.empty())
        return UsageError(Context, CompressCommand, problem);
    if (options.ListFile) {
        const std::vector<std::string> listed =
            ReadPathList(*options.ListFile, options.NulSeparated);
        options.Paths.insert(options.Paths.end(), listed.begin(), listed.end());
    }
    TInterruptFlag interrupt;
    const TFileList list = CollectPngFiles(options.Paths);
    TCompressRun run(Context, list, options, interrupt.StopRequested());
    run.Execute(WorkerCount(options, list.Files.size()));
    if (!options.Json)
        run.PrintSummary();
    return run.ExitStatus();
}

} // namespace

const TCommand CompressCommand = {"compress", "make PNG files smaller, in place", CompressHelp,
                                  RunCompress};
