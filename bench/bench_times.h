#pragma once
// Runs the registered benchmarks with the console output and keeps each one's real time
// per iteration, for the ratios a benchmark program prints at the end.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchtimes {

class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (Run const& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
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
