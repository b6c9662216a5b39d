#pragma once

// Benchmark runs interleaved, and pairs of benchmarks printed as time ratios.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Parses the benchmark options, with the runs of all benchmarks in a random
// order unless the command line says otherwise, so that a load on the machine
// that changes during the benchmark weighs on every benchmark alike.
inline void InitializeInterleaved(int Argc, char** Argv) {
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments(Argv, Argv + Argc);
    arguments.insert(arguments.begin() + 1, interleave);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
}

// Console output of the benchmarks, keeping each run's wall and processor
// time per iteration so that pairs can be printed as ratios after the run.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run& run : Runs)
            FTimes[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }

    // One line: both wall times and their ratio, against the aim when there is one.
    void PrintRatio(const std::string& Ours, const std::string& Reference,
                    std::optional<double> Aim = std::nullopt) const {
        PrintLine("wall", Ours, Reference, &TTimes::Wall, Aim);
    }
    // The same for processor time, which only tells the whole cost where the
    // benchmarks measured the whole process's.
    void PrintProcessorRatio(const std::string& Ours, const std::string& Reference) const {
        PrintLine("processor", Ours, Reference, &TTimes::Processor, std::nullopt);
    }

private:
    struct TTimes {
        double Wall = 0;
        double Processor = 0;
    };

    void PrintLine(const char* Kind, const std::string& Ours, const std::string& Reference,
                   double TTimes::*Time, std::optional<double> Aim) const {
        const auto a = FTimes.find(Ours);
        const auto b = FTimes.find(Reference);
        if (a == FTimes.end() || b == FTimes.end() || b->second.*Time <= 0)
            return;
        std::printf("%-9s %-40s %10.2f ms  vs %-40s %10.2f ms  ratio %.3f", Kind, Ours.c_str(),
                    a->second.*Time, Reference.c_str(), b->second.*Time,
                    a->second.*Time / b->second.*Time);
        if (Aim)
            std::printf(" (aim <= %.2f)", *Aim);
        std::printf("\n");
    }

    std::map<std::string, TTimes> FTimes;
};
