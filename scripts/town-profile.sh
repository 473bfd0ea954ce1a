#!/bin/sh
# Splits the timed frames of bench_content_town by where the instructions go (callgrind,
# the frames of `timedFrames` only): units, controllers, searches (candidates, A*, the steps'
# walkability), the path cache, the tile map's frame lists, dynamic_cast and name
# comparisons, the rest. Instruction counts repeat from run to run where wall time does not.
#
#   scripts/town-profile.sh [BUILDINGS] [BUILD_DIR]     (defaults: 250, build/release)
set -eu
buildings=${1:-250}
build=${2:-build/release}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect='*timedFrames*' \
    "$build/bin/bench_content_town" --benchmark_filter="BM_ContentTown/$buildings/" \
    --benchmark_repetitions=1 >"$out/log" 2>&1
callgrind_annotate --threshold=100 "$out/cg" | awk '
    /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1; next }
    /^ *[0-9,]+ .*:/ {
        n = $1; gsub(",", "", n); line = $0
        if (line ~ /PathCache/) part = "path cache"
        else if (line ~ /searchWithAStar|findPath|scanCandidates|listCandidates|canWalk|fillWalkingSteps|Tile::|StepCache|isOpenWalkingStep|Find[A-Z][A-Za-z]*::/) part = "searches"
        else if (line ~ /updateFrameList|updateList|FrameSchedule|updateFrame\(/) part = "tile frame lists"
        else if (line ~ /Controller::/) part = "controllers"
        else if (line ~ /Unit::|MapObject::|Task::/) part = "units and tasks"
        else if (line ~ /dynamic_cast|dyncast|strcmp|memcmp|compare/) part = "dynamic_cast, names"
        else part = "other"
        sum[part] += n
    }
    END {
        printf "%-22s %8s\n", "part", "share"
        for (p in sum) printf "%-22s %7.1f%%\n", p, 100.0 * sum[p] / total
    }'
