// The view kit's 1,000-row table, 320 points high with rows of 44, drawn headlessly on a phone
// screen: each frame scrolls it 7 points on (down to the end and back up), so rows leave and
// enter sight and their cells are handed out again with new texts, against the same table
// standing still, which draws the same visible cells alone. Prints the median frame time of
// interleaved repetitions of both and their ratio. Both sides draw the same pixels at the
// same offset (checked), and the scrolled side never holds more than the cells in sight and
// two spares (checked).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_times.h"
#include "cocos2d.h"
#include "platform/platform.h"
#include "vk/drawing/window_node.h"
#include "vk/image.h"
#include "vk/label.h"
#include "vk/table_view.h"
#include "vk/window.h"

using namespace cocos2d;
using vk::IndexPath;
using vk::Rect;

namespace {

const int kRows = 1000;
const float kStep = 7;
const float kLastOffset = kRows * 44.f - 320.f;

class Rows : public vk::TableViewDataSource {
public:
    int numberOfRows(vk::TableView*, int) override { return kRows; }
    vk::TableViewCell* cellForRow(vk::TableView* t, IndexPath const& p) override
    {
        vk::TableViewCell* c = t->dequeueReusableCellWithIdentifier("row");
        if (!c) c = vk::TableViewCell::create(vk::TableViewCellStyle_Value1, "row");
        c->textLabel()->setText("Row " + std::to_string(p.row));
        c->detailTextLabel()->setText(std::to_string(p.row * 7 % 1000) + " gold");
        return c;
    }
};

struct Screen {
    bool ready = false;
    Rows rows;
};

Screen& screen()
{
    static Screen s;
    if (s.ready) return s;
    if (!CCHeadlessGL::init(480, 320)) return s;
    CCEGLView::sharedOpenGLView().setFrame(CCEGLViewFrame());
    CCGLRenderer::install();
    CCDirector* director = CCDirector::sharedDirector();
    director->setOpenGLView(&CCEGLView::sharedOpenGLView());
    director->setProjection(kCCDirectorProjection2D);
    director->setDepthTest(false);
    CCFileUtils::setResourcePath(KELMORA_BUNDLE_DIR "/");
    platform::installService<platform::IDeviceInfo>(
        std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile("phone")));
    vk::drawing::WindowNode::install();
    CCScene* scene = CCScene::node();
    scene->addChild(CCLayerColor::layerWithColor(ccc4(200, 200, 200, 255)));
    director->runWithScene(scene);
    s.ready = true;
    return s;
}

// A new table of the rows alone in the window, at the top.
vk::TableView* showTable(Screen& s)
{
    vk::Window* w = vk::drawing::WindowNode::current()->window();
    while (!w->subviews().empty()) w->subviews().back()->removeFromSuperview();
    vk::TableView* t = vk::TableView::create(Rect(0, 0, 320, 320));
    // The indicators fade with the clock; both sides draw the content alone.
    t->setShowsVerticalScrollIndicator(false);
    t->setDataSource(&s.rows);
    w->addSubview(t);
    t->reloadData();
    return t;
}

void drawFrame()
{
    CCDirector::sharedDirector()->drawScene();
    glFinish();
}

// A new table drawn once at the top; null (the benchmark skipped) without GL.
vk::TableView* startTable(benchmark::State& state)
{
    Screen& s = screen();
    if (!s.ready) {
        state.SkipWithError("no headless GL context");
        return nullptr;
    }
    vk::TableView* t = showTable(s);
    drawFrame();
    return t;
}

// The table's pixels as drawn at the top.
std::vector<unsigned char> pixelsAtTop(vk::TableView* t)
{
    t->setContentOffset(vk::Point(0, 0));
    drawFrame();
    vk::Image* image = vk::drawing::WindowNode::current()->capture(t);
    if (!image || !image->pixels()) return {};
    CCImage* px = image->pixels();
    return std::vector<unsigned char>(px->getData(), px->getData() + px->getDataLen());
}

std::vector<unsigned char> g_scrolledTop;
std::vector<unsigned char> g_stillTop;
size_t g_mostCells = 0;
size_t g_mostInSight = 0;
bool g_tooMany = false;

void BM_ScrollTable(benchmark::State& state)
{
    vk::TableView* t = startTable(state);
    if (!t) return;
    float offset = 0;
    float step = kStep;
    for (auto _ : state) {
        offset += step;
        if (offset > kLastOffset || offset < 0) {
            step = -step;
            offset += 2 * step;
        }
        t->setContentOffset(vk::Point(0, offset));
        drawFrame();
        size_t const inSight = t->visibleCells().size();
        size_t const cells = inSight + t->spareCellCount();
        g_mostCells = std::max(g_mostCells, cells);
        g_mostInSight = std::max(g_mostInSight, inSight);
        g_tooMany = g_tooMany || cells > inSight + 2;
    }
    state.counters["rows_per_frame"] = kStep / 44;
    g_scrolledTop = pixelsAtTop(t);
    CCPoolManager::getInstance()->pop();
}

void BM_VisibleCellsAlone(benchmark::State& state)
{
    vk::TableView* t = startTable(state);
    if (!t) return;
    for (auto _ : state) drawFrame();
    g_stillTop = pixelsAtTop(t);
    CCPoolManager::getInstance()->pop();
}

BENCHMARK(BM_ScrollTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VisibleCellsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, double> times;
    const bool ran = benchtimes::runBenchmarks(&argc, argv, times);
    benchmark::Shutdown();
    vk::drawing::WindowNode::uninstall();
    if (!ran) return 1;
    const double scrolled = benchtimes::timeOf(times, "BM_ScrollTable/real_time");
    const double still = benchtimes::timeOf(times, "BM_VisibleCellsAlone/real_time");
    if (scrolled > 0 && still > 0) {
        if (!benchtimes::requireSame(!g_scrolledTop.empty() && g_scrolledTop == g_stillTop,
                                     "the pixels of the table at its top")) {
            return 1;
        }
        if (!benchtimes::requireSame(!g_tooMany, "at most two spare cells")) return 1;
        std::printf(
            "table of %d rows scrolled %.0f points a frame: %.3f ms a frame (%.0f fps), at most %zu cells "
            "(%zu in sight); its visible cells alone %.3f ms (%.0f fps): %.2fx\n",
            kRows, static_cast<double>(kStep), scrolled * 1000, 1.0 / scrolled, g_mostCells, g_mostInSight,
            still * 1000, 1.0 / still, scrolled / still);
    }
    return 0;
}
