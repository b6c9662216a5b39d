// Peak resident memory of a large photograph-like file and of a large
// drawing compressed at each effort, as a multiple of the decoded image's
// bytes. Each effort runs in a process of its own, started afresh, so that
// its peak is its own. The output must decode to the same pixels (the job
// verifies strong and max itself).
//
//   bench_memory [WIDTH HEIGHT]   (8000 6000)
#include "bench_images.h"
#include "compress_job.h"
#include "png_codec.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The child's part: one job on the file at the effort.
int CompressInChild(const std::string& File, const std::string& EffortName) {
    const std::optional<TEffort> effort = ParseEffort(EffortName);
    if (!effort)
        return 2;
    PngCodecStartup();
    std::atomic<bool> stop{false};
    TCompressJob job(stop);
    job.FFileName = File;
    job.FCreateBackup = false;
    job.FEffort = *effort;
    job.CompressFile();
    return job.FOutcome == coFailed ? 1 : 0;
}

struct TChildRun {
    bool Ok = false;
    double PeakBytes = 0;
    double Seconds = 0;
};

TChildRun RunChild(const std::string& Self, const std::string& File, const char* Effort) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(Self.c_str(), Self.c_str(), "--child", File.c_str(), Effort, nullptr);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
        return {};
    TChildRun run;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.PeakBytes = double(usage.ru_maxrss) * 1024.0; // kilobytes on Linux
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child")
        return CompressInChild(argv[2], argv[3]);
    const uint32_t width = argc >= 3 ? uint32_t(std::atoi(argv[1])) : 8000;
    const uint32_t height = argc >= 3 ? uint32_t(std::atoi(argv[2])) : 6000;
    const double imageBytes = double(width) * height * 3;
    const fs::path folder =
        fs::temp_directory_path() / ("tindrel-memory-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    int failed = 0;
    const struct {
        const char* Name;
        TBytes (*Make)(uint32_t, uint32_t, int, uint32_t);
    } pictures[] = {{"photograph", MakePhotoPng}, {"drawing", MakeDrawingPng}};
    for (const auto& picture : pictures) {
        const std::string source = (folder / "source.png").string();
        WriteBytes(source, picture.Make(width, height, 6, 1));
        std::printf("%s, %u x %u RGB, %.0f bytes decoded, file %ju bytes\n\n", picture.Name, width,
                    height, imageBytes, static_cast<uintmax_t>(fs::file_size(source)));
        std::printf(
            "| effort | peak resident | / decoded bytes | wall time |\n|---|---|---|---|\n");
        for (const char* effort : {"standard", "strong", "max"}) {
            const std::string copy = (folder / (std::string(effort) + ".png")).string();
            fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
            const TChildRun run = RunChild("/proc/self/exe", copy, effort);
            failed += run.Ok ? 0 : 1;
            std::printf("| %s | %.0f MB | %.2f | %.1f s |%s\n", effort, run.PeakBytes / 1e6,
                        run.PeakBytes / imageBytes, run.Seconds, run.Ok ? "" : " FAILED");
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    fs::remove_all(folder);
    return failed == 0 ? 0 : 1;
}
