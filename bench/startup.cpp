// Start-up of the game as a player on a phone 5 starts it: the desktop binary headless with
// a fresh writable folder and no launch pause, to its first frame, and with
// --play sandbox_coast.tmm to the map (the platform log's MAP_STARTED on standard output),
// the run then ending a few frames later. Medians of interleaved repetitions of wall time,
// CPU time of all threads and peak resident memory; every run must end cleanly and every map
// run reach the map (the same result each time). Map runs go with Mesa's on-disk shader cache
// filled by the first run (warm, as a player's second launch) and without it (cold: every
// shader variant compiled). The ratios: to the map over the first frame, cold over warm, and
// each warm figure over its target (1.5 s, 150 MB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_spawn.h"

namespace {

const double kTargetSeconds = 1.5;
const double kTargetMb = 150;

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int frameOf(std::string const& logLine)
{
    const size_t at = logLine.find("\"frame\":");
    return at == std::string::npos ? -1 : std::atoi(logLine.c_str() + at + 8);
}

struct Side {
    const char* name;
    std::vector<double> wall, cpu, rss, marker;
};

}  // namespace

int main(int argc, char** argv)
{
    int repetitions = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--repetitions=", 14) == 0) repetitions = std::max(1, std::atoi(argv[i] + 14));
    }
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("kelmora-startup-" + std::to_string(getpid()));
    auto args = [&data](std::vector<std::string> extra) {
        std::vector<std::string> a = {KELMORA_BINARY, "--headless",  "--device", "phone5", "--no-launch-delay",
                                      "--data",       data.string(), "--seed",   "1"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    auto fresh = [&data] {
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
    };
    // The frame the map starts at, and the run to it.
    const std::vector<std::string> warmCache = {"MESA_SHADER_CACHE_DISABLE=false"};
    const std::vector<std::string> noCache = {"MESA_SHADER_CACHE_DISABLE=true"};
    fresh();
    benchspawn::Run probe =
        benchspawn::run(args({"--play", "sandbox_coast.tmm", "--frames", "900", "--platform-log", "/dev/stdout"}),
                        warmCache, "\"MAP_STARTED\"");
    const int mapFrame = frameOf(probe.markerLine);
    if (!benchspawn::exitedCleanly(probe) || mapFrame < 0) {
        std::fprintf(stderr, "the game did not reach the map within 900 frames\n");
        std::filesystem::remove_all(data);
        return 1;
    }
    const std::string frames = std::to_string(mapFrame + 10);

    Side first{"first frame", {}, {}, {}, {}};
    Side map{"to the map", {}, {}, {}, {}};
    Side cold{"map, cold", {}, {}, {}, {}};
    Side* sides[] = {&first, &map, &cold};
    bool same = true;
    for (int r = 0; r < repetitions; ++r) {
        for (int order = 0; order < 3; ++order) {
            Side& side = *sides[(order + r) % 3];
            const bool toMap = &side != &first;
            fresh();
            benchspawn::Run run =
                toMap ? benchspawn::run(
                            args({"--play", "sandbox_coast.tmm", "--frames", frames, "--platform-log", "/dev/stdout"}),
                            &side == &cold ? noCache : warmCache, "\"MAP_STARTED\"")
                      : benchspawn::run(args({"--frames", "1"}), warmCache, "");
            if (!benchspawn::exitedCleanly(run) || (toMap && run.markerSeconds < 0)) {
                std::fprintf(stderr, "benchmark sides differ: a run of \"%s\" %s\n", side.name,
                             benchspawn::exitedCleanly(run) ? "did not reach the map" : "failed");
                same = false;
                continue;
            }
            side.wall.push_back(toMap ? run.markerSeconds : run.wallSeconds);
            side.cpu.push_back(run.cpuSeconds);
            side.rss.push_back(run.peakRssMb);
            std::printf("%-12s wall %6.2f s  CPU %6.2f s  peak RSS %6.1f MB\n", side.name, side.wall.back(),
                        run.cpuSeconds, run.peakRssMb);
        }
    }
    std::filesystem::remove_all(data);
    if (!same) return 1;
    const double firstWall = median(first.wall), mapWall = median(map.wall), coldWall = median(cold.wall);
    std::printf(
        "launch to the first frame: %.2f s wall, %.2f s CPU, peak RSS %.1f MB (medians of %d)\n"
        "launch to the map (sandbox_coast.tmm, phone5, map at frame %d), warm shader cache: %.2f s wall, %.2f s CPU "
        "to %s frames, peak RSS %.1f MB\n"
        "the same without the shader cache (cold): %.2f s wall, %.2f s CPU, peak RSS %.1f MB\n"
        "to the map over the first frame: %.2fx wall; cold over warm: %.2fx wall, %.2fx CPU; warm over the target of "
        "%.1f s: %.2fx; peak RSS over %.0f MB: %.2fx\n",
        firstWall, median(first.cpu), median(first.rss), repetitions, mapFrame, mapWall, median(map.cpu),
        frames.c_str(), median(map.rss), coldWall, median(cold.cpu), median(cold.rss),
        mapWall / std::max(1e-9, firstWall), coldWall / std::max(1e-9, mapWall),
        median(cold.cpu) / std::max(1e-9, median(map.cpu)), kTargetSeconds, mapWall / kTargetSeconds, kTargetMb,
        median(map.rss) / kTargetMb);
    return 0;
}
