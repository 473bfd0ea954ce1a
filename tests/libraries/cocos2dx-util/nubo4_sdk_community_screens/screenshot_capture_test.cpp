// The screenshot gallery on the screen through the headless host, in the side panel opened over
// the game against the community server: the strip of thumbnails with their counts, the creator
// row and the post button. KELMORA_KEEP_CAPTURES=FOLDER keeps the capture.
#include <memory>
#include <string>
#include <vector>

#include "community_client_support.h"
#include "kit_host.h"
#include "nubo4/nubo4_sns_helper.h"
#include "qp/nubo4_community.h"
#include "qp/qp_data_center.h"
#include "qp/qp_engine.h"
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

namespace {

using vkdraw::KitApp;
using vkdraw::Probe;

// A town view: blue sky over green grass with a red keep in the middle.
std::string townPicture()
{
    const int w = 240, h = 160;
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            const bool keep = x >= 100 && x < 140 && y >= 50 && y < 100;
            p[0] = keep ? 200 : y < 80 ? 90 : 60;
            p[1] = keep ? 40 : y < 80 ? 150 : 140;
            p[2] = keep ? 40 : y < 80 ? 220 : 60;
            p[3] = 255;
        }
    }
    std::vector<unsigned char> png;
    EXPECT_TRUE(vk::Image::withPixels(rgba, w, h)->encodePNG(png));
    return std::string(png.begin(), png.end());
}

std::string headPicture()
{
    std::vector<unsigned char> rgba;
    for (int i = 0; i < 28 * 28; ++i) rgba.insert(rgba.end(), {230, 170, 40, 255});
    std::vector<unsigned char> png;
    EXPECT_TRUE(vk::Image::withPixels(rgba, 28, 28)->encodePNG(png));
    return std::string(png.begin(), png.end());
}

class ScreenshotCapture : public vkdraw::KitHost {
protected:
    void TearDown() override
    {
        qp::Nubo4Community::removeFromParentView();
        qp::QPProtocolEngine::destoryQPProtocolEngine();
        qp::QPDataCenter::destoryDataCenter();
        qp::QPEngine::destoryQPEngine();
        qp::QPImagePool::purge();
        qp::QPUIProperty::destoryShareUIProperty();
        qp::QPUtils::purge();
        qp::QPHttpHelper::purge();
        nubo4::Nubo4SnsHelper::purge();
        http::shutdown();
        http::mainQueue().clear();
        KitHost::TearDown();
    }

    qptest::CommunityServer server;
};

TEST_F(ScreenshotCapture, GalleryWithTheCreatorRow)
{
    community::NewMember m;
    m.email = "alda@test.invalid";
    m.nickname = "Alda";
    m.created = 1000;
    int64_t author = 0;
    ASSERT_EQ(community::Outcome::Ok, server.store->addMember(m, &author));
    for (int i = 0; i < 4; ++i) {
        community::Post post;
        post.owner = 1;
        post.author = author;
        post.content = i == 3 ? "The keep at noon" : "A view";
        post.created = server.store->stamp(1709631000000LL + i * 60000);
        post.up = 12 + i;
        post.down = i;
        server.store->addPicture(post, "iphone");
    }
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

    const std::string pictureUrl = "http://127.0.0.1:9/town.png";
    const std::string headUrl = "http://127.0.0.1:9/alda.png";
    qp::QPScreenshotView* page = nullptr;
    KitApp app;
    app.build = [&](vk::Window* window) {
        qp::QPUtils::saveImageFileToLocal(townPicture(), pictureUrl);
        qp::QPUtils::saveImageFileToLocal(headPicture(), headUrl);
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
}

}  // namespace
