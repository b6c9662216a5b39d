// tindrel-cli compress: the run over the listed files, its lines, JSON and summary.
#include "cli_command.h"
#include "cli_file_list.h"
#include "cli_interrupt.h"
#include "cli_json.h"
#include "cli_options.h"
#include "cli_out_dir.h"
#include "cli_progress.h"
#include "cli_streams.h"
#include "compress_run.h"
#include "file_ops.h"
#include "png_files.h"
#include "processors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

const char* const CompressHelp =
    "Usage: tindrel-cli compress [OPTIONS] PATH...\n"
    "       tindrel-cli compress [OPTIONS] --files-from LIST [-0] [PATH...]\n"
    "       tindrel-cli compress [OPTIONS] --out OUTPUT FILE\n"
    "       tindrel-cli compress [OPTIONS] - < IN.png > OUT.png\n"
    "\n"
    "Compresses every file named and every file below a named folder whose\n"
    "extension is .png (in any letter case); a file named is taken whatever\n"
    "its name, when its bytes are a PNG file. Each file is encoded at the\n"
    "effort chosen (strong by default) and replaced by the smallest encoding\n"
    "when that is smaller than the file; otherwise it is skipped. The picture\n"
    "stays the same.\n"
    "A PATH of - reads a PNG file from standard input and writes the result to\n"
    "standard output (never a terminal), or to --out; the lines and summary\n"
    "then go to standard error; a picture standard output does not take fails\n"
    "its file.\n"
    "\n"
    "Options:\n"
    "  --no-backup  do not keep the old file as NAME.png.bak (NAME.bak for a\n"
    "               name not ending in .png); where that holds another\n"
    "               picture, it stays and the old file goes to NAME.png.1.bak,\n"
    "               NAME.png.2.bak ..., which the line names\n"
    "  -n, --dry-run\n"
    "               compress every file in memory and report it, but write\n"
    "               nothing: no file, backup or temporary file is made\n"
    "  --out OUTPUT\n"
    "               write the result for the one FILE to OUTPUT and leave FILE\n"
    "               as it is; FILE itself when it cannot be made smaller. -\n"
    "               writes standard output. A pipe, character device or socket\n"
    "               is written into, a link's target replaced; a folder or\n"
    "               block device is refused\n"
    "  --out-dir DIR\n"
    "               write the results under DIR and leave the files as they\n"
    "               are; files not made smaller are copied unchanged, so DIR\n"
    "               holds every picture. A FILE goes to DIR/NAME, a file\n"
    "               below a FOLDER to DIR/FOLDERNAME/its path below FOLDER,\n"
    "               and below FOLDER/, . or .. to DIR/its path below it (as\n"
    "               rsync places them); a path from --files-from to DIR/that\n"
    "               path, which must be relative and stay below the current\n"
    "               folder. Outputs keep the file's mode; a second run\n"
    "               replaces them; no backups. Refused before anything is\n"
    "               written: DIR a file, a FOLDER that is DIR or inside it,\n"
    "               two files placed on one output, an output that is one of\n"
    "               the files, and a file a FOLDER's walk finds inside DIR\n"
    "               that is no output of the other files (those that are, the\n"
    "               outputs of an earlier run, are left out)\n"
    "  -p, --preserve\n"
    "               keep each replaced file's modification and access times;\n"
    "               with --out-dir or --out, give each output the times of\n"
    "               its file\n"
    "  -j, --jobs N compress N files at once (1 to 256); by default one per\n"
    "               processor, at most 64\n"
    "  --effort E   strong (the default): deflate levels 1 to 9, smaller\n"
    "               pixel formats that keep every pixel, every row filter and a\n"
    "               stronger deflate; standard: deflate levels 1 to 9 only;\n"
    "               max: strong, then the slowest and strongest deflate\n"
    "  --strip LEVEL\n"
    "               also remove what only software reads; nothing a viewer\n"
    "               shows changes. safe: texts, times, the Exif data (camera,\n"
    "               position) but its orientation, and other notes; chunks of\n"
    "               colour, transparency, pixel size and animation, and those\n"
    "               unknown here, stay. all: also background colour,\n"
    "               significant bits, stereo, offset and calibration chunks,\n"
    "               the pixel size unless the pixels are not square, and\n"
    "               unknown chunks: only what the pixels, their colours, the\n"
    "               animation and the orientation need stays. The file's own\n"
    "               image data, unchanged, competes with the encodings\n"
    "  --clean-alpha\n"
    "               set the colour under fully transparent pixels to what\n"
    "               deflates smallest; alpha and every other pixel stay. Some\n"
    "               programs read that colour, so it is kept by default\n"
    "  --files-from LIST\n"
    "               also take the paths listed in the file LIST, one a line;\n"
    "               - reads them from standard input. Files begin as their\n"
    "               names arrive; --out-dir reads the whole list first\n"
    "  -0, --null   the names in LIST each end with a NUL, not a line end, as\n"
    "               find -print0 writes them\n"
    "  -q, --quiet  print only failures and warnings, and the summary after a\n"
    "               failure or a stop: nothing when all went well\n"
    "  --json       instead of the lines below, one JSON object a line for\n"
    "               each file as it finishes, with these members:\n"
    "                 path      the file's path (- for standard input)\n"
    "                 outcome   \"done\", \"skipped\" or \"failed\"\n"
    "                 output    the file that holds the picture now: the path,\n"
    "                           the file under --out-dir, --out's OUTPUT;\n"
    "                           null for a failure, a dry run or what a walk\n"
    "                           left alone\n"
    "                 reason    why a file was skipped, or null:\n"
    "                           \"not smaller\" no encoding was smaller\n"
    "                           \"busy\" another run is compressing it\n"
    "                           \"link\" a symbolic link met in a folder\n"
    "                           \"not a regular file\" a pipe, socket or\n"
    "                           device met in a folder\n"
    "                           \"read-only\" the user may not write it\n"
    "                 old_size  bytes before, or null when unknown or not\n"
    "                           measured (skipped, but not as not smaller)\n"
    "                 new_size  bytes after; old_size unless done\n"
    "                 seconds   time spent on the file\n"
    "                 error     why the file failed, or null\n"
    "                 warning   what to know of a file done or skipped, or\n"
    "                           null: see below\n"
    "                 dry_run   true, only in a dry run\n"
    "               and last one line {\"summary\":{...}} with the totals:\n"
    "               done, skipped, failed, untouched (files not begun after a\n"
    "               stop), old_size, new_size and saved (bytes of the files\n"
    "               done or skipped as not smaller), seconds, stopped, dry_run.\n"
    "               A byte of a path that is not UTF-8 is written as \\udc80\n"
    "               to \\udcff, 0xdc00 plus the byte.\n"
    "  -h, --help   show this help and end\n"
    "  -V, --version\n"
    "               show the version number and end\n"
    "Options may stand before, between or after the paths; a value follows\n"
    "its option or an = after it (--jobs 4, --jobs=4, -j4); -- ends the\n"
    "options, so that a path may begin with -.\n"
    "\n"
    "One line per file as it finishes, then a summary. A warning on standard\n"
    "error comes with a file done whose folder could not be synced, whose\n"
    "extended attributes could not all be kept or that has other hard links\n"
    "(they keep the old content), and with a file skipped because another run\n"
    "is compressing it or because it is a symbolic link, or a pipe, socket or\n"
    "device, found in a folder (a link to a folder whatever its name).\n"
    "A file the user may not write (for root: no write bit for anyone) is\n"
    "skipped as read-only, also in a dry run.\n"
    "Only regular files are read: a pipe or device named fails at once. Owner, group,\n"
    "mode, extended attributes and access control list are kept; a file whose\n"
    "owner or group this user may not give the new file fails unchanged.\n"
    "When standard error is a terminal (not TERM=dumb), standard output is not\n"
    "a pipe, and\n"
    "--json and --quiet are not given, a status line there shows the files\n"
    "finished, the bytes saved and, once the pace is known, the time left.\n"
    "Ctrl-C or SIGTERM stops: files in progress are left as they were; they and\n"
    "the files not begun have no line, and the summary is written.\n"
    "Exit status: 0 all files done or skipped, 1 a file failed or standard\n"
    "output could not be written, 2 usage error or files that --out-dir or\n"
    "--out cannot place, 130 stopped by Ctrl-C, 143 stopped by SIGTERM.\n";

const TKnownOption CompressOptions[] = {
    {"--no-backup", 0, false},   {"--preserve", 'p', false}, {"--dry-run", 'n', false},
    {"--out-dir", 0, true},      {"--out", 0, true},         {"--quiet", 'q', false},
    {"--jobs", 'j', true},       {"--effort", 0, true},      {"--files-from", 0, true},
    {"--null", '0', false},      {"--json", 0, false},       {"--strip", 0, true},
    {"--clean-alpha", 0, false},
};

constexpr int MaxJobs = 256;

struct TCompressOptions {
    bool CreateBackup = true;
    bool PreserveTimes = false;
    bool DryRun = false;
    std::optional<std::string> OutDir;
    std::optional<std::string> Out;
    bool Quiet = false;
    int Jobs = 0; // 0: one per processor
    // Strong saves many times the bytes of the nine levels in about their time.
    TEffort Effort = TEffort::efStrong;
    TSavings Savings;
    std::optional<std::string> ListFile;
    bool NulSeparated = false;
    bool Json = false;
    // The operands, then the paths the list names.
    std::vector<std::string> Paths;
    size_t FirstListed = 0;

    // Whether the one PATH is "-", and whether the picture goes to standard
    // output: from "-" without --out, or --out -.
    bool ReadsStandardInput = false;
    bool WritesStandardOutput = false;
};

// Takes one option's value; returns the problem, empty when there is none.
std::string TakeOption(const TGivenOption& Option, TCompressOptions& Options) {
    const std::string& name = Option.Name;
    const std::string& value = Option.Value;
    if (name == "--no-backup") {
        Options.CreateBackup = false;
    } else if (name == "--preserve") {
        Options.PreserveTimes = true;
    } else if (name == "--dry-run") {
        Options.DryRun = true;
    } else if (name == "--out-dir" || name == "--out") {
        if (value.empty())
            return name == "--out" ? "--out takes a file name, or - for standard output"
                                   : "--out-dir takes a folder";
        (name == "--out" ? Options.Out : Options.OutDir) = value;
    } else if (name == "--quiet") {
        Options.Quiet = true;
    } else if (name == "--jobs") {
        const std::optional<int> jobs = ParseBoundedInteger(value, 1, MaxJobs);
        if (!jobs)
            return "--jobs takes a number from 1 to " + std::to_string(MaxJobs);
        Options.Jobs = *jobs;
    } else if (name == "--effort") {
        const std::optional<TEffort> effort = ParseEffort(value);
        if (!effort)
            return "--effort takes standard, strong or max";
        Options.Effort = *effort;
    } else if (name == "--strip") {
        const std::optional<TStripLevel> level = ParseStripLevel(value);
        if (!level)
            return "--strip takes safe or all";
        Options.Savings.Strip = *level;
    } else if (name == "--clean-alpha") {
        Options.Savings.CleanAlpha = true;
    } else if (name == "--files-from") {
        if (value.empty())
            return "--files-from takes a file name, or - for standard input";
        Options.ListFile = value;
    } else if (name == "--null") {
        Options.NulSeparated = true;
    } else if (name == "--json") {
        Options.Json = true;
    }
    return "";
}

// The problems of standard input or output as a stream of pictures.
std::string StreamProblem(const TCompressOptions& Options) {
    const bool namesStream =
        std::find(Options.Paths.begin(), Options.Paths.end(), StreamName) != Options.Paths.end();
    if (namesStream && !Options.ReadsStandardInput)
        return "- must be the only PATH";
    if (namesStream && Options.ListFile)
        return "- and --files-from do not go together";
    if (namesStream && Options.OutDir)
        return "- and --out-dir do not go together; use --out";
    if (!Options.WritesStandardOutput)
        return "";
    if (Options.Json)
        return "--json and a picture on standard output do not go together";
    if (StandardOutputIsTerminal())
        return "standard output is a terminal; redirect it to a file or a pipe, or use --out";
    return "";
}

// The problems of options that do not go together.
std::string CombinationProblem(const TCompressOptions& Options) {
    if (Options.NulSeparated && !Options.ListFile)
        return "-0 needs --files-from";
    if (Options.Quiet && Options.Json)
        return "--quiet and --json do not go together";
    if (Options.Paths.empty() && !Options.ListFile)
        return "no PATH given";
    if (Options.Out && Options.OutDir)
        return "--out and --out-dir do not go together";
    if (Options.Out && (Options.Paths.size() != 1 || Options.ListFile))
        return "--out takes exactly one FILE";
    return StreamProblem(Options);
}

// Takes the options' values and the operands; returns the problem, empty
// when there is none.
std::string ReadCompressOptions(const TParsedArguments& Arguments, TCompressOptions& Options) {
    for (const TGivenOption& option : Arguments.Options)
        if (const std::string problem = TakeOption(option, Options); !problem.empty())
            return problem;
    Options.Paths = Arguments.Operands;
    Options.FirstListed = Options.Paths.size();
    Options.ReadsStandardInput = Options.Paths.size() == 1 && Options.Paths[0] == StreamName;
    Options.WritesStandardOutput =
        Options.Out ? *Options.Out == StreamName : Options.ReadsStandardInput;
    return CombinationProblem(Options);
}

// Where the results of a run go.
// Where a run that writes puts its results.
TJobOutput WrittenOutputOf(const TCompressOptions& Options) {
    return Options.OutDir || Options.Out || Options.ReadsStandardInput ? TJobOutput::joOutputFile
                                                                       : TJobOutput::joReplace;
}

TJobOutput OutputOf(const TCompressOptions& Options) {
    return Options.DryRun ? TJobOutput::joDryRun : WrittenOutputOf(Options);
}

// The files that stand in for standard input and output on their way
// through the job; empty when the run has none.
struct TStreamFiles {
    std::string Input;
    std::string Output;
};

std::string SavingText(int64_t OldSize, int64_t NewSize) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f",
                  OldSize > 0 ? 100.0 * double(OldSize - NewSize) / double(OldSize) : 0.0);
    return std::to_string(OldSize) + " -> " + std::to_string(NewSize) + " bytes, " + percent +
           "% saved";
}

// The words of a reason to skip, as the JSON lines and the result line give them.
const char* SkipReasonName(TSkipReason Reason) {
    switch (Reason) {
    case srBusy:
        return "busy";
    case srLink:
        return "link";
    case srNotRegular:
        return "not a regular file";
    case srReadOnly:
        return "read-only";
    default:
        return "not smaller";
    }
}

// What became of a file done or skipped, as its line says it.
std::string ResultText(const TFileResult& Result) {
    if (Result.Outcome != coDone)
        return Result.Reason == srReadOnly
                   ? std::string("Skipped (") + SkipReasonName(srReadOnly) + ")"
                   : "Skipped";
    std::string text = SavingText(Result.OldSize, Result.NewSize);
    if (BackupUnderFreeName(Result))
        text += ", backup in " + Result.BackupName + ": " + BackupFileName(Result.Path) +
                " holds another picture";
    return text;
}

const char* OutcomeName(TCompressOutcome Outcome) {
    return Outcome == coDone ? "done" : Outcome == coSkipped ? "skipped" : "failed";
}

// The JSON reason of a skipped file, quoted; null for the others.
std::string JsonReason(const TFileResult& Result) {
    return Result.Outcome == coSkipped ? JsonString(SkipReasonName(Result.Reason)) : "null";
}

// The size of the file before the run; a failed file may not have told it,
// and a file skipped unread was not measured.
std::optional<int64_t> KnownOldSize(const TFileResult& Result) {
    if (Result.Outcome == coSkipped && !Result.SizesMeasured())
        return std::nullopt;
    if (Result.Outcome != coFailed || Result.OldSize > 0)
        return Result.OldSize;
    struct stat info {};
    if (::stat(Result.Path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_size;
    return std::nullopt;
}

std::string JsonNumber(std::optional<int64_t> Value) {
    return Value ? std::to_string(*Value) : "null";
}

std::string JsonSeconds(double Seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", Seconds);
    return text;
}

// The totals of a run, as its summary tells them: the figures of its status
// line, and the files by outcome.
struct TTotals {
    TProgress Figures;
    TRunTotals Files;
    bool Stopped = false;

    // The files of the list not begun, or left as they were by a stop.
    size_t Untouched() const { return Figures.Total - Figures.Finished; }
};

std::string JsonSummaryLine(const TTotals& Totals) {
    return "{\"summary\":{\"done\":" + std::to_string(Totals.Files.Done) +
           ",\"skipped\":" + std::to_string(Totals.Files.Skipped) +
           ",\"failed\":" + std::to_string(Totals.Files.Failed) +
           ",\"untouched\":" + std::to_string(Totals.Untouched()) +
           ",\"old_size\":" + std::to_string(Totals.Files.BytesBefore) +
           ",\"new_size\":" + std::to_string(Totals.Files.BytesAfter) +
           ",\"saved\":" + std::to_string(Totals.Files.Saved()) +
           ",\"seconds\":" + JsonSeconds(Totals.Figures.Seconds) +
           ",\"stopped\":" + (Totals.Stopped ? "true" : "false") +
           ",\"dry_run\":" + (Totals.Figures.DryRun ? "true" : "false") + "}}";
}

// A file met in a walk and left alone, as a skipped result.
TFileResult LeftAlone(const TListingProblem& Entry, TSkipReason Reason) {
    TFileResult result;
    result.Path = Entry.Path;
    result.Outcome = coSkipped;
    result.Reason = Reason;
    result.Warning = Entry.Message;
    return result;
}

// The files of one run, handed to the workers in order, and the totals. The
// list is either whole from the start, or grows while a list of paths is
// read and the first files are compressed already.
class TCompressRun : public TWorkSource {
public:
    TCompressRun(TCommandContext& Context, const TOutputPlan& Plan, const TStreamFiles& Streams,
                 const TCompressOptions& Options, const TInterruptFlag& Interrupt)
        : FContext(Context), FReport(Options.WritesStandardOutput ? Context.Err : Context.Out),
          FPlan(Plan), FStreams(Streams), FOptions(Options), FInterrupt(Interrupt),
          FStopRequested(Interrupt.StopRequested()),
          FProgressLine(Context.Err, StatusLineFits() && !Options.Json && !Options.Quiet) {
        FFigures.DryRun = Options.DryRun;
    }

    // Runs the workers over the list. With a reader, the paths it reads
    // join the collector's list as they arrive; otherwise the list is whole.
    void Execute(uint32_t WorkerCount, TFileList List, TPngFileCollector& Collector,
                 TPathReader* Reader);
    void PrintSummary();
    int ExitStatus() const;

private:
    void Work();
    // Adds files to the list, reports its problems, and wakes idle workers.
    void AddFiles(const TFileList& Added);
    // Reports what was left alone, and lets the workers end once the list is done.
    void CompleteList(const TFileList& Rest);
    // Takes the paths the reader gives into the list until it ends or a stop.
    void Feed(TPngFileCollector& Collector, TPathReader& Reader);
    // Redraws the status line while workers run, so that its time left moves on.
    void DrawUntilWorkersEnd();
    std::optional<std::string> Exchange(const TFileResult* Finished) override;
    // The picture of a run whose output is standard output goes there as
    // soon as its file is finished; a write that fails fails the file.
    void DeliverPicture(TFileResult& Result) const;
    // A result, of a file of the list or of a path that named none.
    void Report(const TFileResult& Result, bool OfListedFile);
    void PrintLine(const TFileResult& Result, const std::string& Path);
    std::string JsonLine(const TFileResult& Result, const std::string& Path) const;
    // The path as the user named it: "-" for standard input or output.
    std::string ShownPath(const std::string& Path) const;
    // The file that holds the picture after the run, or nothing.
    std::optional<std::string> OutputPath(const TFileResult& Result) const;
    TProgress Progress() const;
    TTotals Totals() const;

    TCommandContext& FContext;
    // Where the lines about files and the summary go: standard error when
    // standard output carries the picture.
    std::ostream& FReport;
    const TOutputPlan& FPlan;
    const TStreamFiles& FStreams;
    const TCompressOptions& FOptions;
    const TInterruptFlag& FInterrupt;
    const std::atomic<bool>& FStopRequested;
    TProgressLine FProgressLine;
    const std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();

    // Guarded by FMutex. The figures count the files of the list finished;
    // the totals every file reported, also those that named no file.
    std::mutex FMutex;
    std::condition_variable FWorkerEnded;
    std::condition_variable FListGrown;
    uint32_t FWorkersRunning = 0;
    std::vector<std::string> FFiles;
    bool FListComplete = false;
    bool FListFailed = false;
    size_t FNext = 0;
    TProgress FFigures;
    TRunTotals FTotals;
};

void TCompressRun::Execute(uint32_t WorkerCount, TFileList List, TPngFileCollector& Collector,
                           TPathReader* Reader) {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(FMutex);
        FWorkersRunning = WorkerCount;
        FFigures.Workers = WorkerCount;
    }
    AddFiles(List);
    for (uint32_t i = 0; i < WorkerCount; ++i)
        workers.emplace_back(&TCompressRun::Work, this);
    if (Reader)
        Feed(Collector, *Reader);
    CompleteList(Reader ? Collector.Finish() : List);
    DrawUntilWorkersEnd();
    for (std::thread& worker : workers)
        worker.join();
    std::lock_guard lock(FMutex);
    FProgressLine.Clear();
}

void TCompressRun::AddFiles(const TFileList& Added) {
    for (const TListingProblem& problem : Added.Problems) {
        TFileResult result;
        result.Path = problem.Path;
        result.Error = problem.Message;
        Report(result, false);
    }
    std::lock_guard lock(FMutex);
    FFiles.insert(FFiles.end(), Added.Files.begin(), Added.Files.end());
    FFigures.Total = FFiles.size();
    FProgressLine.Draw(Progress());
    FListGrown.notify_all();
}

void TCompressRun::CompleteList(const TFileList& Rest) {
    for (const TListingProblem& link : Rest.Links)
        Report(LeftAlone(link, srLink), false);
    for (const TListingProblem& other : Rest.Others)
        Report(LeftAlone(other, srNotRegular), false);
    std::lock_guard lock(FMutex);
    FListComplete = true;
    FListGrown.notify_all();
}

void TCompressRun::Feed(TPngFileCollector& Collector, TPathReader& Reader) {
    try {
        while (const std::optional<std::string> path = Reader.Next(FStopRequested))
            AddFiles(Collector.Add(*path));
    } catch (const std::exception& e) {
        std::lock_guard lock(FMutex);
        FProgressLine.Clear();
        FContext.Err << "tindrel-cli compress: " << e.what() << std::endl;
        FListFailed = true;
    }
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
    ApplyRunChoices(job, {FOptions.CreateBackup, FOptions.PreserveTimes, FOptions.Effort,
                          OutputOf(FOptions), FOptions.Savings});
    // The plan is complete before any worker starts and only read meanwhile.
    job.FOutputFileOf = [this](const std::string& FileName) { return FPlan.Outputs.at(FileName); };
    job.FDryRunReplaces = WrittenOutputOf(FOptions) == TJobOutput::joReplace;
    job.FOutputNamed = FOptions.Out.has_value();
    RunWorker(*this, job);
    std::lock_guard lock(FMutex);
    --FWorkersRunning;
    FWorkerEnded.notify_all();
}

// A file stopped part-way is left as it was and gets no line. A worker
// with no file to take waits while the list may still grow.
std::optional<std::string> TCompressRun::Exchange(const TFileResult* Finished) {
    if (Finished && Finished->Outcome != coInterrupted) {
        TFileResult result = *Finished;
        DeliverPicture(result);
        Report(result, true);
    }
    std::unique_lock lock(FMutex);
    FListGrown.wait(lock, [this] { return FNext < FFiles.size() || FListComplete; });
    if (FStopRequested.load() || FNext >= FFiles.size())
        return std::nullopt;
    return FFiles[FNext++];
}

void TCompressRun::DeliverPicture(TFileResult& Result) const {
    if (FStreams.Output.empty() || FOptions.DryRun || Result.Outcome == coFailed)
        return;
    try {
        WriteStandardOutput(ReadWholeFile(FStreams.Output).Bytes);
    } catch (const std::exception& e) {
        Result.Outcome = coFailed;
        Result.NewSize = Result.OldSize;
        Result.Error = e.what();
    }
}

void TCompressRun::Report(const TFileResult& Result, bool OfListedFile) {
    const std::string path = ShownPath(Result.Path);
    std::lock_guard lock(FMutex);
    FProgressLine.Clear();
    FFigures.Finished += OfListedFile ? 1 : 0;
    // A file skipped unread adds no bytes.
    const bool measured = Result.SizesMeasured();
    FTotals.Count(Result.Outcome, measured ? Result.OldSize : 0, measured ? Result.NewSize : 0);
    if (FOptions.Json)
        FContext.Out << JsonLine(Result, path) << std::endl;
    else
        PrintLine(Result, path);
    FProgressLine.Draw(Progress());
}

void TCompressRun::PrintLine(const TFileResult& Result, const std::string& Path) {
    if (Result.Outcome == coFailed)
        FContext.Err << Path << ": " << Result.Error << std::endl;
    else if (!FOptions.Quiet)
        FReport << Path << ": " << ResultText(Result) << std::endl;
    if (!Result.Warning.empty())
        FContext.Err << Path << ": " << Result.Warning << std::endl;
}

std::string TCompressRun::JsonLine(const TFileResult& Result, const std::string& Path) const {
    const std::optional<std::string> output = OutputPath(Result);
    const std::optional<int64_t> oldSize = KnownOldSize(Result);
    return "{\"path\":" + JsonString(Path) + ",\"outcome\":\"" + OutcomeName(Result.Outcome) +
           "\",\"output\":" + (output ? JsonString(*output) : "null") +
           ",\"reason\":" + JsonReason(Result) + ",\"old_size\":" + JsonNumber(oldSize) +
           ",\"new_size\":" + JsonNumber(Result.Outcome == coDone ? Result.NewSize : oldSize) +
           ",\"seconds\":" + JsonSeconds(Result.Seconds) +
           ",\"error\":" + (Result.Outcome == coFailed ? JsonString(Result.Error) : "null") +
           ",\"warning\":" + (Result.Warning.empty() ? "null" : JsonString(Result.Warning)) +
           (FOptions.DryRun ? ",\"dry_run\":true}" : "}");
}

std::string TCompressRun::ShownPath(const std::string& Path) const {
    return !Path.empty() && (Path == FStreams.Input || Path == FStreams.Output) ? StreamName : Path;
}

std::optional<std::string> TCompressRun::OutputPath(const TFileResult& Result) const {
    // What a walk left alone was never read, and went nowhere.
    const bool leftAlone =
        Result.Outcome == coSkipped && (Result.Reason == srLink || Result.Reason == srNotRegular);
    if (Result.Outcome == coFailed || FOptions.DryRun || leftAlone)
        return std::nullopt;
    if (OutputOf(FOptions) == TJobOutput::joReplace)
        return Result.Path;
    return ShownPath(FPlan.Outputs.at(Result.Path));
}

TProgress TCompressRun::Progress() const {
    TProgress progress = FFigures;
    progress.BytesBefore = FTotals.BytesBefore;
    progress.BytesAfter = FTotals.BytesAfter;
    progress.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    return progress;
}

TTotals TCompressRun::Totals() const {
    return {Progress(), FTotals, FStopRequested.load()};
}

// Quiet, a run that went well says nothing at all.
void TCompressRun::PrintSummary() {
    std::lock_guard lock(FMutex);
    const TTotals totals = Totals();
    if (FOptions.Json) {
        FContext.Out << JsonSummaryLine(totals) << std::endl;
        return;
    }
    if (FOptions.Quiet && totals.Files.Failed == 0 && !totals.Stopped)
        return;
    FReport << "Files: " << totals.Files.Done << " done, " << totals.Files.Skipped << " skipped, "
            << totals.Files.Failed << " failed";
    if (totals.Stopped)
        FReport << ", " << totals.Untouched() << " left untouched (stopped)";
    FReport << "\nBytes: " << totals.Files.BytesBefore << " before, " << totals.Files.BytesAfter
            << " after, " << totals.Files.Saved() << " saved\n";
    if (totals.Figures.DryRun)
        FReport << "Dry run: no file was written or changed.\n";
    FReport << std::flush;
}

// A stop ends as the signal would have: 130 for Ctrl-C, 143 for SIGTERM.
int TCompressRun::ExitStatus() const {
    if (FStopRequested.load())
        return FInterrupt.StopSignal() > 0 ? SignalExitBase + FInterrupt.StopSignal()
                                           : esInterrupted;
    return FTotals.Failed > 0 || FListFailed ? esFailed : esOk;
}

// Files that --out-dir or --out cannot place stop the run before anything
// is written.
int RefusePlan(TCommandContext& Context, const std::vector<std::string>& Problems) {
    for (const std::string& problem : Problems)
        Context.Err << "tindrel-cli compress: " << problem << "\n";
    Context.Err << "tindrel-cli compress: nothing was written\n";
    return esUsage;
}

// Problems of --out and --out-dir that need a look at the disk.
std::string OutputProblem(const TCompressOptions& Options) {
    if (Options.OutDir)
        return OutputFolderProblem(*Options.OutDir);
    if (Options.Out && IsFolder(Options.Paths[0]))
        return "--out takes one FILE, and " + Options.Paths[0] + " is a folder";
    if (!Options.Out || Options.WritesStandardOutput)
        return "";
    if (const std::string refusal = OutputRefusal(*Options.Out); !refusal.empty())
        return "--out " + *Options.Out + " is " + refusal + "; name the output file";
    return "";
}

// Standard input goes to a file of the stream folder, which the run then
// takes in its place; its mode is that of a new file.
void TakeStandardInput(TCompressOptions& Options, const TStreamFolder& Folder,
                       TStreamFiles& Streams) {
    Streams.Input = Folder / "standard-input.png";
    const std::vector<uint8_t> bytes = ReadStandardInput();
    const mode_t mask = ::umask(0);
    ::umask(mask);
    WriteOutputFile(Streams.Input, bytes.data(), bytes.size(), 0666 & ~mask);
    Options.Paths[0] = Streams.Input;
}

// Where each file's result goes with --out-dir or --out; refuses the run
// with problems.
TOutputPlan PlanOf(const TCompressOptions& Options, const TStreamFiles& Streams, TFileList& List) {
    if (Options.OutDir) {
        std::vector<std::string> problems = FoldersInsideOutput(*Options.OutDir, Options.Paths);
        if (!problems.empty())
            return {{}, problems};
        List = WithoutEarlierOutputs(*Options.OutDir, List, Options.Paths, Options.FirstListed,
                                     problems);
        TOutputPlan plan = PlanOutputs(*Options.OutDir, List, Options.Paths, Options.FirstListed);
        plan.Problems.insert(plan.Problems.begin(), problems.begin(), problems.end());
        return plan;
    }
    if (OutputOf(Options) == TJobOutput::joOutputFile && !List.Files.empty())
        return PlanSingleOutput(List.Files[0],
                                Streams.Output.empty() ? *Options.Out : Streams.Output);
    return {};
}

// The paths given as operands, and those of the list file when the run
// needs its whole list before it starts, collected into the list.
TFileList CollectGiven(TCompressOptions& Options, TPngFileCollector& Collector, TPathReader* Reader,
                       const std::atomic<bool>& StopRequested) {
    if (Reader)
        while (const std::optional<std::string> path = Reader->Next(StopRequested))
            Options.Paths.push_back(*path);
    TFileList list;
    for (const std::string& path : Options.Paths)
        list.Append(Collector.Add(path));
    return list;
}

int RunCompress(TCommandContext& Context) {
    TCompressOptions options;
    std::string problem = ReadCompressOptions(Context.Arguments, options);
    if (problem.empty())
        problem = OutputProblem(options);
    if (!problem.empty())
        return UsageError(Context, CompressCommand, problem);
    std::optional<TPathReader> reader;
    if (options.ListFile)
        reader.emplace(*options.ListFile, options.NulSeparated);
    // A plan for --out-dir needs every path before anything is written;
    // otherwise the first files begin while the list is still read.
    const bool streamed = reader && !options.OutDir;
    std::optional<TStreamFolder> streamFolder;
    TStreamFiles streams;
    if (options.ReadsStandardInput || options.WritesStandardOutput)
        streamFolder.emplace();
    if (options.ReadsStandardInput)
        TakeStandardInput(options, *streamFolder, streams);
    if (options.WritesStandardOutput)
        streams.Output = *streamFolder / "standard-output.png";
    TInterruptFlag interrupt;
    TPngFileCollector collector;
    TFileList list = CollectGiven(options, collector, streamed || !reader ? nullptr : &*reader,
                                  interrupt.StopRequested());
    if (!streamed)
        list.Append(collector.Finish());
    const TOutputPlan plan = PlanOf(options, streams, list);
    if (!plan.Problems.empty())
        return RefusePlan(Context, plan.Problems);
    TCompressRun run(Context, plan, streams, options, interrupt);
    const uint32_t workers = RunWorkerCount(streamed ? SIZE_MAX : list.Files.size(),
                                            ProcessorCount(), static_cast<uint32_t>(options.Jobs));
    run.Execute(workers, std::move(list), collector, streamed ? &*reader : nullptr);
    run.PrintSummary();
    return run.ExitStatus();
}

} // namespace

const TCommand CompressCommand = {"compress", "make PNG files smaller, in place or into a folder",
                                  CompressHelp, CompressOptions, RunCompress};
