// tindrel-cli compress: the run over the listed files, its lines, JSON and summary.
#include "cli_command.h"
#include "cli_file_list.h"
#include "cli_interrupt.h"
#include "cli_json.h"
#include "cli_options.h"
#include "cli_out_dir.h"
#include "cli_progress.h"
#include "compress_run.h"
#include "file_ops.h"
#include "png_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <thread>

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
    "  --dry-run    compress every file in memory and report it, but write\n"
    "               nothing: no file, backup or temporary file is made\n"
    "  --out-dir DIR\n"
    "               write the results under DIR and leave the files as they\n"
    "               are; files not made smaller are copied unchanged, so DIR\n"
    "               holds every picture. A FILE goes to DIR/NAME, a file\n"
    "               below a FOLDER to DIR/FOLDERNAME/its path below FOLDER,\n"
    "               a path from --files-from to DIR/that path, which must be\n"
    "               relative and stay below the current folder. Outputs keep\n"
    "               the file's mode; a second run replaces them; no backups.\n"
    "               Two files placed on one output, or an output that is one\n"
    "               of the files, refuse the run before anything is written.\n"
    "               Files inside DIR found below a FOLDER are left out: they\n"
    "               are earlier outputs\n"
    "  --preserve   keep each replaced file's modification and access times;\n"
    "               with --out-dir, give each output the times of its file\n"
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
    "  --quiet      print only failures, warnings and the summary\n"
    "  --json       instead of the lines below, one JSON object a line for\n"
    "               each file as it finishes, with these members:\n"
    "                 path      the file's path\n"
    "                 outcome   \"done\", \"skipped\" or \"failed\"\n"
    "                 old_size  bytes before (0 when unknown)\n"
    "                 new_size  bytes after; old_size unless done\n"
    "                 seconds   time spent on the file\n"
    "                 error     why the file failed, or null\n"
    "                 warning   what to know of a file done or skipped, or\n"
    "                           null: see below\n"
    "                 dry_run   true, only in a dry run\n"
    "               A byte of a path that is not UTF-8 is written as \\udc80\n"
    "               to \\udcff, 0xdc00 plus the byte.\n"
    "\n"
    "One line per file as it finishes, then a summary. A warning on standard\n"
    "error comes with a file done whose folder could not be synced, whose\n"
    "extended attributes could not all be kept or that has other hard links\n"
    "(they keep the old content), and with a file skipped because another run\n"
    "is compressing it or because it is a symbolic link found in a folder.\n"
    "Only regular files are read: a pipe or device fails at once. Owner, group,\n"
    "mode, extended attributes and access control list are kept; a file whose\n"
    "owner or group this user may not give the new file fails unchanged.\n"
    "When standard error is a terminal and --json and --quiet are not given, a\n"
    "status line there shows the files finished, the bytes saved and, once the\n"
    "pace is known, the time left.\n"
    "Ctrl-C stops: files in progress are left as they were; they and the files\n"
    "not begun have no line.\n"
    "Exit status: 0 all files done or skipped, 1 a file failed, 2 usage error\n"
    "or files that --out-dir cannot place, 130 stopped.\n";

constexpr int MaxJobs = 256;
constexpr uint32_t MaxDefaultWorkers = 64;

struct TCompressOptions {
    bool CreateBackup = true;
    bool PreserveTimes = false;
    bool DryRun = false;
    std::optional<std::string> OutDir;
    bool Quiet = false;
    int Jobs = 0; // 0: one per processor
    TEffort Effort = TEffort::efStandard;
    std::optional<std::string> ListFile;
    bool NulSeparated = false;
    bool Json = false;
    // The operands, then the paths the list names.
    std::vector<std::string> Paths;
    size_t FirstListed = 0;
};

// Reads the option's value; false when it is missing or empty.
bool TakeValue(TArgumentReader& Reader, std::optional<std::string>& Value) {
    Value = Reader.OptionValue();
    return Value && !Value->empty();
}

// Parses the arguments; returns the problem, empty when there is none.
std::string ParseCompressOptions(const std::vector<std::string>& Args, TCompressOptions& Options) {
    TArgumentReader reader(Args);
    while (const std::optional<std::string> option = reader.NextOption()) {
        if (*option == "--no-backup") {
            Options.CreateBackup = false;
        } else if (*option == "--preserve") {
            Options.PreserveTimes = true;
        } else if (*option == "--dry-run") {
            Options.DryRun = true;
        } else if (*option == "--out-dir") {
            if (!TakeValue(reader, Options.OutDir))
                return "--out-dir takes a folder";
        } else if (*option == "--quiet") {
            Options.Quiet = true;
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
            if (!TakeValue(reader, Options.ListFile))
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
    Options.FirstListed = Options.Paths.size();
    if (Options.NulSeparated && !Options.ListFile)
        return "-0 needs --files-from";
    if (Options.Quiet && Options.Json)
        return "--quiet and --json do not go together";
    return Options.Paths.empty() && !Options.ListFile ? "no PATH given" : "";
}

// Where the results of a run go.
TJobOutput OutputOf(const TCompressOptions& Options) {
    if (Options.DryRun)
        return TJobOutput::joDryRun;
    return Options.OutDir ? TJobOutput::joOutputFile : TJobOutput::joReplace;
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

std::string JsonLine(const TFileResult& Result, bool DryRun) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", Result.Seconds);
    return "{\"path\":" + JsonString(Result.Path) + ",\"outcome\":\"" +
           OutcomeName(Result.Outcome) + "\",\"old_size\":" + std::to_string(Result.OldSize) +
           ",\"new_size\":" + std::to_string(Result.NewSize) + ",\"seconds\":" + seconds +
           ",\"error\":" + (Result.Outcome == coFailed ? JsonString(Result.Error) : "null") +
           ",\"warning\":" + (Result.Warning.empty() ? "null" : JsonString(Result.Warning)) +
           (DryRun ? ",\"dry_run\":true}" : "}");
}

// The files of one run, handed to the workers in order, and the totals.
class TCompressRun : public TWorkSource {
public:
    TCompressRun(TCommandContext& Context, const TFileList& List, const TOutputPlan& Plan,
                 const TCompressOptions& Options, const std::atomic<bool>& StopRequested)
        : FContext(Context), FFiles(List.Files), FPlan(Plan), FOptions(Options),
          FStopRequested(StopRequested),
          FProgressLine(Context.Err, StandardErrorIsTerminal() && !Options.Json && !Options.Quiet) {
        FFigures.Total = FFiles.size();
        FFigures.DryRun = Options.DryRun;
        for (const TListingProblem& problem : List.Problems)
            Report({problem.Path, coFailed, 0, 0, 0, problem.Message, ""}, false);
        for (const TListingProblem& link : List.Links)
            Report({link.Path, coSkipped, 0, 0, 0, "", link.Message}, false);
    }

    void Execute(uint32_t WorkerCount);
    void PrintSummary();
    int ExitStatus() const;

private:
    void Work();
    // Redraws the status line while workers run, so that its time left moves on.
    void DrawUntilWorkersEnd();
    std::optional<std::string> Exchange(const TFileResult* Finished) override;
    // A result, of a file of the list or of a path that named none.
    void Report(const TFileResult& Result, bool OfListedFile);
    void Count(const TFileResult& Result);
    void PrintLine(const TFileResult& Result);
    TProgress Progress() const;

    TCommandContext& FContext;
    const std::vector<std::string>& FFiles;
    const TOutputPlan& FPlan;
    const TCompressOptions& FOptions;
    const std::atomic<bool>& FStopRequested;
    TProgressLine FProgressLine;
    const std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();

    // Guarded by FMutex. The figures count the files of the list finished,
    // and the bytes of those done or skipped.
    std::mutex FMutex;
    std::condition_variable FWorkerEnded;
    uint32_t FWorkersRunning = 0;
    size_t FNext = 0;
    TProgress FFigures;
    size_t FDone = 0;
    size_t FSkipped = 0;
    size_t FFailed = 0;
};

void TCompressRun::Execute(uint32_t WorkerCount) {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(FMutex);
        FWorkersRunning = WorkerCount;
        FFigures.Workers = WorkerCount;
        FProgressLine.Draw(Progress());
    }
    for (uint32_t i = 0; i < WorkerCount; ++i)
        workers.emplace_back(&TCompressRun::Work, this);
    DrawUntilWorkersEnd();
    for (std::thread& worker : workers)
        worker.join();
    std::lock_guard lock(FMutex);
    FProgressLine.Clear();
}

void TCompressRun::DrawUntilWorkersEnd() {
    constexpr auto RedrawInterval = std::chrono::seconds(1);
    std::unique_lock lock(FMutex);
    while (FWorkersRunning > 0)
        if (!FWorkerEnded.wait_for(lock, RedrawInterval, [this] { return FWorkersRunning == 0; }))
            FProgressLine.Draw(Progress());
}

// One worker: its own job, image object and nine buffers for the whole run.
void TCompressRun::Work() {
    TCompressJob job(FStopRequested);
    job.FCreateBackup = FOptions.CreateBackup;
    job.FPreserveTimes = FOptions.PreserveTimes;
    job.FEffort = FOptions.Effort;
    job.FOutput = OutputOf(FOptions);
    // The plan is complete before any worker starts and only read meanwhile.
    job.FOutputFileOf = [this](const std::string& FileName) { return FPlan.Outputs.at(FileName); };
    RunWorker(*this, job);
    std::lock_guard lock(FMutex);
    --FWorkersRunning;
    FWorkerEnded.notify_all();
}

// A file stopped part-way is left as it was and gets no line.
std::optional<std::string> TCompressRun::Exchange(const TFileResult* Finished) {
    if (Finished && Finished->Outcome != coInterrupted)
        Report(*Finished, true);
    std::lock_guard lock(FMutex);
    if (FStopRequested.load() || FNext >= FFiles.size())
        return std::nullopt;
    return FFiles[FNext++];
}

void TCompressRun::Report(const TFileResult& Result, bool OfListedFile) {
    std::lock_guard lock(FMutex);
    FProgressLine.Clear();
    FFigures.Finished += OfListedFile ? 1 : 0;
    Count(Result);
    if (FOptions.Json)
        FContext.Out << JsonLine(Result, FOptions.DryRun) << std::endl;
    else
        PrintLine(Result);
    FProgressLine.Draw(Progress());
}

void TCompressRun::Count(const TFileResult& Result) {
    if (Result.Outcome == coFailed) {
        ++FFailed;
        return;
    }
    ++(Result.Outcome == coDone ? FDone : FSkipped);
    FFigures.BytesBefore += Result.OldSize;
    FFigures.BytesAfter += Result.NewSize;
}

void TCompressRun::PrintLine(const TFileResult& Result) {
    if (Result.Outcome == coFailed)
        FContext.Err << Result.Path << ": " << Result.Error << std::endl;
    else if (!FOptions.Quiet)
        FContext.Out << Result.Path << ": "
                     << (Result.Outcome == coDone ? SavingText(Result.OldSize, Result.NewSize)
                                                  : "Skipped")
                     << std::endl;
    if (!Result.Warning.empty())
        FContext.Err << Result.Path << ": " << Result.Warning << std::endl;
}

TProgress TCompressRun::Progress() const {
    TProgress progress = FFigures;
    progress.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    return progress;
}

void TCompressRun::PrintSummary() {
    std::lock_guard lock(FMutex);
    FContext.Out << "Files: " << FDone << " done, " << FSkipped << " skipped, " << FFailed
                 << " failed";
    if (FStopRequested.load())
        FContext.Out << ", " << (FFigures.Total - FFigures.Finished) << " left untouched (stopped)";
    FContext.Out << "\nBytes: " << FFigures.BytesBefore << " before, " << FFigures.BytesAfter
                 << " after, " << (FFigures.BytesBefore - FFigures.BytesAfter) << " saved\n";
    if (FOptions.DryRun)
        FContext.Out << "Dry run: no file was written or changed.\n";
    FContext.Out << std::flush;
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

// Files that --out-dir cannot place stop the run before anything is written.
int RefusePlan(TCommandContext& Context, const TOutputPlan& Plan) {
    for (const std::string& problem : Plan.Problems)
        Context.Err << "tindrel-cli compress: " << problem << "\n";
    Context.Err << "tindrel-cli compress: nothing was written\n";
    return esUsage;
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
    const TFileList collected = CollectPngFiles(options.Paths);
    const TFileList list = options.OutDir
                               ? WithoutEarlierOutputs(*options.OutDir, collected, options.Paths)
                               : collected;
    const TOutputPlan plan =
        options.OutDir ? PlanOutputs(*options.OutDir, list, options.Paths, options.FirstListed)
                       : TOutputPlan();
    if (!plan.Problems.empty())
        return RefusePlan(Context, plan);
    TCompressRun run(Context, list, plan, options, interrupt.StopRequested());
    run.Execute(WorkerCount(options, list.Files.size()));
    if (!options.Json)
        run.PrintSummary();
    return run.ExitStatus();
}

} // namespace

const TCommand CompressCommand = {"compress", "make PNG files smaller, in place or into a folder",
                                  CompressHelp, RunCompress};
