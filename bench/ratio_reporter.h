#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Console output of the benchmarks, keeping each run's time per iteration so
// that pairs can be printed as ratios after the run.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    // One line: both times and their ratio against the aim.
    void PrintRatio(const std::string& ours, const std::string& reference, double aim) const {
        const auto a = fTimes.find(ours);
        const auto b = fTimes.find(reference);
        if (a == fTimes.end() || b == fTimes.end() || b->second <= 0)
            return;
        std::printf("%-30s %10.2f ms  vs %-30s %10.2f ms  ratio %.3f (aim <= %.2f)\n", ours.c_str(),
                    a->second, reference.c_str(), b->second, a->second / b->second, aim);
    }

private:
    std::map<std::string, double> fTimes;
};
