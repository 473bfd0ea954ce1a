// The community's discussion list drawn headlessly on a phone screen with 2,000 discussions in
// the store: each frame scrolls its table 7 points on (down to the end and back up), so rows
// leave and enter sight and their cells are filled again, against the same page holding a
// 20-row list, scrolled the same way within its shorter content. Prints the median frame time
// of interleaved repetitions of both, the cells each side made and the ratio of the times.
// Both sides draw the same pixels at the top of their lists (checked), and reuse keeps the
// cells made at the rows in sight and two spares on both sides (checked).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "bench_times.h"
#include "cocos2d.h"
#include "platform/platform.h"
#include "qp/qp_data_center.h"
#include "qp/qp_discussion_view.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "test_support.h"
#include "vk/drawing/window_node.h"
#include "vk/image.h"
#include "vk/window.h"

using namespace cocos2d;

namespace {

const float kStep = 7;

struct Screen {
    bool ready = false;
    testsupport::TempDir data;
    qp::QPDiscussionView* page = nullptr;  // retained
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
    CCFileUtils::setWriteablePath(s.data.path() + "/");
    platform::installService<platform::IDeviceInfo>(
        std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile("phone")));
    vk::drawing::WindowNode::install();
    CCScene* scene = CCScene::node();
    scene->addChild(CCLayerColor::layerWithColor(ccc4(200, 200, 200, 255)));
    director->runWithScene(scene);
    s.ready = true;
    return s;
}

// A first page of `count` discussions (no pictures) as the server sends it.
Json::Value listReply(int count)
{
    Json::Value reply(Json::objectValue);
    reply["total"] = count;
    reply["time"] = 1;
    Json::Value& qnas = reply["qnas"];
    qnas = Json::Value(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        Json::Value d(Json::objectValue);
        d["qna_id"] = count - i;
        d["content"] = "Town talk number " + std::to_string(i) + " about mills, bakeries and the harbour";
        d["reply_total"] = i * 7 % 100;
        d["create_time"] = 1709600000 - i * 420;
        d["creator"]["nickname"] = "Member " + std::to_string(i % 30);
        qnas.append(d);
    }
    return reply;
}

// The list page alone in the window with a store of `count` discussions, at the top.
vk::TableView* showList(Screen& s, int count)
{
    vk::Window* w = vk::drawing::WindowNode::current()->window();
    while (!w->subviews().empty()) w->subviews().back()->removeFromSuperview();
    if (s.page) s.page->release();
    qp::QPDataCenter::destoryDataCenter();
    qp::QPDataCenter::shareDataCenter()->parseDisscussionList(listReply(count));
    s.page = qp::QPDiscussionView::initWithFrame(vk::Rect(40, 20, 400, 280));
    s.page->retain();
    w->addSubview(s.page);
    s.page->getDiscussionComplete(0, "");
    vk::TableView* t = s.page->tableView();
    // The indicators fade with the clock; both sides draw the content alone.
    t->setShowsVerticalScrollIndicator(false);
    t->setContentOffset(vk::Point(0, 0));
    return t;
}

void drawFrame()
{
    CCDirector::sharedDirector()->drawScene();
    glFinish();
}

std::vector<unsigned char> pixelsAtTop(vk::TableView* t)
{
    t->setContentOffset(vk::Point(0, 0));
    drawFrame();
    vk::Image* image = vk::drawing::WindowNode::current()->capture(t);
    if (!image || !image->pixels()) return {};
    CCImage* px = image->pixels();
    return std::vector<unsigned char>(px->getData(), px->getData() + px->getDataLen());
}

struct Side {
    std::vector<unsigned char> top;
    std::set<const void*> cells;  // every cell seen
    size_t mostInSight = 0;
    bool tooMany = false;
};
std::map<int, Side> g_sides;

void scrollList(benchmark::State& state, int count)
{
    Screen& s = screen();
    if (!s.ready) {
        state.SkipWithError("no headless GL context");
        return;
    }
    vk::TableView* t = showList(s, count);
    drawFrame();
    Side& side = g_sides[count];
    side = Side();
    const float last = std::max(0.f, t->contentSize().height - t->bounds().size.height);
    float offset = 0;
    float step = kStep;
    for (auto _ : state) {
        offset += step;
        if (offset > last || offset < 0) {
            step = -step;
            offset += 2 * step;
        }
        t->setContentOffset(vk::Point(0, offset));
        drawFrame();
        const std::vector<vk::TableViewCell*> visible = t->visibleCells();
        for (vk::TableViewCell* c : visible) side.cells.insert(c);
        side.mostInSight = std::max(side.mostInSight, visible.size());
        side.tooMany = side.tooMany || visible.size() + t->spareCellCount() > side.mostInSight + 2;
    }
    side.top = pixelsAtTop(t);
    CCPoolManager::getInstance()->pop();
}

void BM_Scroll2000Discussions(benchmark::State& state)
{
    scrollList(state, 2000);
}

void BM_Scroll20Discussions(benchmark::State& state)
{
    scrollList(state, 20);
}

// The same frames on both sides: 240 frames scroll 1,680 points, past the end of the short
// list and back, and through about 30 rows of the long one.
BENCHMARK(BM_Scroll2000Discussions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(240);
BENCHMARK(BM_Scroll20Discussions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(240);

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, double> times;
    const bool ran = benchtimes::runBenchmarks(&argc, argv, times);
    benchmark::Shutdown();
    Screen& s = screen();
    if (s.page) s.page->release();
    s.page = nullptr;
    qp::QPDataCenter::destoryDataCenter();
    qp::QPImagePool::purge();
    qp::QPUIProperty::destoryShareUIProperty();
    vk::drawing::WindowNode::uninstall();
    if (!ran) return 1;
    const double large = benchtimes::timeOf(times, "BM_Scroll2000Discussions/iterations:240/real_time");
    const double small = benchtimes::timeOf(times, "BM_Scroll20Discussions/iterations:240/real_time");
    if (large > 0 && small > 0) {
        const Side& a = g_sides[2000];
        const Side& b = g_sides[20];
        if (!benchtimes::requireSame(!a.top.empty() && a.top == b.top, "the pixels of both lists at their top")) {
            return 1;
        }
        if (!benchtimes::requireSame(
                !a.tooMany && !b.tooMany && a.cells.size() <= a.mostInSight + 2 && b.cells.size() <= b.mostInSight + 2,
                "cells made within the rows in sight and two spares")) {
            return 1;
        }
        std::printf(
            "discussion list of 2000 scrolled %.0f points a frame: %.3f ms a frame (%.0f fps), %zu cells made "
            "(%zu in sight); of 20: %.3f ms (%.0f fps), %zu cells made (%zu in sight): %.2fx\n",
            static_cast<double>(kStep), large * 1000, 1.0 / large, a.cells.size(), a.mostInSight, small * 1000,
            1.0 / small, b.cells.size(), b.mostInSight, large / small);
    }
    return 0;
}
