// The window's compression run against tindrel-cli on the same files: each
// run compresses a fresh copy of a folder's PNG files with the same number of
// workers and no backups. Both sides are timed over the same steps, from
// nothing to the last file done: tindrel-cli starts, lists the folder,
// compresses and writes its lines; the window is created, lists the folder,
// compresses and shows its rows. Each runs three times, the runs of both in a
// random order, and the medians are printed side by side with the ratio.
// Every copy must end byte for byte the same as the first.
//
// Usage: bench_window [FOLDER [WORKERS]]
//   FOLDER   folder whose .png files are copied and compressed; the files in
//            it are never changed (default: the test corpus)
//   WORKERS  workers of both runs, 1 to 64 (default: one per processor)
// The window runs on the offscreen platform unless QT_QPA_PLATFORM names
// another, and keeps its settings in the temporary folder. Exit status: 0 when
// every file ended done or skipped in every run and the copies are the same,
// 1 otherwise, 2 on a usage error.
#include "bench_images.h"
#include "file_ops.h"
#include "frmTindrelMain.h"
#include "png_codec.h"
#include "tindrel_application.h"

#include "ratio_reporter.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double Aim = 1.10;
constexpr uint32_t MaxWorkers = TTindrelMainForm::MaxWorkers;
// Names the benchmark library gives the median of three runs timed by the call itself.
const std::string WindowRun = "window/iterations:1/repeats:3/manual_time_median";
const std::string CliRun = "tindrel-cli/iterations:1/repeats:3/manual_time_median";

struct TOptions {
    fs::path Source = TINDREL_CORPUS_DIR;
    uint32_t Workers = std::min(ProcessorCount(), MaxWorkers);
};

std::optional<uint32_t> ParseWorkers(const std::string& Text) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (error != std::errc() || end != Text.data() + Text.size() || value < 1 || value > MaxWorkers)
        return std::nullopt;
    return value;
}

std::optional<TOptions> ParseOptions(int Argc, char** Argv) {
    TOptions options;
    if (Argc > 3)
        return std::nullopt;
    if (Argc > 1)
        options.Source = Argv[1];
    if (Argc > 2) {
        const std::optional<uint32_t> workers = ParseWorkers(Argv[2]);
        if (!workers)
            return std::nullopt;
        options.Workers = *workers;
    }
    return options;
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

// Three runs of one iteration, each timing itself so that no setup is counted.
void RegisterRuns(const char* Name, std::function<double()> TimedRun) {
    benchmark::RegisterBenchmark(Name,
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

void PrepareWindow(TTindrelMainForm& Window, const fs::path& Folder, uint32_t Workers) {
    Window.AutoCheckBox->setChecked(false);
    Window.BackupCheckBox->setChecked(false);
    Window.SetProcessorCount(Workers);
    Window.show();
    Window.AddFiles({QString::fromStdString(Folder.string())});
}

// The command line the window's run is compared with; its listing goes nowhere.
void PrepareCli(QProcess& Cli, const fs::path& Folder, uint32_t Workers) {
    Cli.setProgram(TINDREL_CLI);
    Cli.setArguments({"compress", "--no-backup", "--jobs", QString::number(Workers),
                      QString::fromStdString(Folder.string())});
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

// The runs of both front ends: the folder of each run's copy, and what went wrong.
struct TRuns {
    TRuns(std::vector<fs::path> Files, fs::path Work, uint32_t Workers)
        : Files(std::move(Files)), Work(std::move(Work)), Workers(Workers) {}

    std::vector<fs::path> Files;
    fs::path Work;
    uint32_t Workers;
    std::vector<fs::path> Copies;
    int Failures = 0;
    // The last run's window, kept for its summary.
    std::unique_ptr<TTindrelMainForm> Window;

    fs::path FreshCopy(const std::string& FrontEnd) {
        Copies.push_back(Work / (FrontEnd + "-" + std::to_string(Copies.size() + 1)));
        CopyFilesInto(Files, Copies.back());
        return Copies.back();
    }

    double TimeWindow() {
        const fs::path folder = FreshCopy("window");
        Window.reset();
        const double seconds = SecondsOf([&] {
            Window = std::make_unique<TTindrelMainForm>();
            PrepareWindow(*Window, folder, Workers);
            Window->ToggleRun();
        });
        Failures += ReportUnfinishedRows(*Window);
        return seconds;
    }

    double TimeCli() {
        QProcess cli;
        PrepareCli(cli, FreshCopy("cli"), Workers);
        const double seconds = SecondsOf([&] { RunCli(cli); });
        Failures += ReportCliFailure(cli) ? 1 : 0;
        return seconds;
    }

    // Compares every copy with the first; returns the count of differing files.
    size_t ReportDifferences() const {
        size_t differing = 0;
        for (size_t copy = 1; copy < Copies.size(); ++copy)
            differing += ::ReportDifferences(Copies.front(), Copies[copy]);
        return differing;
    }
};

int Run(int Argc, char** Argv) {
    const std::optional<TOptions> options = ParseOptions(Argc, Argv);
    if (!options || !fs::is_directory(options->Source)) {
        std::fprintf(stderr, "Usage: bench_window [FOLDER [WORKERS 1-%u]]\n", MaxWorkers);
        return 2;
    }
    const std::vector<fs::path> files = PngFilesIn(options->Source);
    if (files.empty()) {
        std::fprintf(stderr, "No .png files in %s\n", options->Source.c_str());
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
    TRuns runs(files, work, options->Workers);

    std::printf("%zu PNG files from %s, %u workers, no backups\n", files.size(),
                options->Source.c_str(), options->Workers);
    RegisterRuns("window", [&runs] { return runs.TimeWindow(); });
    RegisterRuns("tindrel-cli", [&runs] { return runs.TimeCli(); });
    InitializeInterleaved(appArgc, Argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (runs.Copies.empty()) {
        std::fprintf(stderr, "No run was made\n");
        return 1;
    }
    std::printf("\n");
    reporter.PrintRatio(WindowRun, CliRun, Aim);
    if (runs.Window)
        std::printf("window ran %d workers; %s\n", runs.Window->WorkerCount(),
                    qPrintable(runs.Window->SummaryText()));
    std::printf("%llu -> %llu bytes\n", TotalBytes(files),
                TotalBytes(PngFilesIn(runs.Copies.front())));
    const size_t differing = runs.ReportDifferences();
    if (differing == 0)
        std::printf("All %zu copies are byte-identical, file by file\n", runs.Copies.size());
    return runs.Failures == 0 && differing == 0 ? 0 : 1;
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
