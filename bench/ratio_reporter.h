#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Parses the benchmark options, with the runs of all benchmarks in a random
// order unless the command line says otherwise, so that a load on the machine
// that changes during the benchmark weighs on every benchmark alike.
inline void InitializeInterleaved(int argc, char** argv) {
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, interleave);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
}

// Console output of the benchmarks, keeping each run's wall and processor
// time per iteration so that pairs can be printed as ratios after the run.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            fTimes[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }

    // One line: both wall times and their ratio, against the aim when there is one.
    void PrintRatio(const std::string& ours, const std::string& reference,
                    std::optional<double> aim = std::nullopt) const {
        PrintLine("wall", ours, reference, &TTimes::Wall, aim);
    }
    // The same for processor time, which only tells the whole cost where the
    // benchmarks measured the whole process's.
    void PrintProcessorRatio(const std::string& ours, const std::string& reference) const {
        PrintLine("processor", ours, reference, &TTimes::Processor, std::nullopt);
    }

private:
    struct TTimes {
        double Wall = 0;
        double Processor = 0;
    };

    void PrintLine(const char* kind, const std::string& ours, const std::string& reference,
                   double TTimes::*time, std::optional<double> aim) const {
        const auto a = fTimes.find(ours);
        const auto b = fTimes.find(reference);
        if (a == fTimes.end() || b == fTimes.end() || b->second.*time <= 0)
            return;
        std::printf("%-9s %-40s %10.2f ms  vs %-40s %10.2f ms  ratio %.3f", kind, ours.c_str(),
                    a->second.*time, reference.c_str(), b->second.*time,
                    a->second.*time / b->second.*time);
        if (aim)
            std::printf(" (aim <= %.2f)", *aim);
        std::printf("\n");
    }

    std::map<std::string, TTimes> fTimes;
};
