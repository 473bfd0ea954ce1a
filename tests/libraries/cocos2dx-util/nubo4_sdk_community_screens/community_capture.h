#pragma once
// The community pages' capture fixtures. `CommunityCapture`: a page through the headless host;
// `ServerCapture`: the side panel against the community server; `MapCapture`: a page over a
// running map scene. Each drops the community's shared state after the test.
// `WriterCapture`: a writing page over a blank root of one page stack, with a text and two
// pictures (red, then blue), captured with the keyboard up and, once the keyboard went, without
// it. The probes find the first thumbnail above the keyboard and the second under it, then both.
// `scenePng` and `panelStack` give a drawn demo picture and the panel's place to the page tests.
// KELMORA_KEEP_CAPTURES=FOLDER keeps the captures.
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "community-server/pictures.h"
#include "community_client_support.h"
#include "http/http.h"
#include "kit_host.h"
#include "mapscene_test_support.h"
#include "nubo4/nubo4_sns_helper.h"
#include "platform/platform.h"
#include "qp/nubo4_community.h"
#include "qp/qp_data_center.h"
#include "qp/qp_engine.h"
#include "qp/qp_http_helper.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view.h"
#include "qp/qp_write_page.h"
#include "vk/animation.h"
#include "vk/drawing/window_node.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/notification_center.h"
#include "vk/text_input.h"
#include "vk/window.h"
#include "writer_support.h"

namespace qptest {

// The member, picture cache, theme and texts the pages share.
inline void dropCommunityState()
{
    qp::QPDataCenter::destoryDataCenter();
    qp::QPImagePool::purge();
    qp::QPUIProperty::destoryShareUIProperty();
    qp::QPUtils::purge();
}

// The PNG bytes of a drawn demo scene ("harbour dusk", "winter castle"), by way of the file.
inline std::string scenePng(const std::string& scene, const std::string& file)
{
    std::string error;
    EXPECT_TRUE(bundleart::writePng(file, community::drawScene(scene), &error)) << error;
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The panel's parent view over the window (the photo zoom's stage), holding a page stack where
// the panel's stands.
inline qp::QPStackView* panelStack(vk::Window* window)
{
    vk::View* parent = vk::View::create(window->bounds());
    window->addSubview(parent);
    qp::QPUtils::setParentView(parent);
    qp::QPStackView* stack = qp::QPStackView::create(vk::Rect(56, 20, 400, 280));
    parent->addSubview(stack);
    return stack;
}

class CommunityCapture : public vkdraw::KitHost {
protected:
    void TearDown() override
    {
        dropCommunityState();
        http::mainQueue().clear();
        KitHost::TearDown();
    }
};

class ServerCapture : public CommunityCapture {
protected:
    void TearDown() override
    {
        qp::Nubo4Community::removeFromParentView();
        qp::QPProtocolEngine::destoryQPProtocolEngine();
        qp::QPEngine::destoryQPEngine();
        qp::QPHttpHelper::purge();
        nubo4::Nubo4SnsHelper::purge();
        http::shutdown();
        CommunityCapture::TearDown();
    }
    // English texts, the community game 1 on the test server.
    void installWorld()
    {
        auto locale = std::make_unique<platform::DesktopLocaleInfo>();
        locale->setPreferredLanguages({"en"});
        platform::installService<platform::ILocaleInfo>(std::move(locale));
        platform::installService<platform::IUserDefaults>(
            std::make_unique<platform::DesktopUserDefaults>(dir.file("user_defaults.json")));
        platform::installService<platform::IReachability>(std::make_unique<platform::DesktopReachability>());
        auto parameters = std::make_unique<platform::DesktopOnlineParameters>();
        parameters->set("nubo4_community_gameid", "1");
        platform::installService<platform::IOnlineParameters>(std::move(parameters));
        ASSERT_TRUE(qp::QPHttpHelper::setCommunityHost(server.url()));
    }

    qptest::CommunityServer server;
};

// A 40 by 40 town on the screen with the kit's window node over it as the pages' parent.
class MapCapture : public maptest::MapSceneTest {
protected:
    void SetUp() override
    {
        MapSceneTest::SetUp();
        platform::installService<platform::IUserDefaults>(
            std::make_unique<platform::DesktopUserDefaults>(data.file("user_defaults.json")));
        show(newGame(40, 40));
        window = vk::drawing::WindowNode::install()->window();
        qp::QPUtils::setParentView(window);
    }
    void TearDown() override
    {
        http::mainQueue().clear();
        dropCommunityState();
        vk::drawing::WindowNode::uninstall();
        vk::Animator::shared().reset();
        vk::NotificationCenter::shared().reset();
        MapSceneTest::TearDown();
    }
    void run(double seconds) { frames(static_cast<int>(seconds * 60 + 0.5), 1.0 / 60); }

    vk::Window* window = nullptr;
};

class WriterCapture : public CommunityCapture {
protected:
    // Captures `make`'s page as "<name>_keyboard.png" and "<name>.png" and probes the thumbnails;
    // `observe` runs after every frame.
    void captureWriter(const std::string& name, const std::function<qp::QPWritePage*()>& make, const std::string& text,
                       const std::function<void(int)>& observe = {})
    {
        vk::Rect thumbs[2];
        vk::Rect send;   // the header's send button in the window
        vk::Rect title;  // its title in the button
        bool keyboardUp = false;
        bool keyboardGone = false;
        up = dir.file(name + "_keyboard.png");
        down = dir.file(name + ".png");
        vkdraw::KitApp app;
        app.build = [&](vk::Window* window) {
            vk::View* parent = vk::View::create(window->bounds());
            window->addSubview(parent);
            qp::QPUtils::setParentView(parent);
            qp::QPStackView* stack = qp::QPStackView::create(vk::Rect(56, 0, 400, 280));
            parent->addSubview(stack);
            stack->initView(qp::QPBaseView::create(vk::Rect(0, 0, 400, 280)));
            page = make();
            page->textView()->setText(text);
            const std::string red = pictureBytes(80, 80, 230);
            const std::string blue = bluePicture();
            page->storeImage(vk::Image::withData(red.data(), red.size()));
            page->storeImage(vk::Image::withData(blue.data(), blue.size()));
            stack->pushView(page, false);
        };
        EXPECT_EQ(cocos2d::kCCHostExitOk,
                  run(app, "phone", "@40\ncapture " + up + "\n@80\ncapture " + down + "\nquit\n", 85, [&](int frame) {
                      vk::Window* key = vk::Window::key();
                      if (frame == 39) keyboardUp = key && key->isKeyboardVisible();
                      if (frame == 45) page->clickKeyBoard();
                      if (frame == 79) keyboardGone = key && !key->isKeyboardVisible();
                      for (int row = 0; row < 2; ++row) {
                          auto* cell = dynamic_cast<qp::QPSelectedPhotoCell*>(
                              page->tableView()->cellForRow(vk::IndexPath(0, row)));
                          if (cell) thumbs[row] = cell->imgView()->convertRect(cell->imgView()->bounds(), nullptr);
                      }
                      if (auto* button = dynamic_cast<vk::Button*>(page->viewWithTag(qp::kHeaderTag)->viewWithTag(2))) {
                          button->layoutIfNeeded();
                          send = button->convertRect(button->bounds(), nullptr);
                          title = button->titleLabel()->frame();
                      }
                      if (observe) observe(frame);
                  }));
        EXPECT_TRUE(keyboardUp);
        EXPECT_TRUE(keyboardGone);
        EXPECT_TRUE(qp::QPUtils::missingImages().empty());
        EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());
        for (int row = 0; row < 2; ++row) ASSERT_GT(thumbs[row].size.width, 10) << row;
        // The send title stands right of the glyph at the art's left end (0.8 of its height).
        ASSERT_GT(send.size.width, 0);
        EXPECT_GE(title.minX(), send.size.height * 0.8f + 2);
        EXPECT_LE(title.maxX(), send.size.width);
        const auto isRed = [](const unsigned char* p) { return p[0] > 180 && p[2] < 100; };
        const auto isBlue = [](const unsigned char* p) { return p[2] > 180 && p[0] < 100; };
        vkdraw::keepCapture(up);
        vkdraw::keepCapture(down);
        withKeyboard.load(up);
        ASSERT_EQ(480, withKeyboard.w);
        EXPECT_TRUE(isRed(at(withKeyboard, thumbs[0]))) << "the first thumbnail above the keyboard";
        EXPECT_FALSE(isBlue(at(withKeyboard, thumbs[1]))) << "the second under it";
        without.load(down);
        EXPECT_TRUE(isRed(at(without, thumbs[0])));
        EXPECT_TRUE(isBlue(at(without, thumbs[1])));
    }

    static const unsigned char* at(const vkdraw::Probe& probe, const vk::Rect& r)
    {
        return probe.at(static_cast<int>(r.midX()), static_cast<int>(r.midY()));
    }
    static std::string bluePicture()
    {
        std::vector<unsigned char> rgba(60 * 60 * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = 20;
            rgba[i + 1] = 40;
            rgba[i + 2] = 220;
            rgba[i + 3] = 255;
        }
        std::vector<unsigned char> png;
        vk::Image::withPixels(rgba, 60, 60)->encodePNG(png);
        return std::string(png.begin(), png.end());
    }

    qp::QPWritePage* page = nullptr;
    std::string up;
    std::string down;
    vkdraw::Probe withKeyboard;
    vkdraw::Probe without;
};

}  // namespace qptest
