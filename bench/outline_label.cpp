// Creating an outline label of 12 characters headlessly with outline width 0, 2 and 4:
// the thickened image is the text drawn (2c + 1)^2 times. Prints the median time of
// interleaved repetitions for each width and its ratio to width 0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "zkutil/engine/outline_label.h"

using namespace cocos2d;

namespace {

const char* const kText = "Kelmora Town";

bool setUpScreen()
{
    static bool ready = CCHeadlessGL::init(480, 320) && (CCGLRenderer::install(), true);
    return ready;
}

// Width of the plain text of every label made, by outline width: all must agree.
std::map<int, float> g_plainWidth;

void BM_OutlineLabel(benchmark::State& state)
{
    if (!setUpScreen()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    const int outline = static_cast<int>(state.range(0));
    for (auto _ : state) {
        zkutil::CCOutlineLabelTTF* label =
            zkutil::CCOutlineLabelTTF::labelWithString(kText, CCSizeZero, CCTextAlignmentCenter, "", 24, outline);
        g_plainWidth[outline] = label->getTextSprite()->getContentSize().width;
        CCPoolManager::getInstance()->pop();
    }
}
BENCHMARK(BM_OutlineLabel)->Arg(0)->Arg(2)->Arg(4)->Repetitions(5)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Keeps every repetition's time per iteration.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (Run const& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                times[run.run_name.function_name + "/" + run.run_name.args].push_back(run.GetAdjustedRealTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double median(const std::string& name)
    {
        std::vector<double> v = times[name];
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> times;
};

}  // namespace

int main(int argc, char** argv)
{
    // Repetitions of the three widths run interleaved, in random order.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, &interleave[0]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double base = reporter.median("BM_OutlineLabel/0");
    for (int outline : {0, 2, 4}) {
        const double t = reporter.median("BM_OutlineLabel/" + std::to_string(outline));
        std::printf("outline %d: median %.1f us per label, %.2f x outline 0\n", outline, t, base > 0 ? t / base : 0.0);
    }
    if (g_plainWidth.size() == 3 && (g_plainWidth[0] != g_plainWidth[2] || g_plainWidth[0] != g_plainWidth[4])) {
        std::printf("error: the plain text differs between outline widths\n");
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
