#pragma once
// Runs the registered benchmarks with the console output and keeps each one's median real
// time per iteration over interleaved repetitions, for the ratios a benchmark program
// prints at the end. Unless the command line says otherwise, every benchmark runs
// kDefaultRepetitions times (or the count the program asks for) in random interleaving, so
// that a change in the machine's load falls on every side alike.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace benchtimes {

const int kDefaultRepetitions = 5;

class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (Run const& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.str();
            const double multiplier = benchmark::GetTimeUnitMultiplier(run.time_unit);
            const double seconds = run.GetAdjustedRealTime() / multiplier;
            const double cpu = run.GetAdjustedCPUTime() / multiplier;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[name] = seconds;
                cpuMedians[name] = cpu;
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                single[name] = seconds;
                cpuSingle[name] = cpu;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Seconds per iteration: the median where there were repetitions, else the one run.
    std::map<std::string, double> times() const { return merged(single, medians); }
    // The same for the CPU time of the benchmark's thread, which other programs on a busy
    // machine disturb less.
    std::map<std::string, double> cpuTimes() const { return merged(cpuSingle, cpuMedians); }

private:
    static std::map<std::string, double> merged(std::map<std::string, double> out,
                                                std::map<std::string, double> const& overriding)
    {
        for (auto const& m : overriding) {
            out[m.first] = m.second;
        }
        return out;
    }
    std::map<std::string, double> medians;
    std::map<std::string, double> single;
    std::map<std::string, double> cpuMedians;
    std::map<std::string, double> cpuSingle;
};

// The arguments with the default repetitions and interleaving added where not given.
inline std::vector<char*> withDefaults(int argc, char** argv, int defaultRepetitions = kDefaultRepetitions)
{
    static std::string repetitions;
    repetitions = "--benchmark_repetitions=" + std::to_string(defaultRepetitions);
    static std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    bool hasRepetitions = false;
    bool hasInterleaving = false;
    for (int i = 1; i < argc; ++i) {
        hasRepetitions = hasRepetitions || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
        hasInterleaving = hasInterleaving || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    }
    if (!hasRepetitions) {
        args.push_back(&repetitions[0]);
    }
    if (!hasInterleaving) {
        args.push_back(&interleaving[0]);
    }
    args.push_back(nullptr);
    return args;
}

// Seconds per iteration by benchmark name (as printed, without the aggregate suffix), and
// CPU seconds when cpuTimes is given; repetitions unless the command line gives a count.
// False on unrecognised arguments. Call benchmark::Shutdown() afterwards.
inline bool runBenchmarks(int* argc, char** argv, std::map<std::string, double>& times,
                          std::map<std::string, double>* cpuTimes = nullptr,
                          int defaultRepetitions = kDefaultRepetitions)
{
    static std::vector<char*> args;
    args = withDefaults(*argc, argv, defaultRepetitions);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return false;
    }
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    times = reporter.times();
    if (cpuTimes) {
        *cpuTimes = reporter.cpuTimes();
    }
    return true;
}

// The time of a benchmark, 0 when it did not run.
inline double timeOf(std::map<std::string, double> const& times, std::string const& name)
{
    std::map<std::string, double>::const_iterator it = times.find(name);
    return it == times.end() ? 0.0 : it->second;
}

// Reports when the two sides of a comparison did not compute the same result; answers same.
// The caller stops (without leaving files behind).
inline bool requireSame(bool same, char const* what)
{
    if (!same) {
        std::fprintf(stderr, "benchmark sides differ: %s\n", what);
    }
    return same;
}

}  // namespace benchtimes
