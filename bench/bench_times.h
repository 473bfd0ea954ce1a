#pragma once
// Runs the registered benchmarks with the console output and keeps each one's real time
// per iteration, for the ratios a benchmark program prints at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace benchtimes {

// With repetitions (--benchmark_repetitions, best interleaved) each time is the median of the
// repetitions of that benchmark.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (Run const& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                std::vector<double>& all = samples[run.benchmark_name()];
                all.push_back(run.GetAdjustedRealTime());
                std::vector<double> sorted = all;
                std::sort(sorted.begin(), sorted.end());
                const size_t n = sorted.size();
                times[run.benchmark_name()] = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, std::vector<double>> samples;
};

// False on unrecognised arguments. Call benchmark::Shutdown() afterwards.
inline bool runBenchmarks(int* argc, char** argv, std::map<std::string, double>& times)
{
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv)) {
        return false;
    }
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    times = reporter.times;
    return true;
}

}  // namespace benchtimes
