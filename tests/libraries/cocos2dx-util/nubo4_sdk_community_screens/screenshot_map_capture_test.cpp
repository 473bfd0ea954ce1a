// The gallery's post button over a running map scene: the sheet offers the game's screenshot
// (the game's own supplier), which opens the post page with the map's picture, the watermark
// and the town's name on it; the capture shows that picture in the page's preview.
// KELMORA_KEEP_CAPTURES=FOLDER keeps the capture.
#include <string>
#include <vector>

#include "CCImage.h"
#include "community_capture.h"
#include "game/scenes/mapscene/parlo_view_delegate.h"
#include "http/http.h"
#include "mapscene_test_support.h"
#include "platform/platform.h"
#include "qp/qp_data_center.h"
#include "qp/qp_image_add_view.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_images.h"
#include "qp/qp_pages.h"
#include "qp/qp_screenshot_view.h"
#include "qp/qp_sheet_view.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/drawing/window_node.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/notification_center.h"
#include "vk/text_input.h"
#include "vk/window.h"

namespace {

using game::scenes::mapscene::ParloViewDelegate;

// The watermark's letters and the name scroll's wood.
bool light(const unsigned char* p)
{
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}
bool wood(const unsigned char* p)
{
    return p[0] > p[1] + 20;
}
bool grass(const unsigned char* p)
{
    return p[1] > p[0] && p[1] > p[2];
}

// Pixels of a rectangle of RGB(A) rows that pass a test.
template <class Test>
int pixelsWhere(const unsigned char* px, int width, int bytes, int x0, int y0, int x1, int y1, Test test)
{
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) n += test(px + (static_cast<size_t>(y) * width + x) * bytes) ? 1 : 0;
    }
    return n;
}

class ScreenshotMapCapture : public qptest::MapCapture {
protected:
    void SetUp() override
    {
        MapCapture::SetUp();
        qp::registerCommunityPages();
        scene->getGame()->setTownName("Eastbrook");
        ParloViewDelegate::sharedInstance()->setMapScene(scene);
        qp::QPUtils::setNubo4CommunityScreenshotDelegate(ParloViewDelegate::sharedInstance());
        // A signed-in member.
        Json::Value member(Json::objectValue);
        member["user_id"] = 7;
        member["nickname"] = "Alda";
        member["token"] = "tok";
        qp::QPDataCenter::shareDataCenter()->setCurrentUser(qp::QPCurrentUser::parseDict(member));
    }
    void TearDown() override
    {
        ParloViewDelegate::sharedInstance()->setMapScene(nullptr);
        qp::QPUtils::setNubo4CommunityScreenshotDelegate(nullptr);
        if (stack) stack->removeFromSuperview();
        MapCapture::TearDown();
    }
    static void tap(vk::View* view)
    {
        auto* control = dynamic_cast<vk::Control*>(view);
        ASSERT_NE(nullptr, control);
        control->sendActions(vk::ControlEvent_TouchUpInside);
    }

    qp::QPStackView* stack = nullptr;
};

TEST_F(ScreenshotMapCapture, TheGameScreenshotOpensThePostPageWithTheMapPicture)
{
    stack = qp::QPStackView::create(vk::Rect(80, 20, 400, 280));
    window->addSubview(stack);
    qp::QPScreenshotView* gallery = qp::QPScreenshotView::initWithFrame(vk::Rect(0, 0, 400, 280));
    stack->initView(gallery);
    run(1.0);

    tap(gallery->bottomButton());
    run(0.4);
    auto* sheet = dynamic_cast<qp::QPSheetView*>(stack->topView());
    ASSERT_NE(nullptr, sheet);
    ASSERT_EQ(3, sheet->buttonCount()) << "the game supplies screenshots";
    tap(sheet->buttonAt(0));
    for (int i = 0; i < 120 && stack->topView() == sheet; ++i) {
        run(1.0 / 60);
        http::mainQueue().drain();
    }
    for (int i = 0; i < 120 && !dynamic_cast<qp::QPImageAddView*>(stack->topView()); ++i) {
        run(1.0 / 60);
        http::mainQueue().drain();
    }
    auto* post = dynamic_cast<qp::QPImageAddView*>(stack->topView());
    ASSERT_NE(nullptr, post);
    vk::Image* picture = post->image();
    ASSERT_NE(nullptr, picture);
    ASSERT_NE(nullptr, picture->pixels());
    const int w = picture->pixelsWide();
    const int h = picture->pixelsHigh();
    ASSERT_EQ(480, w);
    ASSERT_EQ(320, h);
    // The map's picture: the watermark at the lower right, the town's name on its scroll at the
    // top centre, grass in between.
    std::vector<unsigned char> rgba;
    int pw = 0, ph = 0;
    ASSERT_TRUE(qp::QPUtils::copyPixels(picture, &rgba, &pw, &ph));
    EXPECT_GT(pixelsWhere(rgba.data(), w, 4, w - 120, h - 30, w, h, light), 150);
    EXPECT_GT(pixelsWhere(rgba.data(), w, 4, w / 2 - 50, 0, w / 2 + 50, 40, wood), 1000);
    EXPECT_GT(pixelsWhere(rgba.data(), w, 4, w / 2 - 40, h / 2 - 40, w / 2 + 40, h / 2 + 40, grass), 5000);

    // The keyboard goes; the preview shows the picture fitted: grass in its middle, the scroll's
    // wood at its top centre.
    post->textView()->resignFirstResponder();
    run(1.0);
    const std::vector<unsigned char> px = testsupport::captureFrame();
    const int cw = cocos2d::CCHeadlessGL::width();
    ASSERT_EQ(480, cw);
    keepCapture("community_screenshot_post_map");
    const vk::Rect preview = post->preview()->convertRect(post->preview()->bounds(), nullptr);
    // Aspect fit: the picture's 3:2 within the preview's box.
    const float scale = std::min(preview.size.width / w, preview.size.height / h);
    const float fw = w * scale, fh = h * scale;
    const int x0 = static_cast<int>(preview.midX() - fw / 2);
    const int y0 = static_cast<int>(preview.midY() - fh / 2);
    ASSERT_GT(fw, 60);
    const int cx = static_cast<int>(preview.midX());
    const int cy = static_cast<int>(preview.midY());
    EXPECT_GT(pixelsWhere(px.data(), cw, 4, cx - 8, cy - 8, cx + 8, cy + 8, grass), 200) << "grass in the middle";
    EXPECT_GT(pixelsWhere(px.data(), cw, 4, cx - 8, y0 + 1, cx + 8, y0 + static_cast<int>(fh / 10), wood), 20)
        << "the name's scroll at the top";
    EXPECT_GT(pixelsWhere(px.data(), cw, 4, x0 + static_cast<int>(fw * 3 / 4), y0 + static_cast<int>(fh * 9 / 10),
                          x0 + static_cast<int>(fw) - 1, y0 + static_cast<int>(fh) - 1, light),
              3)
        << "the watermark at the lower right";
}

}  // namespace
