// The page stack and the page helpers in the view kit's window over a running map scene,
// moved by the engine's clock: hooks and removals at the end of each slide, sheets, the
// loading overlay and tips, the header bar and its buttons; and a capture of it all.
#include <string>
#include <vector>

#include "mapscene_test_support.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/drawing/window_node.h"
#include "vk/image.h"
#include "vk/notification_center.h"
#include "vk/progress_overlay.h"
#include "vk/window.h"

using qp::QPStackView;
using vk::Rect;

namespace {

class Page : public qp::QPSheetBase {
public:
    static Page* make(std::vector<std::string>* log, const std::string& name, Rect frame = Rect(0, 0, 400, 300))
    {
        Page* page = new Page();
        page->m_log = log;
        page->m_name = name;
        page->setFrame(frame);
        page->setBackgroundColor(vk::Color(0.94f, 0.89f, 0.75f));
        page->autorelease();
        return page;
    }
    void viewWillAppear() override { m_log->push_back(m_name + " will"); }
    void viewWillDisAppear() override { m_log->push_back(m_name + " hidden"); }
    void viewDidAppear() override { m_log->push_back(m_name + " did"); }
    void clickKeyBoard(cocos2d::CCObject*) override { m_log->push_back(m_name + " keyboard"); }
    void clicked(cocos2d::CCObject*) { m_log->push_back(m_name + " clicked"); }
    vk::View* bgView() const override { return m_panel; }
    void setPanel(vk::View* panel) { m_panel = panel; }

private:
    std::vector<std::string>* m_log = nullptr;
    std::string m_name;
    vk::View* m_panel = nullptr;  // a subview
};

class KitMapTest : public maptest::MapSceneTest {
protected:
    void SetUp() override
    {
        MapSceneTest::SetUp();
        show(newGame(40, 40));
        window = vk::drawing::WindowNode::install()->window();
        stack = QPStackView::create(Rect(80, 10, 400, 300));
        window->addSubview(stack);
    }
    void TearDown() override
    {
        for (Page* p : kept) p->release();
        qp::QPImagePool::purge();
        qp::QPUIProperty::destoryShareUIProperty();
        qp::QPUtils::purge();
        vk::drawing::WindowNode::uninstall();
        vk::Animator::shared().reset();
        vk::NotificationCenter::shared().reset();
        MapSceneTest::TearDown();
    }
    // Moves the engine's clock on by about `seconds` in frames of 1/60 s.
    void run(double seconds) { frames(static_cast<int>(seconds * 60 + 0.5), 1.0 / 60); }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    // A page the test still looks at once the stack let it go.
    Page* keep(Page* page)
    {
        page->retain();
        kept.push_back(page);
        return page;
    }

    std::vector<Page*> kept;
    vk::Window* window = nullptr;
    QPStackView* stack = nullptr;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(KitMapTest, PushAndPopSendTheirHooksAtTheEndOfTheSlide)
{
    Page* a = keep(Page::make(&log, "a"));
    stack->viewWillAppear();  // nothing on the stack: nobody hears it
    stack->pushView(a);
    EXPECT_EQ(take(), Log{"a will"});
    EXPECT_EQ(a->frame().origin.x, 400);
    run(0.25);
    EXPECT_TRUE(take().empty());
    EXPECT_GT(a->frame().origin.x, 0);
    EXPECT_LT(a->frame().origin.x, 400);
    run(0.3);
    EXPECT_EQ(take(), Log{"a did"});
    EXPECT_EQ(a->frame().origin.x, 0);

    // Without animation: both hooks at once, the covered page one width to the left.
    Page* b = keep(Page::make(&log, "b"));
    stack->pushView(b, false);
    EXPECT_EQ(take(), (Log{"b will", "b did"}));
    EXPECT_EQ(a->frame().origin.x, -400);
    stack->viewWillDisAppear();
    EXPECT_EQ(take(), Log{"b hidden"});

    stack->popView();
    EXPECT_EQ(take(), Log{"a will"});
    EXPECT_EQ(stack->topView(), a);
    EXPECT_EQ(b->superview(), stack);
    run(0.55);
    EXPECT_EQ(take(), Log{"a did"});
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(a->frame().origin.x, 0);

    // Popping the only page empties the stack at once; the page leaves at the end.
    stack->popView();
    EXPECT_EQ(stack->topView(), nullptr);
    EXPECT_TRUE(take().empty());
    run(0.25);
    EXPECT_EQ(a->superview(), stack);
    run(0.3);
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(a->frame().origin.x, 400);
    stack->viewDidAppear();
    stack->popView();  // an empty stack: nothing happens
    EXPECT_TRUE(take().empty());
}

TEST_F(KitMapTest, PresentDismissAndSheetsMoveVerticallyAndWakeThePageUnderThem)
{
    Page* root = Page::make(&log, "root");
    stack->initView(root);
    run(0.55);
    EXPECT_TRUE(take().empty());  // a root page gets no hook
    EXPECT_EQ(root->frame().origin.x, 0);

    Page* modal = keep(Page::make(&log, "modal"));
    stack->presentView(modal);
    EXPECT_EQ(modal->frame().origin.y, 300);
    run(0.55);
    EXPECT_EQ(take(), (Log{"modal will", "modal did"}));
    EXPECT_EQ(modal->frame().origin.y, 0);
    EXPECT_EQ(root->frame().origin.x, 0);
    stack->dismissView();
    run(0.55);
    EXPECT_EQ(take(), (Log{"root will", "root did"}));
    EXPECT_EQ(modal->superview(), nullptr);

    // A sheet 200 high whose panel is 120: it rises from 220 to 100 and sinks back to 220.
    Page* sheet = keep(Page::make(&log, "sheet", Rect(0, 0, 400, 200)));
    vk::View* panel = vk::View::create(Rect(0, 80, 400, 120));
    sheet->addSubview(panel);
    sheet->setPanel(panel);
    stack->pushSheetView(sheet);
    EXPECT_EQ(sheet->frame().origin.y, 220);
    run(0.1);
    EXPECT_TRUE(take() == Log{"sheet will"});
    run(0.15);
    EXPECT_EQ(take(), Log{"sheet did"});
    EXPECT_EQ(sheet->frame().origin.y, 100);
    stack->popSheetView();
    EXPECT_EQ(take(), Log{"root will"});
    run(0.25);
    EXPECT_EQ(take(), Log{"root did"});
    EXPECT_EQ(sheet->frame().origin.y, 220);
    EXPECT_EQ(sheet->superview(), nullptr);
}

TEST_F(KitMapTest, AnimationGeometryOfStyles)
{
    const Rect r(10, 20, 100, 50);
    struct Case {
        int style;
        Rect start, end;
    } cases[] = {
        {0x00, r, r},
        {0x9A, r, Rect(10, 125, 100, 50)},  // 10 in the low nibble: the start stays
        {0x12, Rect(400, 20, 100, 50), Rect(0, 20, 100, 50)},
        {0x25, r, Rect(-100, 20, 100, 50)},
        {0x46, r, Rect(400, 20, 100, 50)},
        {0x11, Rect(-100, 20, 100, 50), Rect(0, 20, 100, 50)},
        {0x54, Rect(10, 300, 100, 50), Rect(10, 0, 100, 50)},
        {0x63, Rect(10, -50, 100, 50), Rect(10, -50, 100, 50)},
        {0x74, Rect(10, 300, 100, 50), Rect(10, 250, 100, 50)},
        {0x88, r, Rect(10, 300, 100, 50)},
        {0x3A0, r, Rect(150, 20, 100, 50)},  // only the low eight bits count
        {0xA0, r, Rect(150, 20, 100, 50)},
        {0xF0, r, r},
    };
    for (const Case& c : cases) {
        const qp::QPAnimRect got = stack->paraStyle(c.style, r);
        EXPECT_EQ(got.startRect, c.start) << std::hex << c.style;
        EXPECT_EQ(got.endRect, c.end) << std::hex << c.style;
    }
}

TEST_F(KitMapTest, OneOverlayOrTipPerContainerAndTipsLeaveByThemselves)
{
    Page* page = Page::make(&log, "page");
    stack->pushView(page, false);
    auto overlays = [&] {
        int n = 0;
        for (vk::View* v : stack->subviews()) n += v->tag() == qp::kOverlayTag;
        return n;
    };
    qp::showLoading(page);
    qp::showLoading(page);
    EXPECT_EQ(overlays(), 1);
    EXPECT_EQ(vk::ProgressOverlay::find(stack)->mode(), vk::ProgressOverlayMode_Indeterminate);
    qp::showDelayTip(page, "");
    EXPECT_EQ(vk::ProgressOverlay::find(stack)->mode(), vk::ProgressOverlayMode_Indeterminate);
    qp::showDelayTip(page, "Saved");
    EXPECT_EQ(overlays(), 1);
    EXPECT_EQ(vk::ProgressOverlay::find(stack)->labelText(), "Saved");
    run(1.1);
    EXPECT_EQ(overlays(), 1);  // fading out
    run(0.4);
    EXPECT_EQ(overlays(), 0);
    qp::showDelayTip(page, "Again");
    run(0.5);
    qp::hideLoading(page);
    EXPECT_EQ(overlays(), 0);
    // Without a superview nothing shows and nothing fails.
    Page* loose = Page::make(&log, "loose");
    qp::showLoading(loose);
    qp::showDelayTip(loose, "x");
    EXPECT_TRUE(loose->subviews().empty());
}

TEST_F(KitMapTest, HeaderButtonsTakeTheirPlacesAndReplaceEachOther)
{
    Page* page = Page::make(&log, "page");
    stack->pushView(page, false);
    take();
    EXPECT_EQ(qp::setHeaderButton(page, 2, "", nullptr, nullptr, 2), nullptr);  // no bar yet
    qp::setHeaderView(page);
    vk::View* bar = page->viewWithTag(qp::kHeaderTag);
    ASSERT_NE(bar, nullptr);
    const qp::QPUIProperty* theme = qp::QPUIProperty::shareUIProperty();
    const float W = static_cast<float>(theme->right_container_width());
    const float H = static_cast<float>(theme->right_container_nav_hegiht());
    const float half = static_cast<float>(theme->nav_container_horizontal_spacing() / 2);
    EXPECT_EQ(bar->frame(), Rect(0, 0, W, H));

    vk::Button* send = qp::setHeaderButton(page, 6, "", page, menu_selector(Page::clicked), 2);
    ASSERT_NE(send, nullptr);
    const vk::Size sendSize = send->frame().size;
    EXPECT_GT(sendSize.width, 0);
    EXPECT_EQ(send->frame().origin.x, W - sendSize.width - half);
    EXPECT_EQ(send->frame().origin.y, (H - sendSize.height) * 0.5f);
    auto* keyboard = dynamic_cast<vk::Button*>(bar->viewWithTag(3));
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->frame().origin.x + keyboard->frame().size.width, send->frame().origin.x - half);
    keyboard->sendActions(vk::ControlEvent_TouchUpInside);
    send->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_EQ(take(), (Log{"page keyboard", "page clicked"}));

    // A send button at position 2 replaces the pair.
    qp::setHeaderButton(page, 3, "", page, menu_selector(Page::clicked), 2);
    EXPECT_EQ(bar->subviews().size(), 1u);
    EXPECT_EQ(bar->viewWithTag(3), nullptr);
    // Positions each kind does not take leave x at 0; the back button stands at s.
    struct Case {
        int kind, position;
        float x;
    } cases[] = {
        {4, 3, 0}, {5, 3, 0}, {6, 1, 0}, {1, 2, 2 * half}, {9, 1, 0},
    };
    for (const Case& c : cases) {
        vk::Button* b = qp::setHeaderButton(page, c.kind, "", nullptr, nullptr, c.position);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->frame().origin.x, c.x) << c.kind << " at " << c.position;
    }
    EXPECT_EQ(bar->viewWithTag(1)->frame().size, vk::Size());  // an unknown kind: no size, no image
    // A titled button wears its image behind the title.
    vk::Button* titled = qp::setHeaderButton(page, 2, "Send", nullptr, nullptr, 3);
    EXPECT_NE(titled->backgroundImageFor(vk::ControlState_Normal), nullptr);
    EXPECT_EQ(titled->titleFor(vk::ControlState_Normal), "Send");
    EXPECT_EQ(titled->frame().origin.x, W - 2 * titled->frame().size.width - 2 * half);
    EXPECT_TRUE(qp::QPUtils::missingImages().empty());
}

TEST_F(KitMapTest, CaptureOfAPageWithHeaderButtonsAndATipOverTheMap)
{
    Page* page = Page::make(&log, "page");
    page->setBackgroundColor(qp::QPUIProperty::shareUIProperty()->right_container_bgcolor());
    stack->pushView(page);
    qp::setHeaderView(page);
    qp::setHeaderButton(page, 1, "", page, menu_selector(Page::clicked), 1);
    qp::setHeaderButton(page, 3, "", page, menu_selector(Page::clicked), 2);
    run(0.6);
    qp::showDelayTip(page, qp::QPUtils::loadString("s_reply_success"));
    run(0.4);
    const std::vector<unsigned char> px = testsupport::captureFrame();
    const int w = cocos2d::CCHeadlessGL::width();
    ASSERT_EQ(w, 480);
    keepCapture("community_kit_stack");
    // Rows top to bottom. The map left of the panel, the page's parchment, the dark header bar,
    // the tip's dark box in the middle.
    auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; };
    auto near = [](const unsigned char* p, int r, int g, int b) {
        return std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24;
    };
    const unsigned char* map = at(40, 200);
    EXPECT_FALSE(near(map, 239, 226, 192)) << int(map[0]) << "," << int(map[1]) << "," << int(map[2]);
    EXPECT_TRUE(near(at(300, 280), 239, 226, 192));
    const unsigned char* header = at(250, 30);
    EXPECT_LT(header[0] + header[1] + header[2], 3 * 140);
    const unsigned char* tip = at(280, 170);
    EXPECT_LT(tip[0] + tip[1] + tip[2], 3 * 120);
    EXPECT_TRUE(qp::QPUtils::missingImages().empty());
    EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());
}

}  // namespace
