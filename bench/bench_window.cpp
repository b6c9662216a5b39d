// The window's compression run against tindrel-cli on the same files: each
// compresses its own copy of a folder's PNG files with the same number of
// workers and no backups, one timed run each, printed side by side with the
// ratio. Both copies must end byte for byte the same.
//
// Usage: bench_window [FOLDER [WORKERS]]
//   FOLDER   folder whose .png files are copied and compressed; the files in
//            it are never changed (default: the test corpus)
//   WORKERS  workers of both runs, 1 to 64 (default: one per processor)
// The window runs on the offscreen platform unless QT_QPA_PLATFORM names
// another, and keeps its settings in the temporary folder. Exit status: 0 when
// every file ended done or skipped in both runs and the copies are the same,
// 1 otherwise, 2 on a usage error.
#include "file_ops.h"
#include "frmTindrelMain.h"
#include "png_chunk.h"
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
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double Aim = 1.10;
constexpr uint32_t MaxWorkers = TTindrelMainForm::MaxWorkers;
// Names the benchmark library gives a single run timed by the call itself.
const std::string WindowRun = "window/iterations:1/manual_time";
const std::string CliRun = "tindrel-cli/iterations:1/manual_time";

struct TOptions {
    fs::path Source = TINDREL_CORPUS_DIR;
    uint32_t Workers = std::min(ProcessorCount(), MaxWorkers);
};

std::optional<uint32_t> ParseWorkers(const std::string& text) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > MaxWorkers)
        return std::nullopt;
    return value;
}

std::optional<TOptions> ParseOptions(int argc, char** argv) {
    TOptions options;
    if (argc > 3)
        return std::nullopt;
    if (argc > 1)
        options.Source = argv[1];
    if (argc > 2) {
        const std::optional<uint32_t> workers = ParseWorkers(argv[2]);
        if (!workers)
            return std::nullopt;
        options.Workers = *workers;
    }
    return options;
}

// The extension is ".png" in any ASCII letter case, as both front ends take it.
bool IsPngFile(const fs::directory_entry& entry) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return entry.is_regular_file() && extension == ".png";
}

std::vector<fs::path> PngFilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (IsPngFile(entry))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void CopyFilesInto(const std::vector<fs::path>& files, const fs::path& folder) {
    fs::create_directories(folder);
    for (const fs::path& file : files)
        fs::copy_file(file, folder / file.filename());
}

// Every file below the folder, by its path relative to it, in path order.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path().lexically_relative(folder));
    std::sort(files.begin(), files.end());
    return files;
}

unsigned long long TotalBytes(const std::vector<fs::path>& files) {
    unsigned long long total = 0;
    for (const fs::path& file : files)
        total += fs::file_size(file);
    return total;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Prints every file that is not the same in both folders; returns their count.
size_t ReportDifferences(const fs::path& first, const fs::path& second) {
    const std::vector<fs::path> files = FilesBelow(first);
    const std::vector<fs::path> others = FilesBelow(second);
    std::vector<fs::path> unmatched;
    std::set_symmetric_difference(files.begin(), files.end(), others.begin(), others.end(),
                                  std::back_inserter(unmatched));
    for (const fs::path& file : unmatched)
        std::printf("  %s is in one copy only\n", file.c_str());
    size_t differing = unmatched.size();
    for (const fs::path& file : files)
        if (std::binary_search(others.begin(), others.end(), file) &&
            ReadFile(first / file) != ReadFile(second / file)) {
            std::printf("  %s differs between the copies\n", file.c_str());
            ++differing;
        }
    return differing;
}

double SecondsOf(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One iteration timed around the call alone, so that no setup is counted.
void RegisterSingleRun(const char* name, std::function<void()> call) {
    benchmark::RegisterBenchmark(name,
                                 [call](benchmark::State& state) {
                                     for (auto _ : state)
                                         state.SetIterationTime(SecondsOf(call));
                                 })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void PrepareWindow(TTindrelMainForm& window, const fs::path& folder, uint32_t workers) {
    window.AutoCheckBox->setChecked(false);
    window.BackupCheckBox->setChecked(false);
    window.SetProcessorCount(workers);
    window.show();
    window.AddFiles({QString::fromStdString(folder.string())});
}

// The command line the window's run is compared with; its listing goes nowhere.
void PrepareCli(QProcess& cli, const fs::path& folder, uint32_t workers) {
    cli.setProgram(TINDREL_CLI);
    cli.setArguments({"compress", "--no-backup", "--jobs", QString::number(workers),
                      QString::fromStdString(folder.string())});
    cli.setStandardOutputFile(QProcess::nullDevice());
}

void RunCli(QProcess& cli) {
    cli.start();
    cli.waitForFinished(-1);
}

// Prints every row that did not end done or skipped; returns their count. No
// language file is loaded, so the statuses are the built-in texts.
int ReportUnfinishedRows(const TTindrelMainForm& window) {
    int unfinished = 0;
    for (int row = 0; row < window.PngListView->topLevelItemCount(); ++row) {
        const QString status = window.GetStatus(row);
        if (status == "Done" || status == "Skipped")
            continue;
        std::printf("  window: %s ended \"%s\" %s\n", qPrintable(window.GetFilename(row)),
                    qPrintable(status),
                    qPrintable(window.PngListView->topLevelItem(row)->toolTip(0)));
        ++unfinished;
    }
    return unfinished;
}

bool ReportCliFailure(QProcess& cli) {
    if (cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0)
        return false;
    if (cli.error() == QProcess::FailedToStart || cli.exitStatus() == QProcess::CrashExit)
        std::printf("  tindrel-cli: %s\n", qPrintable(cli.errorString()));
    else
        std::printf("  tindrel-cli ended with status %d:\n%s", cli.exitCode(),
                    cli.readAllStandardError().constData());
    return true;
}

int Run(int argc, char** argv) {
    const std::optional<TOptions> options = ParseOptions(argc, argv);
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
    const fs::path windowCopy = work / "window";
    const fs::path cliCopy = work / "cli";
    CopyFilesInto(files, windowCopy);
    CopyFilesInto(files, cliCopy);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((work / "config").string()));

    PngCodecStartup();
    int appArgc = 1;
    TTindrelApplication application(appArgc, argv);
    TTindrelMainForm window;
    PrepareWindow(window, windowCopy, options->Workers);
    QProcess cli;
    PrepareCli(cli, cliCopy, options->Workers);

    std::printf("%zu PNG files from %s, %u workers, no backups\n", files.size(),
                options->Source.c_str(), options->Workers);
    RegisterSingleRun("window", [&window] { window.ToggleRun(); });
    RegisterSingleRun("tindrel-cli", [&cli] { RunCli(cli); });
    benchmark::Initialize(&appArgc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio(WindowRun, CliRun, Aim);
    std::printf("window ran %d workers; %s; %llu -> %llu bytes\n", window.WorkerCount(),
                qPrintable(window.SummaryLabel->text()), TotalBytes(files),
                TotalBytes(PngFilesIn(windowCopy)));

    const int unfinished = ReportUnfinishedRows(window);
    const bool cliFailed = ReportCliFailure(cli);
    const size_t differing = ReportDifferences(windowCopy, cliCopy);
    if (differing == 0)
        std::printf("Both copies are byte-identical, file by file\n");
    benchmark::Shutdown();
    return unfinished == 0 && !cliFailed && differing == 0 ? 0 : 1;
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
