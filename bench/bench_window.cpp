// The window against tindrel-cli, and the window with a very long list.
//
// Runs: each run compresses a fresh copy of a folder's PNG files with the same
// number of workers. Both sides are timed over the same steps, from nothing to
// the last file done: tindrel-cli starts, lists the folder, compresses and
// writes its lines; the window is created, lists the folder, compresses and
// shows its rows. Each runs three times, the runs of both in a random order,
// and the medians are printed side by side with the ratio, with the processor
// time the window's UI thread took in its runs. Every copy must
// end byte for byte the same as the first. Two folders are run: the test
// corpus without backups, and 20,000 small pictures generated here (32 x 32,
// stored without compression, about 3 KB each) with backups, where the
// window's share of the work per file weighs most.
//
// Listing: 100,000 files of a folder added to a shown window, until the list
// is drawn, three times; then the time to draw one page of the list while
// scrolling through it, and the process's peak memory, taken before any run.
//
// Usage: bench_window [WHAT [WORKERS]]
//   WHAT     "all" (default): the listing, the small files and the corpus;
//            "listing", "small" or "corpus" for one of them; or a folder whose
//            .png files are run in place of the corpus. The files of a folder
//            are never changed.
//   WORKERS  workers of both runs, 1 to 64 (default: one per processor)
// The window runs on the offscreen platform unless QT_QPA_PLATFORM names
// another, and keeps its settings in the temporary folder. Exit status: 0 when
// every file ended done or skipped in every run and the copies are the same,
// 1 otherwise, 2 on a usage error.
#include "bench_images.h"
#include "file_ops.h"
#include "frmTindrelMain.h"
#include "png_codec.h"
#include "processors.h"
#include "tindrel_application.h"

#include "ratio_reporter.h"

#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// How much longer than tindrel-cli the window may take on each folder.
constexpr double CorpusAim = 1.10;
constexpr double SmallFilesAim = 1.20;

constexpr int SmallFileCount = 20000;
constexpr uint32_t SmallFileSide = 32;

constexpr int ListedRowCount = 100000;
constexpr int ListingRepeats = 3;
constexpr double ListingAimSeconds = 3.0;
constexpr double PeakMemoryAimMegabytes = 300.0;
// Pages drawn while scrolling through the long list.
constexpr int ScrolledPages = 200;

// A run's three repeats are timed by the call itself; the library names their median so.
std::string MedianOf(const std::string& Name) {
    return Name + "/iterations:1/repeats:3/manual_time_median";
}

enum TWhat { whAll, whListing, whSmall, whCorpus };

struct TOptions {
    TWhat What = whAll;
    fs::path Corpus = TINDREL_CORPUS_DIR;
    uint32_t Workers = std::min(ProcessorCount(), MaxDefaultWorkers);
};

std::optional<uint32_t> ParseWorkers(const std::string& Text) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (error != std::errc() || end != Text.data() + Text.size() || value < 1 ||
        value > MaxDefaultWorkers)
        return std::nullopt;
    return value;
}

std::optional<TOptions> ParseOptions(int Argc, char** Argv) {
    TOptions options;
    if (Argc > 3)
        return std::nullopt;
    if (Argc > 1) {
        const std::string what = Argv[1];
        if (what == "listing")
            options.What = whListing;
        else if (what == "small")
            options.What = whSmall;
        else if (what == "corpus")
            options.What = whCorpus;
        else if (what != "all") {
            options.What = whCorpus;
            options.Corpus = what;
        }
    }
    if (Argc > 2) {
        const std::optional<uint32_t> workers = ParseWorkers(Argv[2]);
        if (!workers)
            return std::nullopt;
        options.Workers = *workers;
    }
    return options;
}

bool Wanted(const TOptions& Options, TWhat What) {
    return Options.What == whAll || Options.What == What;
}

// The extension is ".png" in any ASCII letter case, as both front ends take it.
bool IsPngFile(const fs::directory_entry& Entry) {
    std::string extension = Entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; });
    return Entry.is_regular_file() && extension == ".png";
}

std::vector<fs::path> PngFilesIn(const fs::path& Folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder))
        if (IsPngFile(entry))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void CopyFilesInto(const std::vector<fs::path>& Files, const fs::path& Folder) {
    fs::create_directories(Folder);
    for (const fs::path& file : Files)
        fs::copy_file(file, Folder / file.filename());
}

// Every file below the folder, by its path relative to it, in path order.
std::vector<fs::path> FilesBelow(const fs::path& Folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Folder))
        if (entry.is_regular_file())
            files.push_back(entry.path().lexically_relative(Folder));
    std::sort(files.begin(), files.end());
    return files;
}

unsigned long long TotalBytes(const std::vector<fs::path>& Files) {
    unsigned long long total = 0;
    for (const fs::path& file : Files)
        total += fs::file_size(file);
    return total;
}

// Prints every file that is not the same in both folders; returns their count.
size_t ReportDifferences(const fs::path& First, const fs::path& Second) {
    const std::vector<fs::path> files = FilesBelow(First);
    const std::vector<fs::path> others = FilesBelow(Second);
    std::vector<fs::path> unmatched;
    std::set_symmetric_difference(files.begin(), files.end(), others.begin(), others.end(),
                                  std::back_inserter(unmatched));
    for (const fs::path& file : unmatched)
        std::printf("  %s is in one of %s and %s only\n", file.c_str(), First.filename().c_str(),
                    Second.filename().c_str());
    size_t differing = unmatched.size();
    for (const fs::path& file : files)
        if (std::binary_search(others.begin(), others.end(), file) &&
            ReadBytes(First / file) != ReadBytes(Second / file)) {
            std::printf("  %s differs between %s and %s\n", file.c_str(), First.filename().c_str(),
                        Second.filename().c_str());
            ++differing;
        }
    return differing;
}

double SecondsOf(const std::function<void()>& Call) {
    const auto start = std::chrono::steady_clock::now();
    Call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor seconds the calling thread has used so far.
double ThreadProcessorSeconds() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// The process's largest resident size so far.
double PeakMemoryMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Three runs of one iteration, each timing itself so that no setup is counted.
void RegisterRuns(const std::string& Name, std::function<double()> TimedRun) {
    benchmark::RegisterBenchmark(Name.c_str(),
                                 [TimedRun](benchmark::State& State) {
                                     for (auto _ : State)
                                         State.SetIterationTime(TimedRun());
                                 })
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// Small pictures that every level makes smaller, each a little different.
void MakeSmallFiles(const fs::path& Folder) {
    fs::create_directories(Folder);
    for (int index = 0; index < SmallFileCount; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "small-%05d.png", index);
        WriteBytes(Folder / name, MakePhotoPng(SmallFileSide, SmallFileSide, 0, uint32_t(index)));
    }
}

// Empty files: the listing reads only their names and sizes.
void MakeEmptyFiles(const fs::path& Folder, int Count) {
    fs::create_directories(Folder);
    for (int index = 0; index < Count; ++index)
        std::ofstream(Folder / ("row-" + std::to_string(index) + ".png"));
}

struct TRunSettings {
    uint32_t Workers;
    bool Backups;
};

void PrepareWindow(TTindrelMainForm& Window, const fs::path& Folder, const TRunSettings& Settings) {
    Window.AutoCheckBox->setChecked(false);
    Window.BackupCheckBox->setChecked(Settings.Backups);
    Window.SetProcessorCount(Settings.Workers);
    Window.show();
    Window.AddFiles({QString::fromStdString(Folder.string())});
}

// The command line the window's run is compared with; its listing goes nowhere.
void PrepareCli(QProcess& Cli, const fs::path& Folder, const TRunSettings& Settings) {
    QStringList arguments = {"compress", "--jobs", QString::number(Settings.Workers),
                             QString::fromStdString(Folder.string())};
    if (!Settings.Backups)
        arguments.insert(1, "--no-backup");
    Cli.setProgram(TINDREL_CLI);
    Cli.setArguments(arguments);
    Cli.setStandardOutputFile(QProcess::nullDevice());
}

void RunCli(QProcess& Cli) {
    Cli.start();
    Cli.waitForFinished(-1);
}

// Prints every row that did not end done or skipped; returns their count. No
// language file is loaded, so the statuses are the built-in texts.
int ReportUnfinishedRows(const TTindrelMainForm& Window) {
    int unfinished = 0;
    for (int row = 0; row < Window.PngListView->topLevelItemCount(); ++row) {
        const QString status = Window.GetStatus(row);
        if (status == "Done" || status == "Skipped")
            continue;
        std::printf("  window: %s ended \"%s\" %s\n", qPrintable(Window.GetFilename(row)),
                    qPrintable(status),
                    qPrintable(Window.PngListView->topLevelItem(row)->toolTip(0)));
        ++unfinished;
    }
    return unfinished;
}

bool ReportCliFailure(QProcess& Cli) {
    if (Cli.exitStatus() == QProcess::NormalExit && Cli.exitCode() == 0)
        return false;
    if (Cli.error() == QProcess::FailedToStart || Cli.exitStatus() == QProcess::CrashExit)
        std::printf("  tindrel-cli: %s\n", qPrintable(Cli.errorString()));
    else
        std::printf("  tindrel-cli ended with status %d:\n%s", Cli.exitCode(),
                    Cli.readAllStandardError().constData());
    return true;
}

// The runs of both front ends on one folder: the folder of each run's copy,
// and what went wrong.
struct TRuns {
    TRuns(std::string Name, std::vector<fs::path> Files, fs::path Work, TRunSettings Settings)
        : Name(std::move(Name)), Files(std::move(Files)), Work(std::move(Work)),
          Settings(Settings) {}

    std::string Name;
    std::vector<fs::path> Files;
    fs::path Work;
    TRunSettings Settings;
    std::vector<fs::path> Copies;
    // Processor seconds the UI thread used in each of the window's runs.
    std::vector<double> WindowThreadSeconds;
    int Failures = 0;
    // The last run's window, kept for its summary.
    std::unique_ptr<TTindrelMainForm> Window;

    std::string WindowRun() const { return Name + "/window"; }
    std::string CliRun() const { return Name + "/tindrel-cli"; }

    fs::path FreshCopy(const std::string& FrontEnd) {
        Copies.push_back(Work / (Name + "-" + FrontEnd + "-" + std::to_string(Copies.size() + 1)));
        CopyFilesInto(Files, Copies.back());
        return Copies.back();
    }

    double TimeWindow() {
        const fs::path folder = FreshCopy("window");
        Window.reset();
        const double threadStart = ThreadProcessorSeconds();
        const double seconds = SecondsOf([&] {
            Window = std::make_unique<TTindrelMainForm>();
            PrepareWindow(*Window, folder, Settings);
            Window->ToggleRun();
        });
        WindowThreadSeconds.push_back(ThreadProcessorSeconds() - threadStart);
        Failures += ReportUnfinishedRows(*Window);
        return seconds;
    }

    double TimeCli() {
        QProcess cli;
        PrepareCli(cli, FreshCopy("cli"), Settings);
        const double seconds = SecondsOf([&] { RunCli(cli); });
        Failures += ReportCliFailure(cli) ? 1 : 0;
        return seconds;
    }

    void Register() {
        RegisterRuns(WindowRun(), [this] { return TimeWindow(); });
        RegisterRuns(CliRun(), [this] { return TimeCli(); });
    }

    // The ratio, the window's summary and the sizes; true when every run
    // finished every file and every copy is the same as the first.
    bool Report(const TRatioReporter& Reporter, double Aim) const {
        std::printf("\n%s: %zu PNG files, %u workers, %s\n", Name.c_str(), Files.size(),
                    Settings.Workers, Settings.Backups ? "backups" : "no backups");
        if (Copies.empty()) {
            std::printf("  no run was made\n");
            return false;
        }
        Reporter.PrintRatio(MedianOf(WindowRun()), MedianOf(CliRun()), Aim);
        if (Window)
            std::printf("window ran %d workers, its UI thread busy %.2f s (median); %s\n",
                        Window->WorkerCount(), Median(WindowThreadSeconds),
                        qPrintable(Window->SummaryText()));
        std::printf("%llu -> %llu bytes\n", TotalBytes(Files),
                    TotalBytes(PngFilesIn(Copies.front())));
        size_t differing = 0;
        for (size_t copy = 1; copy < Copies.size(); ++copy)
            differing += ReportDifferences(Copies.front(), Copies[copy]);
        if (differing == 0)
            std::printf("All %zu copies are byte-identical, file by file\n", Copies.size());
        return Failures == 0 && differing == 0;
    }
};

// Seconds from handing the window the folder to the long list drawn.
double TimeListing(const fs::path& Folder) {
    TTindrelMainForm window;
    window.AutoCheckBox->setChecked(false);
    window.show();
    QCoreApplication::processEvents();
    const double seconds = SecondsOf([&] {
        window.AddFiles({QString::fromStdString(Folder.string())});
        window.PngListView->viewport()->repaint();
    });
    if (window.PngListView->topLevelItemCount() != ListedRowCount)
        throw std::runtime_error("The window listed " +
                                 std::to_string(window.PngListView->topLevelItemCount()) +
                                 " rows of " + std::to_string(ListedRowCount));
    return seconds;
}

// Milliseconds to draw one page of the long list, scrolling down through it.
double PageDrawMilliseconds(const fs::path& Folder) {
    TTindrelMainForm window;
    window.AutoCheckBox->setChecked(false);
    window.show();
    window.AddFiles({QString::fromStdString(Folder.string())});
    // The list lays its rows out, and so learns its height, once events run.
    QCoreApplication::processEvents();
    QScrollBar* bar = window.PngListView->verticalScrollBar();
    const int step = std::max(1, bar->maximum() / ScrolledPages);
    const double seconds = SecondsOf([&] {
        for (int page = 0; page < ScrolledPages; ++page) {
            bar->setValue(page * step);
            window.PngListView->viewport()->repaint();
        }
    });
    return seconds * 1000.0 / ScrolledPages;
}

// The listing's figures against their aims.
void ReportListing(const fs::path& Work) {
    const fs::path folder = Work / "listing";
    MakeEmptyFiles(folder, ListedRowCount);
    std::vector<double> seconds;
    for (int repeat = 0; repeat < ListingRepeats; ++repeat)
        seconds.push_back(TimeListing(folder));
    const double perPage = PageDrawMilliseconds(folder);
    std::printf("listing: %d rows in %.2f s, median of %d (aim <= %.1f s); %.2f ms per page "
                "scrolling; peak memory %.0f MB (aim < %.0f MB)\n",
                ListedRowCount, Median(seconds), ListingRepeats, ListingAimSeconds, perPage,
                PeakMemoryMegabytes(), PeakMemoryAimMegabytes);
}

int Run(int Argc, char** Argv) {
    const std::optional<TOptions> options = ParseOptions(Argc, Argv);
    if (!options || (Wanted(*options, whCorpus) && !fs::is_directory(options->Corpus))) {
        std::fprintf(stderr,
                     "Usage: bench_window [all|listing|small|corpus|FOLDER [WORKERS 1-%u]]\n",
                     MaxDefaultWorkers);
        return 2;
    }
    const std::vector<fs::path> corpus =
        Wanted(*options, whCorpus) ? PngFilesIn(options->Corpus) : std::vector<fs::path>();
    if (Wanted(*options, whCorpus) && corpus.empty()) {
        std::fprintf(stderr, "No .png files in %s\n", options->Corpus.c_str());
        return 2;
    }

    const QTemporaryDir temporary;
    if (!temporary.isValid()) {
        std::fprintf(stderr, "No temporary folder: %s\n", qPrintable(temporary.errorString()));
        return 1;
    }
    const fs::path work = temporary.path().toStdString();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((work / "config").string()));

    PngCodecStartup();
    int appArgc = 1;
    TTindrelApplication application(appArgc, Argv);
    // First, so that the peak memory is the listing's.
    if (Wanted(*options, whListing))
        ReportListing(work);

    std::vector<std::pair<std::unique_ptr<TRuns>, double>> runs;
    if (Wanted(*options, whSmall)) {
        MakeSmallFiles(work / "small-source");
        runs.emplace_back(std::make_unique<TRuns>("small", PngFilesIn(work / "small-source"), work,
                                                  TRunSettings{options->Workers, true}),
                          SmallFilesAim);
    }
    if (Wanted(*options, whCorpus))
        runs.emplace_back(
            std::make_unique<TRuns>("corpus", corpus, work, TRunSettings{options->Workers, false}),
            CorpusAim);
    if (runs.empty())
        return 0;
    for (const auto& [folderRuns, aim] : runs)
        folderRuns->Register();
    InitializeInterleaved(appArgc, Argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bool passed = true;
    for (const auto& [folderRuns, aim] : runs)
        passed = folderRuns->Report(reporter, aim) && passed;
    return passed ? 0 : 1;
}

} // namespace

// The temporary folder goes also when a copy or a run throws.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
