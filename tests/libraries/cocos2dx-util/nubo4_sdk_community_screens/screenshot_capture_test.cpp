// The screenshot gallery on the screen through the headless host, in the side panel opened over
// the game against the community server: the strip of thumbnails with their counts, the creator
// row and the post button; the post page opened from it with the keyboard up (the panel raised
// to the top). KELMORA_KEEP_CAPTURES=FOLDER keeps the captures.
#include <memory>
#include <string>
#include <vector>

#include "capture_pictures.h"
#include "community_capture.h"
#include "community_client_support.h"
#include "kit_host.h"
#include "nubo4/nubo4_sns_helper.h"
#include "qp/nubo4_community.h"
#include "qp/qp_data_center.h"
#include "qp/qp_engine.h"
#include "qp/qp_image_add_view.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_screenshot_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view.h"
#include "queue_drain.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/label.h"
#include "vk/text_input.h"
#include "vk/window.h"

namespace {

using vkdraw::KitApp;
using vkdraw::Probe;

using ScreenshotCapture = qptest::ServerCapture;

TEST_F(ScreenshotCapture, GalleryWithTheCreatorRow)
{
    community::NewMember m;
    m.email = "alda@test.invalid";
    m.nickname = "Alda";
    m.created = 1000;
    int64_t author = 0;
    ASSERT_EQ(community::Outcome::Ok, server.store->addMember(m, &author));
    for (int i = 0; i < 4; ++i) {
        community::Post post = server.post(author, i == 3 ? "The keep at noon" : "A view", 1709631000000LL + i * 60000);
        post.up = 12 + i;
        post.down = i;
        server.store->addPicture(post, "iphone");
    }
    installWorld();

    const std::string pictureUrl = "http://127.0.0.1:9/town.png";
    const std::string headUrl = "http://127.0.0.1:9/alda.png";
    qp::QPScreenshotView* page = nullptr;
    KitApp app;
    app.build = [&](vk::Window* window) {
        qp::QPUtils::saveImageFileToLocal(qptest::townPicture(240, 160, 100, 50, 40, 50), pictureUrl);
        qp::QPUtils::saveImageFileToLocal(qptest::headPicture(), headUrl);
        qp::Nubo4Community::addToParentView(window, nullptr);
        qp::QPView* panel = qp::QPView::currentShareQPView();
        ASSERT_NE(nullptr, panel);
        panel->tapQPTag(nullptr);
        panel->setCurrentIndex(2, true);
    };
    auto answered = [] {
        return testsupport::drainUntil(
            http::mainQueue(), [] { return qp::QPEngine::shareQPEngine()->pendingRequests() == 0; }, 8000);
    };
    const std::string shot = dir.file("screenshot_gallery.png");
    EXPECT_EQ(cocos2d::kCCHostExitOk, run(app, "phone", "@40\ncapture " + shot + "\n", 45, [&](int frame) {
                  if (frame == 10) {
                      EXPECT_TRUE(answered());
                      page =
                          dynamic_cast<qp::QPScreenshotView*>(qp::QPView::currentShareQPView()->stackAt(2)->topView());
                      ASSERT_NE(nullptr, page);
                      // The server's pictures live on its static path; these stand in from the cache.
                      for (const auto& image : qp::QPDataCenter::shareDataCenter()->gameImages()) {
                          image->urlString = pictureUrl;
                          image->creator->headurl = headUrl;
                      }
                      page->reloadData();
                  }
                  // The pictures are handed over on the queue the test drains.
                  if (frame == 20) {
                      page->waitForWorkers();
                      http::mainQueue().drain();
                  }
              }));
    vkdraw::keepCapture(shot);
    ASSERT_NE(nullptr, page);
    Probe probe;
    probe.load(shot);
    EXPECT_EQ(probe.w, 480);
    EXPECT_TRUE(qp::QPUtils::missingImages().empty());
    EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());
    EXPECT_EQ("Alda", page->nicknameLabel()->text());
    EXPECT_EQ("The keep at noon", page->commnetLabel()->text());

    // The first item's thumbnail shows the keep (red) in its middle and the sky above.
    auto* item = dynamic_cast<qp::QPImageItemView*>(page->imageScrollView()->cellAt(0));
    ASSERT_NE(nullptr, item);
    const vk::Rect thumb = item->imageView()->convertRect(item->imageView()->bounds(), nullptr);
    const unsigned char* mid = probe.at(static_cast<int>(thumb.origin.x + thumb.size.width / 2),
                                        static_cast<int>(thumb.origin.y + thumb.size.height / 2));
    EXPECT_GT(mid[0], 150);
    EXPECT_LT(mid[1], 100);
    const unsigned char* sky = probe.at(static_cast<int>(thumb.origin.x + 4), static_cast<int>(thumb.origin.y + 4));
    EXPECT_GT(sky[2], 180);
    // The strip spans the page, its first item centred over the creator row; at the page's right
    // edge the next item shows under the shadow, no empty band.
    const vk::Rect bounds = page->convertRect(page->bounds(), nullptr);
    const vk::Rect strip = page->imageScrollView()->convertRect(page->imageScrollView()->bounds(), nullptr);
    EXPECT_EQ(bounds.minX(), strip.minX());
    EXPECT_EQ(bounds.maxX(), strip.maxX());
    const vk::Rect row = page->imageCreatorView()->convertRect(page->imageCreatorView()->bounds(), nullptr);
    EXPECT_EQ(row.midX(), item->convertRect(item->bounds(), nullptr).midX());
    const unsigned char* edge =
        probe.at(static_cast<int>(bounds.maxX()) - 5, static_cast<int>(thumb.origin.y + thumb.size.height / 2));
    EXPECT_LT(edge[0] + edge[1] + edge[2], 450) << "the next item at the right edge";
    // The creator's amber head in its white box.
    const vk::Rect head = page->headImageView()->convertRect(page->headImageView()->bounds(), nullptr);
    const unsigned char* amber = probe.at(static_cast<int>(head.origin.x + head.size.width / 2),
                                          static_cast<int>(head.origin.y + head.size.height / 2));
    EXPECT_GT(amber[0], 200);
    EXPECT_GT(amber[1], 140);
    EXPECT_LT(amber[2], 80);
    // Both counts of the first item read in full.
    EXPECT_EQ("15", item->labelUp()->text());
    EXPECT_GE(item->labelUp()->frame().size.width, vk::measureText("15", item->labelUp()->font()).width);
    // The post button's title reads in full on the button.
    vk::Button* post = page->bottomButton();
    EXPECT_EQ("Add screenshot", post->currentTitle());
    EXPECT_LE(vk::measureText(post->currentTitle(), post->titleLabel()->font()).width,
              post->titleLabel()->frame().size.width);
    EXPECT_LE(post->titleLabel()->frame().maxX(), post->bounds().maxX());
}

TEST_F(ScreenshotCapture, ThePostPageWithTheKeyboardUp)
{
    installWorld();
    qp::QPScreenshotView* gallery = nullptr;
    qp::QPImageAddView* post = nullptr;
    vk::Image* picture = nullptr;
    KitApp app;
    app.build = [&](vk::Window* window) {
        const std::string town = qptest::townPicture(240, 160, 100, 50, 40, 50);
        picture = vk::Image::withData(town.data(), town.size());
        picture->retain();
        qp::Nubo4Community::addToParentView(window, nullptr);
        qp::QPView* panel = qp::QPView::currentShareQPView();
        ASSERT_NE(nullptr, panel);
        panel->tapQPTag(nullptr);
        panel->setCurrentIndex(2, true);
    };
    int panelY = -1;
    bool dragLocked = false;
    bool keyboardUp = false;
    float textHeight = 0;
    int panelYAfter = -1;
    int panelLowest = -1;
    bool dragLockedAfter = true;
    const std::string shot = dir.file("screenshot_post_keyboard.png");
    EXPECT_EQ(cocos2d::kCCHostExitOk, run(app, "phone", "@60\ncapture " + shot + "\n", 95, [&](int frame) {
                  qp::QPView* panel = qp::QPView::currentShareQPView();
                  if (frame == 10) {
                      gallery = dynamic_cast<qp::QPScreenshotView*>(panel->stackAt(2)->topView());
                      ASSERT_NE(nullptr, gallery);
                      // An album photo picked: the gallery opens the post page with it.
                      gallery->photoPicked(nullptr, picture);
                      post = dynamic_cast<qp::QPImageAddView*>(panel->stackAt(2)->topView());
                      ASSERT_NE(nullptr, post);
                      post->textView()->insertText("The keep at noon, from the east gate");
                  }
                  if (frame == 59) {
                      panelY = static_cast<int>(panel->frame().origin.y);
                      dragLocked = qp::QPView::disableDrag();
                      vk::Window* key = vk::Window::key();
                      keyboardUp = key && key->isKeyboardVisible();
                      textHeight = post ? post->textView()->frame().size.height : 0;
                  }
                  // The keyboard goes: the panel back down and draggable.
                  if (frame == 62 && post) post->clickKeyBoard();
                  if (frame == 94) {
                      panelYAfter = static_cast<int>(panel->frame().origin.y);
                      panelLowest = panel->maxY();
                      dragLockedAfter = qp::QPView::disableDrag();
                  }
              }));
    vkdraw::keepCapture(shot);
    ASSERT_NE(nullptr, post);
    picture->release();
    EXPECT_TRUE(keyboardUp);
    EXPECT_EQ(0, panelY) << "the panel up at the top";
    EXPECT_TRUE(dragLocked);
    EXPECT_EQ(static_cast<float>(post->minHeight2()), textHeight) << "three lines over the keyboard";
    EXPECT_NE(0, panelLowest);
    EXPECT_EQ(panelLowest, panelYAfter) << "back when the keyboard went";
    EXPECT_FALSE(dragLockedAfter);
    EXPECT_TRUE(qp::QPUtils::missingImages().empty());
    EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());
    Probe probe;
    probe.load(shot);
    ASSERT_EQ(480, probe.w);
    // The description's dark letters on the page above the keyboard, the keyboard below.
    const vk::Rect text = post->textView()->convertRect(post->textView()->bounds(), nullptr);
    int dark = 0;
    for (int y = static_cast<int>(text.minY()); y < static_cast<int>(text.maxY()); ++y) {
        for (int x = static_cast<int>(text.minX()); x < static_cast<int>(text.maxX()); ++x) {
            const unsigned char* p = probe.at(x, y);
            dark += p[0] + p[1] + p[2] < 300 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 60) << "the typed description shows";
    // The counter stands under the header bar, clear of its buttons.
    EXPECT_GE(post->labelTextLimit()->frame().minY(),
              static_cast<float>(qp::QPUIProperty::shareUIProperty()->right_container_nav_hegiht()));
    EXPECT_EQ("164 left", post->labelTextLimit()->text());
}

}  // namespace
